#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// The actions that only go straight to the backend (flag `online`): `member.invite`,
// `invite.cancel`, `member.set_role`, `member.remove`, `share.create`, `share.revoke`,
// `notification.read`, `google.disconnect`, `google.configure_tasks`.
QList<ActionDefinition> onlineActions();

} // namespace kelu::sync
