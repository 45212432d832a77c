/*
 * Turns the claims of an access token into a user id and a session id, refusing them unless both
 * have the form of a UUID and the role matches.
 */
#include "auth/SessionCaller.h"

namespace kelu::backend
{

bool isUuid(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<SessionCaller> SessionCaller::fromClaims(const QJsonObject& claims)
{
    const QString userId = claims.value("sub").toString();
    const QString sessionId = claims.value("session_id").toString();
    if (!isUuid(userId) || !isUuid(sessionId) ||
        claims.value("role").toString() != QLatin1String("authenticated"))
        return std::nullopt;
    // Upper-case digits pass isUuid, so lowering gives one spelling per id for code that compares
    // or hashes them as strings, as SessionGuard does.
    return SessionCaller{userId.toLower(), sessionId.toLower()};
}

} // namespace kelu::backend
