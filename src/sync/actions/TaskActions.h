#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// The task actions of the catalogue.
QList<ActionDefinition> taskActions();

} // namespace kelu::sync
