#pragma once

#include "app/GatewayContext.h"
#include "http/HttpMessage.h"

#include <QCoroTask>

#include <memory>

namespace kelu::backend
{

class AuthService;

// The auth service's HTTP endpoints under /auth/v1/.
class AuthHandler
{
public:
    AuthHandler(GatewayContext& context, AuthService& service);
    ~AuthHandler();

    QCoro::Task<HttpResponse> handle(HttpRequest request);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
