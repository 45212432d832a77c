#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// Time entries: `time.start`, `time.stop`, `time.update`, `time.delete`, `time.restore`,
// `time.discard`.
QList<ActionDefinition> timeActions();

} // namespace kelu::sync
