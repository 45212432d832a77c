#pragma once

#include "auth/AuthResult.h"
#include "auth/SessionTokens.h"
#include "db/PgPool.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kelu::backend
{

// Passwordless sign-in by e-mail, bound to the app's PKCE challenge: a six-digit code is mailed,
// the code is exchanged for a one-time authorisation code, and only the holder of the PKCE
// verifier can redeem that for a session. All steps run inside the caller's transaction.
class EmailSignIn
{
public:
    static constexpr int CodeLifetimeSeconds = 600;
    static constexpr int MaxCodeAttempts = 5;
    static constexpr int FlowLifetimeSeconds = 300;
    // Wrong codes are counted per account across all its codes, and per client address across
    // all accounts; past a limit no code is taken, right or wrong, until the window has run
    // out. Five wrong tries void one code, so without these a new code every few minutes would
    // allow guessing forever.
    static constexpr int FailuresPerAccountHour = 10;
    static constexpr int FailuresPerAccountDay = 20;
    static constexpr int FailuresPerAddressHour = 30;
    // Codes one client address may have sent per hour, whatever the addresses.
    static constexpr int SendsPerAddressHour = 30;

    // `codeKey` keys the stored digests of the codes (see issueCode).
    EmailSignIn(QByteArray codeKey, const SessionTokens& tokens);

    // Creates the account on first sign-in when allowed, replaces any earlier code with a new
    // one bound to the challenge, and answers the code for the mail. Limited per e-mail
    // address (one mail a minute, five an hour) and per client address. An unknown address
    // without leave to create the account answers an empty code and sends nothing: the caller
    // answers as if it had, so that nobody learns which addresses have accounts.
    AuthResult<QString> issueCode(PgConnection& connection, const QString& email,
                                  const QString& codeChallenge, bool createUser, const QString& clientAddress,
                                  qint64 nowMs) const;
    // Checks a code; after five wrong tries or ten minutes it is void, and the failure limits
    // above apply. Answers the authorisation code the app redeems.
    AuthResult<QString> verifyCode(PgConnection& connection, const QString& email, const QString& code,
                                   const QString& clientAddress, qint64 nowMs) const;
    // Redeems an authorisation code once, within five minutes, with the verifier of its
    // challenge; answers the token reply of a new session.
    AuthResult<QJsonObject> redeem(PgConnection& connection, const QString& authCode,
                                   const QString& codeVerifier, qint64 nowMs) const;

private:
    QByteArray codeHash(const QString& userId, const QString& code) const;

    QByteArray m_codeKey;
    const SessionTokens& m_tokens;
};

} // namespace kelu::backend
