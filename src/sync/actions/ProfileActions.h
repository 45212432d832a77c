#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// The profile action of the catalogue.
QList<ActionDefinition> profileActions();

} // namespace kelu::sync
