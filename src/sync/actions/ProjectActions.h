#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// Projects and milestones: `project.create`, `project.update`, `project.set_status`,
// `project.archive`, `project.assign_client`, `project.delete`, `project.restore`,
// `milestone.create`, `milestone.update`, `milestone.complete`, `milestone.delete`,
// `milestone.restore`.
QList<ActionDefinition> projectActions();

} // namespace kelu::sync
