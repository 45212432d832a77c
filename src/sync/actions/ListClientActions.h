#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// Custom task lists and clients: `list.create`, `list.rename`, `list.move`, `list.delete`,
// `list.restore`, `list.assign_client`, `client.create`, `client.update`, `client.archive`,
// `client.delete`, `client.restore`.
QList<ActionDefinition> listClientActions();

} // namespace kelu::sync
