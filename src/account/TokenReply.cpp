/*
 * Checks an auth service's JSON answer field by field and fills a TokenReply once all of them fit,
 * so a caller never sees a half-read session.
 */
#include "account/TokenReply.h"

#include "sync/domain/Ids.h"

#include <QJsonObject>

#include <cmath>

namespace kelu::account
{

namespace
{

// Whole numbers above zero that a double holds exactly; anything larger is no real expiry.
std::optional<qint64> positiveWhole(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Written as !(d > 0) so that NaN is refused as well; 3600.5 passes the range but fails the
    // floor test.
    if (!(d > 0) || d > 9007199254740991.0 || std::floor(d) != d)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QString> nonEmptyText(const QJsonValue& v)
{
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

} // namespace

std::optional<TokenReply> readTokenReply(const QJsonValue& body, qint64 replyTimeMs)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject o = body.toObject();
    const auto access = nonEmptyText(o.value(QLatin1String("access_token")));
    const auto refresh = nonEmptyText(o.value(QLatin1String("refresh_token")));
    const auto expiresIn = positiveWhole(o.value(QLatin1String("expires_in")));
    if (!access || !refresh || !expiresIn)
        return std::nullopt;

    std::optional<qint64> expiresAt;
    const QJsonValue at = o.value(QLatin1String("expires_at"));
    // Missing and null both mean "not given". A value that is there but unusable refuses the whole
    // reply instead of falling back to expires_in.
    if (!at.isUndefined() && !at.isNull()) {
        expiresAt = positiveWhole(at);
        if (!expiresAt)
            return std::nullopt;
    }

    const QJsonValue user = o.value(QLatin1String("user"));
    if (!user.isObject())
        return std::nullopt;
    const QJsonValue id = user.toObject().value(QLatin1String("id"));
    if (!id.isString() || !sync::isUuid(id.toString()))
        return std::nullopt;
    std::optional<QString> email;
    const QJsonValue mail = user.toObject().value(QLatin1String("email"));
    if (mail.isString())
        email = mail.toString();
    else if (!mail.isUndefined() && !mail.isNull())
        return std::nullopt;

    TokenReply reply;
    reply.accessToken = *access;
    reply.refreshToken = *refresh;
    // Seconds become milliseconds: expires_in 3600 with a reply at 1000000 gives 4600000. The
    // largest number positiveWhole lets through, times 1000, is about 9.007e18 and still fits a
    // qint64.
    reply.expiresAtMs = expiresAt ? *expiresAt * 1000 : replyTimeMs + *expiresIn * 1000;
    reply.userId = id.toString();
    reply.email = email;
    return reply;
}

} // namespace kelu::account
