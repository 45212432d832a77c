#pragma once

#include "app/GatewayContext.h"
#include "auth/AuthResult.h"
#include "auth/Mailer.h"
#include "auth/SessionCaller.h"
#include "auth/SessionGuard.h"
#include "auth/SessionTokens.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace kelu::backend
{

// The auth service: e-mail sign-in codes bound to PKCE, sessions with rotating refresh tokens,
// and TOTP second factors. Each operation runs in one transaction of the gateway's own role on
// the pool, with the time taken once from the context's clock. Shared by the JSON endpoints
// and the web sign-in site, so both follow the same rules and limits.
class AuthService
{
public:
    explicit AuthService(GatewayContext& context);
    ~AuthService();

    // Sends a sign-in code to the address (normalised here), bound to the PKCE challenge.
    // `clientAddress` is where the request came from, for the limits per client.
    QCoro::Task<AuthResult<Done>> sendEmailCode(QString email, QString codeChallenge, QString clientAddress,
                                                bool createUser = true);
    // Answers the one-time authorisation code for a correct sign-in code (blanks ignored).
    QCoro::Task<AuthResult<QString>> verifyEmailCode(QString email, QString code, QString clientAddress);
    QCoro::Task<AuthResult<QJsonObject>> exchangeAuthCode(QString authCode, QString codeVerifier);
    QCoro::Task<AuthResult<QJsonObject>> refresh(QString refreshToken);
    QCoro::Task<AuthResult<Done>> signOut(SessionCaller caller, SessionTokens::Scope scope);
    QCoro::Task<AuthResult<QJsonObject>> user(SessionCaller caller);

    QCoro::Task<AuthResult<QJsonObject>> enrolFactor(SessionCaller caller, QString friendlyName);
    QCoro::Task<AuthResult<QJsonObject>> challengeFactor(SessionCaller caller, QString factorId);
    QCoro::Task<AuthResult<QJsonObject>> verifyFactor(SessionCaller caller, QString factorId,
                                                      QString challengeId, QString code);
    QCoro::Task<AuthResult<QJsonObject>> removeFactor(SessionCaller caller, QString factorId);

    // The session caller of a bearer token: its signature and expiry checked, a user and a
    // session named. 401 otherwise.
    AuthResult<SessionCaller> authenticate(const QByteArray& bearerToken) const;

    // The outgoing mail (a folder in local mode).
    const Mailer& mailer() const;
    // The check of sessions on use, told here when sessions or factors change.
    SessionGuard& sessionGuard();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
