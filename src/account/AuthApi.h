#pragma once

// The auth service's calls used for sign-in, the session and the second factor. Requests
// are formed by the backend client (base URL, `apikey`, JSON bodies); replies are read here
// in full, because the service explains its refusals across several body fields that the
// error code is made from.
//
// The user's access token is passed to each call that needs it rather than taken from the
// client: these calls run while the session is being made, replaced or ended.

#include "account/AuthError.h"
#include "account/Factors.h"
#include "account/TokenReply.h"
#include "sync/wire/Backend.h"
#include "core/Clock.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kelu::account
{

class AuthApi
{
public:
    // `client` forms the requests and `transport` carries them (the one the client sends
    // through); all three must outlive this object.
    AuthApi(sync::BackendClient& client, sync::Transport& transport, const core::Clock& clock);

    // POST /auth/v1/token?grant_type=pkce with the code and its verifier.
    QCoro::Task<AuthResult<TokenReply>> exchangeCode(QString code, QString verifier);
    // POST /auth/v1/token?grant_type=refresh_token.
    QCoro::Task<AuthResult<TokenReply>> refresh(QString refreshToken);
    // POST /auth/v1/logout?scope=local: ends this device's session at the service.
    QCoro::Task<AuthResult<>> signOut(QString accessToken);
    // GET /auth/v1/user: the user's second factors.
    QCoro::Task<AuthResult<QList<Factor>>> factors(QString accessToken);
    // A challenge for the factor, then its verification with the code: the session at aal2.
    QCoro::Task<AuthResult<TokenReply>> verifyFactor(QString accessToken, QString factorId, QString code);

private:
    enum class Mapping { Session, Factor };

    // Sends and answers the reply body as JSON (an empty body reads as null).
    QCoro::Task<AuthResult<QJsonValue>> send(sync::BackendRequest request, Mapping mapping);
    QCoro::Task<AuthResult<TokenReply>> requestTokens(sync::BackendRequest request, Mapping mapping);
    AuthResult<TokenReply> tokensFrom(const AuthResult<QJsonValue>& reply) const;

    sync::BackendClient& m_client;
    sync::Transport& m_transport;
    const core::Clock& m_clock;
};

} // namespace kelu::account
