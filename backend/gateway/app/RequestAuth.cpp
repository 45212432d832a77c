/*
 * Decides whether a request carries the publishable key and whom its bearer token stands for. The
 * two are separate steps: the gateway calls hasApiKey() first, then caller(), which answers either
 * a Caller or a finished 401. The token's session is not looked at here.
 */
#include "app/RequestAuth.h"

#include "auth/Crypto.h"

namespace kelu::backend
{

// Keeps a reference, so the context must outlive this object.
RequestAuth::RequestAuth(const GatewayContext& context) : m_context(context) {}

bool RequestAuth::apiKeyMatches(QStringView key) const
{
    const QByteArray expected = m_context.config.publishableKey.toUtf8();
    // Without the first test, a missing header would match an empty configured key.
    return !expected.isEmpty() && crypto::constantTimeEquals(key.toUtf8(), expected);
}

bool RequestAuth::hasApiKey(const HttpRequest& request) const
{
    return apiKeyMatches(QString::fromUtf8(request.header("apikey")));
}

HttpResponse RequestAuth::invalidApiKey()
{
    return HttpResponse::json(401, QByteArray(R"({"message":"Invalid API key"})"));
}

std::variant<Caller, HttpResponse> RequestAuth::caller(const HttpRequest& request) const
{
    const std::optional<QByteArray> token = request.bearerToken();
    // Clients that are signed out may send the publishable key as their bearer.
    if (!token || apiKeyMatches(QString::fromUtf8(*token)))
        return Caller::anonymous();

    // The clock gives milliseconds, while JWT times count in seconds.
    const qint64 nowSeconds = m_context.nowMs() / 1000;
    const std::optional<QJsonObject> claims = m_context.jwt.verify(*token, nowSeconds);
    if (!claims) {
        // Checked at the dawn of time, a token that only failed for its age was ours.
        const bool expired = m_context.jwt.verify(*token, 0).has_value();
        return HttpResponse::restError(401, QStringLiteral("PGRST301"),
                                       expired ? QStringLiteral("JWT expired")
                                               : QStringLiteral("invalid JWT"));
    }
    // A good signature is not enough: a token without a subject, or with another role, names no
    // signed-in user.
    const QString subject = claims->value(QStringLiteral("sub")).toString();
    if (subject.isEmpty() ||
        claims->value(QStringLiteral("role")).toString() != QLatin1String("authenticated"))
        return HttpResponse::restError(401, QStringLiteral("PGRST301"), QStringLiteral("invalid JWT"));
    return Caller{*claims};
}

} // namespace kelu::backend
