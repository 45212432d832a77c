#pragma once

#include "app/GatewayContext.h"
#include "functions/FunctionRouter.h"

namespace kelu::backend
{

// The two invitation functions:
//   project-invite  {project_id | client_id, email, role, locale} -> {invite_id}
//   invite-accept   {token | invite_id} -> {project_id, client_id}
// The rules live in the database (private.invite_create, private.invite_accept), run as the
// caller; here the request is checked, the token made and the mail sent. An invitation whose
// mail cannot be sent is not kept.
//
// Errors, as status and code: invalid_request 400; forbidden 403; already_member 409;
// rate_limited 429; mail_not_configured 503; mail_failed 502; invalid 404; used 409;
// expired 410; server_error 500 when the database fails.
class InviteFunctions
{
public:
    explicit InviteFunctions(GatewayContext& context);

    void addTo(FunctionRouter& router);

    QCoro::Task<FunctionReply> invite(FunctionCall call);
    QCoro::Task<FunctionReply> accept(FunctionCall call);

private:
    GatewayContext& m_context;
};

} // namespace kelu::backend
