#pragma once

#include "app/GatewayContext.h"
#include "http/HttpMessage.h"

#include <variant>

namespace kelu::backend
{

// Who is calling: every API request carries the publishable key (header `apikey`), and a
// signed-in caller adds a bearer access token, which is verified here before any handler
// sees the request.
class RequestAuth
{
public:
    explicit RequestAuth(const GatewayContext& context);

    bool hasApiKey(const HttpRequest& request) const;
    // For WebSocket upgrades, which can only carry the key in their URL.
    bool apiKeyMatches(QStringView key) const;

    // The caller of a request: anonymous without a bearer token, the token's user with a
    // valid one; a 401 answer for a token that is expired, forged or not a user's.
    std::variant<Caller, HttpResponse> caller(const HttpRequest& request) const;

    static HttpResponse invalidApiKey();

private:
    const GatewayContext& m_context;
};

} // namespace kelu::backend
