/*
 * Turns an access token into claims or a refusal text; expiry can later be rechecked from the
 * claims alone, without the token.
 */
#include "realtime/ChannelAuth.h"

namespace kelu::backend
{

std::variant<QJsonObject, QString> channelClaims(const Jwt& jwt, const QByteArray& token, qint64 nowSeconds)
{
    if (token.isEmpty())
        return QStringLiteral("access token required");
    auto claims = jwt.verify(token, nowSeconds);
    if (!claims)
        return QStringLiteral("invalid or expired access token");
    // A missing or non-string role or subject reads as an empty string, so it is refused here too.
    if (claims->value(QLatin1String("role")).toString() != QLatin1String("authenticated") ||
        claimsUser(*claims).isEmpty())
        return QStringLiteral("access token is not a signed-in user's");
    return *std::move(claims);
}

bool claimsExpired(const QJsonObject& claims, qint64 nowSeconds)
{
    const QJsonValue exp = claims.value(QLatin1String("exp"));
    // With exp 100, second 99 still passes and second 100 has run out.
    return !exp.isDouble() || exp.toDouble() <= double(nowSeconds);
}

QString claimsUser(const QJsonObject& claims)
{
    return claims.value(QLatin1String("sub")).toString();
}

} // namespace kelu::backend
