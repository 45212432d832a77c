/*
 * Sorts failed replies into a few error codes, from the HTTP status and the words in the body. The
 * body's text fields are joined into one string and searched, so it does not matter which field
 * holds the telling word. The tests run from specific to general, and the first match wins.
 */
#include "account/AuthError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace kelu::account
{

QString authErrorCodeName(AuthErrorCode code)
{
    switch (code) {
    case AuthErrorCode::Network:
        return QStringLiteral("network");
    case AuthErrorCode::RateLimited:
        return QStringLiteral("rate_limited");
    case AuthErrorCode::Expired:
        return QStringLiteral("expired");
    case AuthErrorCode::InvalidCode:
        return QStringLiteral("invalid_code");
    case AuthErrorCode::ForeignCode:
        return QStringLiteral("foreign_code");
    case AuthErrorCode::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// A body that is not a JSON object gives an empty text, which leaves the decision to the status
// alone.
QString authReplyText(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return QString();
    const QJsonObject o = doc.object();
    QStringList parts;
    for (const char* key : {"msg", "message", "error_code", "error", "error_description"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString())
            parts.append(v.toString());
    }
    return parts.join(QLatin1Char(' '));
}

AuthError authErrorFromReply(int status, const QByteArray& body)
{
    if (status == 0)
        return {AuthErrorCode::Network, 0};
    const QString text = authReplyText(body);
    if (status == 429 || text.contains(QLatin1String("rate_limit")))
        return {AuthErrorCode::RateLimited, status};
    if (text.contains(QLatin1String("flow_state_expired")) || text.contains(QLatin1String("otp_expired")))
        return {AuthErrorCode::Expired, status};
    if (text.contains(QLatin1String("bad_code_verifier")) || text.contains(QLatin1String("flow_state_not_found")))
        return {AuthErrorCode::ForeignCode, status};
    // Must come after the text tests: a 403 with otp_expired is Expired, and only a 403 without a
    // known word ends up here.
    if (status == 400 || status == 403 || status == 404)
        return {AuthErrorCode::InvalidCode, status};
    return {AuthErrorCode::Unknown, status};
}

AuthError factorErrorFromReply(int status, const QByteArray& body)
{
    // Searches the raw body, so it also works when the body is not JSON. A 422 with
    // mfa_verification_failed becomes InvalidCode here, where authErrorFromReply() alone would
    // give Unknown.
    if (status != 0 && (body.contains("mfa_verification_failed") || body.contains("Invalid TOTP")))
        return {AuthErrorCode::InvalidCode, status};
    return authErrorFromReply(status, body);
}

} // namespace kelu::account
