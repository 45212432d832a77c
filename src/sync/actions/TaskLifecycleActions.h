#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// Creating, assigning, completing, moving, deleting and restoring tasks:
// `task.create`, `subtask.create`, `task.assign`, `task.complete`, `task.uncomplete`,
// `task.reopen`, `task.move`, `task.delete`, `task.restore`.
QList<ActionDefinition> taskLifecycleActions();

} // namespace kelu::sync
