#pragma once

#include "app/GatewayContext.h"
#include "http/HttpMessage.h"

#include <QCoroTask>

#include <memory>

namespace kelu::backend
{

class AuthService;

// The web site: the sign-in (/login, /en/login and its form posts, refused when they come
// from another site's page), the invitation page (/invite, /en/invite) that hands an
// invitation to the program, the public status pages of share links (/status/<token>,
// /en/status/<token>) and, for local development (devMailbox), the mailbox page (/mailbox)
// that lists the messages of the mail folder to this computer only.
class WebHandler
{
public:
    WebHandler(GatewayContext& context, AuthService& service);
    ~WebHandler();

    static bool handles(const QString& path);
    QCoro::Task<HttpResponse> handle(HttpRequest request);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
