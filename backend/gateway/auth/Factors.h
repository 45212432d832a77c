#pragma once

#include "auth/AuthResult.h"
#include "auth/SecretBox.h"
#include "auth/SessionCaller.h"
#include "auth/SessionTokens.h"
#include "db/PgPool.h"

#include <QJsonObject>
#include <QString>

namespace kelu::backend
{

// Second factors (TOTP): enrolment, challenges, verification that raises the session to aal2,
// and removal. Every operation acts for the caller's active session and only on the caller's
// own factors; all run inside the caller's transaction.
class Factors
{
public:
    static constexpr int ChallengeLifetimeSeconds = 300;
    static constexpr int MaxFailedVerifications = 5;
    static constexpr int FailureWindowSeconds = 300;
    static constexpr int MaxFactorsPerUser = 10;

    Factors(SecretBox secrets, const SessionTokens& tokens, QString issuer);

    // A new unverified TOTP factor: its key as base32 text, the provisioning address and that
    // address as a QR code (SVG).
    AuthResult<QJsonObject> enrol(PgConnection& connection, const SessionCaller& caller,
                                  const QString& friendlyName, qint64 nowMs) const;
    AuthResult<QJsonObject> challenge(PgConnection& connection, const SessionCaller& caller,
                                      const QString& factorId, qint64 nowMs) const;
    // Checks a code against an open challenge. Success verifies the factor, raises the session
    // to aal2 and answers a token reply for it. A code's time step is accepted once only, and
    // five failures within five minutes block the factor for the rest of that time.
    AuthResult<QJsonObject> verify(PgConnection& connection, const SessionCaller& caller,
                                   const QString& factorId, const QString& challengeId, const QString& code,
                                   qint64 nowMs) const;
    // Removing a verified factor takes an aal2 session, or a stolen aal1 session could turn
    // off the protection it lacks.
    AuthResult<QJsonObject> remove(PgConnection& connection, const SessionCaller& caller,
                                   const QString& factorId, qint64 nowMs) const;

private:
    SecretBox m_secrets;
    const SessionTokens& m_tokens;
    QString m_issuer;
};

} // namespace kelu::backend
