#pragma once

#include "app/GatewayContext.h"
#include "auth/AuthResult.h"
#include "auth/Jwt.h"
#include "auth/SessionCaller.h"
#include "db/PgPool.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelu::backend
{

// Sessions and the tokens that carry them: short-lived signed access tokens and single-use
// refresh tokens that rotate within their session. All functions work inside the caller's
// transaction on the gateway's own connection.
class SessionTokens
{
public:
    // Lifetime and issuer address are read from the configuration at each issue.
    SessionTokens(const Jwt& jwt, const GatewayConfig& config);

    // A new aal1 session for the user with its first refresh token; answers the token reply.
    QJsonObject startSession(PgConnection& connection, const QString& userId, qint64 nowMs) const;
    // Issues a fresh refresh token in the session (the successor of `parentId` when rotating)
    // and answers the token reply with an access token at the session's level.
    QJsonObject issue(PgConnection& connection, const QString& sessionId, std::optional<qint64> parentId,
                      qint64 nowMs) const;
    // Exchanges a refresh token for its successor, while its session lives. Presenting a token a second time means it
    // was copied: the whole session is revoked, the legitimate holder included.
    AuthResult<QJsonObject> rotate(PgConnection& connection, const QByteArray& refreshToken,
                                   qint64 nowMs) const;

    // The caller's session level ("aal1"/"aal2") while the session is active, its row locked for
    // the rest of the transaction; nothing once it was revoked or has run out (30 days without
    // a refresh, 90 days after the sign-in: auth.session_live).
    static std::optional<QString> lockActiveSession(PgConnection& connection, const SessionCaller& caller,
                                                    qint64 nowMs);
    // Which sessions a sign-out ends: the caller's, all of the user's, or all but the caller's.
    enum class Scope { Local, Global, Others };
    static void revoke(PgConnection& connection, const SessionCaller& caller, Scope scope, qint64 nowMs);
    // Withdraws the session's unspent refresh tokens without treating them as reused.
    static void withdrawRefreshTokens(PgConnection& connection, const QString& sessionId, qint64 nowMs);

    // The account as the auth API shows it, with its second factors.
    static QJsonObject user(PgConnection& connection, const QString& userId);

private:
    const Jwt& m_jwt;
    const GatewayConfig& m_config;
};

} // namespace kelu::backend
