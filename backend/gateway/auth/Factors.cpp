/*
 * Manages TOTP factors from enrolment to removal. A factor starts unverified, challenge opens a
 * short-lived row for it, and verify needs both that row and a matching code before it marks the
 * factor verified and raises the session to aal2. Each operation first asks SessionTokens for the
 * caller's active session, and the level it reports decides whether existing factors may be added
 * to or removed. Failed codes are counted per factor, and as refusals are returned, not thrown,
 * the caller must commit them for the count to last.
 */
#include "auth/Factors.h"

#include "auth/QrSvg.h"
#include "auth/RateLimit.h"
#include "auth/SqlValues.h"
#include "auth/Totp.h"

#include <QUuid>

namespace kelu::backend
{

namespace
{
// Built in one place because verify and remove must name the same counter. The factor id in the
// key keeps one factor's failures from blocking another.
ratelimit::Rule failureRule(const QString& factorId)
{
    return {QStringLiteral("mfa-verify:") + factorId, Factors::FailureWindowSeconds,
            Factors::MaxFailedVerifications};
}
} // namespace

// `tokens` is held by reference and must outlive this object.
Factors::Factors(SecretBox secrets, const SessionTokens& tokens, QString issuer)
    : m_secrets(std::move(secrets)), m_tokens(tokens), m_issuer(std::move(issuer))
{
}

AuthResult<QJsonObject> Factors::enrol(PgConnection& connection, const SessionCaller& caller,
                                       const QString& friendlyName, qint64 nowMs) const
{
    const std::optional<QString> aal = SessionTokens::lockActiveSession(connection, caller, nowMs);
    if (!aal)
        return refusal::sessionNotFound(403);
    // The left join keeps a row for a user without factors, and count(f.id) is then 0 where
    // count(*) would say 1. No row at all means the user is gone.
    const PgResult owner =
        connection.exec("select u.email, count(f.id), count(f.id) filter (where f.status = 'verified') "
                        "from auth.users u left join auth.mfa_factors f on f.user_id = u.id where u.id = "
                        "$1::uuid group by u.id",
                        {sql::text(caller.userId)});
    if (owner.rows() == 0)
        return refusal::sessionNotFound(403);
    // Unverified factors count too, so abandoned enrolments use up places: with ten rows of either
    // status an eleventh is refused.
    if (owner.value(0, 1).toInt() >= MaxFactorsPerUser)
        return refusal::tooManyFactors();
    // Otherwise whoever holds only the mailbox could add a factor of their own and pass it.
    if (owner.value(0, 2).toInt() > 0 && *aal != QLatin1String("aal2"))
        return refusal::insufficientAal(QStringLiteral("AAL2 required to enroll a new factor"));

    // The id is made here, not by the database, because sealing the key needs it before the row is
    // inserted.
    const QString factorId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray key = totp::generateKey();
    // The key is stored only in sealed form, as hexadecimal text. verify has to pass the same
    // factor id to open it, so changing how the id is written here would break existing rows.
    connection.exec(
        "insert into auth.mfa_factors "
        "  (id, user_id, friendly_name, factor_type, status, secret_sealed, created_at, updated_at) "
        "values ($1::uuid, $2::uuid, $3, 'totp', 'unverified', $4, $5::timestamptz, $5::timestamptz)",
        {sql::text(factorId), sql::text(caller.userId),
         friendlyName.isEmpty() ? PgParam() : sql::text(friendlyName),
         m_secrets.seal(key, factorId.toLatin1()).toHex(), sql::time(nowMs)});

    const QString secret = totp::base32Encode(key);
    const QString uri = totp::provisioningUri(m_issuer, owner.text(0, 0), secret);
    // This reply is the one place where the class gives out the key in readable form; no other
    // method returns it, so a user who loses it has to enrol again.
    return QJsonObject{
        {"id", factorId},
        {"type", "totp"},
        {"friendly_name", friendlyName.isEmpty() ? QJsonValue() : QJsonValue(friendlyName)},
        {"totp", QJsonObject{{"qr_code", QString::fromUtf8(qrCodeSvg(uri.toUtf8()))},
                             {"secret", secret},
                             {"uri", uri}}},
    };
}

AuthResult<QJsonObject> Factors::challenge(PgConnection& connection, const SessionCaller& caller,
                                           const QString& factorId, qint64 nowMs) const
{
    if (!SessionTokens::lockActiveSession(connection, caller, nowMs))
        return refusal::sessionNotFound(403);
    // Ownership check and insert are one statement: for an unknown factor or another user's, the
    // select yields nothing, no row is inserted and the factor counts as not found. The status is
    // not tested, since a new factor needs a challenge to become verified.
    const PgResult created = connection.exec(
        "insert into auth.mfa_challenges (factor_id, created_at) "
        "select id, $3::timestamptz from auth.mfa_factors where id = $1::uuid and user_id = $2::uuid "
        "returning id::text",
        {sql::text(factorId), sql::text(caller.userId), sql::time(nowMs)});
    if (created.rows() == 0)
        return refusal::factorNotFound();
    // The expiry is in whole seconds, so 1000500 ms gives 1000 + 300 = 1300. It only informs the
    // client; verify works from created_at.
    return QJsonObject{
        {"id", created.text(0, 0)},
        {"type", "totp"},
        {"expires_at", nowMs / 1000 + ChallengeLifetimeSeconds},
    };
}

AuthResult<QJsonObject> Factors::verify(PgConnection& connection, const SessionCaller& caller,
                                        const QString& factorId, const QString& challengeId,
                                        const QString& code, qint64 nowMs) const
{
    const std::optional<QString> aal = SessionTokens::lockActiveSession(connection, caller, nowMs);
    if (!aal)
        return refusal::sessionNotFound(403);
    // Locking the factor serialises verifications, so a code cannot be spent twice in a race
    // and the failure count is exact.
    const PgResult factor = connection.exec(
        "select secret_sealed, last_used_step, status = 'unverified' and exists ("
        "  select 1 from auth.mfa_factors v where v.user_id = f.user_id and v.status = 'verified') "
        "from auth.mfa_factors f where id = $1::uuid and user_id = $2::uuid for update",
        {sql::text(factorId), sql::text(caller.userId)});
    if (factor.rows() == 0)
        return refusal::factorNotFound();
    // A new factor must not be the way past an existing one.
    if (sql::flag(factor, 0, 2) && *aal != QLatin1String("aal2"))
        return refusal::insufficientAal(QStringLiteral("AAL2 required to verify a new factor"));
    // The challenge must belong to this factor, be unused and be younger than 300 seconds. A wrong
    // code leaves it open, so the user can retry on the same challenge.
    const PgResult open =
        connection.exec("select 1 from auth.mfa_challenges where id = $1::uuid and factor_id = $2::uuid and "
                        "verified_at is null "
                        "  and created_at > $3::timestamptz - make_interval(secs => $4::int)",
                        {sql::text(challengeId), sql::text(factorId), sql::time(nowMs),
                         sql::number(ChallengeLifetimeSeconds)});
    if (open.rows() == 0)
        return refusal::challengeExpired();

    const ratelimit::Rule failures = failureRule(factorId);
    // Tested before the code is looked at, so a blocked factor refuses correct codes as well.
    if (ratelimit::exhausted(connection, failures, nowMs))
        return refusal::verifyRateLimit();

    // Undoes the hexadecimal form and the sealing done by enrol. Failure here is a fault in stored
    // data or configuration, not the user's mistake, hence an exception instead of a refusal.
    const auto key = m_secrets.open(QByteArray::fromHex(factor.value(0, 0)), factorId.toLatin1());
    if (!key)
        throw std::runtime_error("a factor secret could not be opened");
    const std::optional<qint64> step = totp::matchStep(*key, code, nowMs / 1000);
    // A code is spent together with all earlier steps: after step 100 was used, 99 and 100 are
    // refused and 101 passes. The column is null until the first success, when there is nothing to
    // compare with.
    const bool replayed = step && !factor.isNull(0, 1) && *step <= factor.value(0, 1).toLongLong();
    // A replayed code counts as a failure and gets the same answer as a wrong one.
    if (!step || replayed) {
        ratelimit::record(connection, failures, nowMs);
        return refusal::totpFailed();
    }

    ratelimit::reset(connection, failures.key);
    // Storing the step is what makes the replay test above work next time, so it is written on
    // each success, not just the first.
    connection.exec("update auth.mfa_factors set status = 'verified', last_used_step = $2, "
                    "  updated_at = $3::timestamptz where id = $1::uuid",
                    {sql::text(factorId), sql::number(*step), sql::time(nowMs)});
    // Closes the challenge; the query above no longer finds it.
    connection.exec("update auth.mfa_challenges set verified_at = $2::timestamptz where id = $1::uuid",
                    {sql::text(challengeId), sql::time(nowMs)});
    connection.exec(
        "update auth.sessions set aal = 'aal2', factor_id = $2::uuid, raised_at = $3::timestamptz "
        "where id = $1::uuid",
        {sql::text(caller.sessionId), sql::text(factorId), sql::time(nowMs)});
    // Refresh tokens handed out before the second factor was checked would now yield aal2
    // tokens; they are withdrawn and the holder goes on with the tokens of this reply.
    SessionTokens::withdrawRefreshTokens(connection, caller.sessionId, nowMs);
    // Must follow the withdrawal, or the refresh token of this reply would be withdrawn with the
    // older ones.
    return m_tokens.issue(connection, caller.sessionId, std::nullopt, nowMs);
}

AuthResult<QJsonObject> Factors::remove(PgConnection& connection, const SessionCaller& caller,
                                        const QString& factorId, qint64 nowMs) const
{
    const std::optional<QString> aal = SessionTokens::lockActiveSession(connection, caller, nowMs);
    if (!aal)
        return refusal::sessionNotFound(403);
    const PgResult factor = connection.exec("select status from auth.mfa_factors "
                                            "where id = $1::uuid and user_id = $2::uuid for update",
                                            {sql::text(factorId), sql::text(caller.userId)});
    if (factor.rows() == 0)
        return refusal::factorNotFound();
    // An unverified factor protects nothing yet, so an aal1 session may drop it, for instance
    // after an abandoned enrolment.
    if (factor.text(0, 0) == QLatin1String("verified") && *aal != QLatin1String("aal2"))
        return refusal::insufficientAal(QStringLiteral("AAL2 required to unenroll verified factor"));
    connection.exec("delete from auth.mfa_factors where id = $1::uuid", {sql::text(factorId)});
    // The counter is keyed by the deleted id and would otherwise be left behind.
    ratelimit::reset(connection, failureRule(factorId).key);
    return QJsonObject{{"id", factorId}};
}

} // namespace kelu::backend
