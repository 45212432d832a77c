/*
 * Runs an e-mail sign-in in three steps that hand over through database rows. issueCode stores a
 * keyed digest of a six-digit code with the PKCE challenge, verifyCode trades a correct code for a
 * random authorisation code and carries the challenge into auth.flow_state, and redeem checks the
 * verifier against that challenge and starts the session. Wrong codes are counted per client
 * address and per account. Refusals are returned, not thrown, after failures have been written, so
 * the caller has to commit on a refusal too or the counts are lost.
 */
#include "auth/EmailSignIn.h"

#include "auth/Crypto.h"
#include "auth/Pkce.h"
#include "auth/RateLimit.h"
#include "auth/SqlValues.h"

#include <cstring>

namespace kelu::backend
{

namespace
{
// Six uniformly drawn digits: values at or above the largest multiple of a million below 2^32
// are drawn again, so no digit string is more likely than another.
QString randomSixDigits()
{
    // 4294 times a million; 2^32 is 4294967296, so only the top 967296 values are redrawn. A draw
    // of 1234000042 leaves 42 and becomes "000042": the padding keeps leading zeros.
    constexpr quint32 limit = 4294000000u;
    for (;;) {
        const QByteArray bytes = crypto::randomBytes(4);
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), sizeof value);
        if (value < limit)
            return QString::number(value % 1000000).rightJustified(6, QLatin1Char('0'));
    }
}

// Looks the address up as given, without normalising it; nothing means there is no such account.
std::optional<QString> userIdFor(PgConnection& connection, const QString& email)
{
    const PgResult user =
        connection.exec("select id::text from auth.users where email = $1", {sql::text(email)});
    if (user.rows() == 0)
        return std::nullopt;
    return user.text(0, 0);
}

QString createUser(PgConnection& connection, const QString& email)
{
    // Two first sign-ins of one address at once: the second insert does nothing and the
    // address is looked up again.
    const PgResult inserted = connection.exec("insert into auth.users (email) values ($1) "
                                              "on conflict (email) do nothing returning id::text",
                                              {sql::text(email)});
    // With "do nothing", a conflict returns no row, so an empty result means the account already
    // exists.
    if (inserted.rows() > 0)
        return inserted.text(0, 0);
    return userIdFor(connection, email).value_or(QString());
}

ratelimit::Rule addressFailures(const QString& clientAddress)
{
    return {QStringLiteral("otp-fail-address:") + clientAddress, 3600, EmailSignIn::FailuresPerAddressHour};
}

// Both windows count the same wrong codes: the hourly one slows a burst, the daily one stops a
// patient guesser who stays just below the hourly limit.
QList<ratelimit::Rule> accountFailures(const QString& userId)
{
    return {
        {QStringLiteral("otp-fail-hour:") + userId, 3600, EmailSignIn::FailuresPerAccountHour},
        {QStringLiteral("otp-fail-day:") + userId, 86400, EmailSignIn::FailuresPerAccountDay},
    };
}

bool anyExhausted(PgConnection& connection, const QList<ratelimit::Rule>& rules, qint64 nowMs)
{
    for (const ratelimit::Rule& rule : rules) {
        if (ratelimit::exhausted(connection, rule, nowMs))
            return true;
    }
    return false;
}

// The longest window above is a day; counters older than two days only take up room.
void pruneRateLimits(PgConnection& connection, qint64 nowMs)
{
    connection.exec("delete from auth.rate_limits where window_start < $1::timestamptz - interval '2 days'",
                    {sql::time(nowMs)});
}
} // namespace

// Keeps a reference to `tokens`, which must therefore outlive this object.
EmailSignIn::EmailSignIn(QByteArray codeKey, const SessionTokens& tokens)
    : m_codeKey(std::move(codeKey)), m_tokens(tokens)
{
}

// The result is 64 hexadecimal characters, the form kept in code_hash, so issueCode and verifyCode
// can compare it directly. A UUID contains no colon, which keeps the joined text unambiguous.
QByteArray EmailSignIn::codeHash(const QString& userId, const QString& code) const
{
    // Keyed, because a bare SHA-256 of one of a million codes is undone by trying them all;
    // bound to the account so equal codes of two accounts differ.
    return crypto::hmacSha256(m_codeKey, userId.toUtf8() + ':' + code.toUtf8()).toHex();
}

AuthResult<QString> EmailSignIn::issueCode(PgConnection& connection, const QString& email,
                                           const QString& codeChallenge, bool mayCreateUser,
                                           const QString& clientAddress, qint64 nowMs) const
{
    pruneRateLimits(connection, nowMs);
    // The limits are charged before the account lookup, so known and unknown addresses run into
    // them alike. The keys contain the address as passed in; differing spellings would get
    // separate counters.
    const QList<ratelimit::Rule> sendLimits = {
        {QStringLiteral("otp-send-minute:") + email, 60, 1},
        {QStringLiteral("otp-send-hour:") + email, 3600, 5},
        {QStringLiteral("otp-send-address:") + clientAddress, 3600, SendsPerAddressHour},
    };
    if (!ratelimit::consume(connection, sendLimits, nowMs))
        return refusal::emailRateLimit();

    std::optional<QString> userId = userIdFor(connection, email);
    if (!userId) {
        // An empty success, not a refusal: the caller can tell the cases apart by the empty text
        // but must not pass the difference on.
        if (!mayCreateUser)
            return QString();
        userId = createUser(connection, email);
    }

    const QString code = randomSixDigits();
    // The conflict clause keeps one row per account, so a new code overwrites the old one, which
    // stops working at once. It also sets attempts back to 0, which is why the failure limits are
    // kept apart from this row.
    connection.exec(
        "insert into auth.otp_codes (user_id, code_hash, code_challenge, created_at, expires_at, attempts) "
        "values ($1::uuid, $2, $3, $4::timestamptz, $4::timestamptz + make_interval(secs => $5::int), 0) "
        "on conflict (user_id) do update set code_hash = excluded.code_hash, "
        "  code_challenge = excluded.code_challenge, created_at = excluded.created_at, "
        "  expires_at = excluded.expires_at, attempts = 0",
        {sql::text(*userId), codeHash(*userId, code), sql::text(codeChallenge), sql::time(nowMs),
         sql::number(CodeLifetimeSeconds)});
    // The plain code leaves only through this return value; the table holds just its digest.
    return code;
}

AuthResult<QString> EmailSignIn::verifyCode(PgConnection& connection, const QString& email,
                                            const QString& code, const QString& clientAddress,
                                            qint64 nowMs) const
{
    const ratelimit::Rule byAddress = addressFailures(clientAddress);
    if (ratelimit::exhausted(connection, byAddress, nowMs))
        return refusal::verifyRateLimit();
    // Locking the code row makes parallel tries for one account take turns, so two of them cannot
    // both read the same attempts value or both spend the code. "of c" leaves the user row
    // unlocked.
    const PgResult pending = connection.exec("select c.user_id::text, c.code_hash, c.code_challenge, "
                                             "       c.expires_at <= $2::timestamptz, c.attempts "
                                             "from auth.otp_codes c join auth.users u on u.id = c.user_id "
                                             "where u.email = $1 for update of c",
                                             {sql::text(email), sql::time(nowMs)});
    // No account or no pending code gets the same refusal as a wrong code. With no account at
    // hand, only the client address is charged.
    if (pending.rows() == 0) {
        ratelimit::record(connection, byAddress, nowMs);
        return refusal::otpExpired();
    }
    const QString userId = pending.text(0, 0);
    const QList<ratelimit::Rule> byAccount = accountFailures(userId);
    // Checked before the code is compared, so a correct guess past the limit reveals nothing.
    if (anyExhausted(connection, byAccount, nowMs))
        return refusal::verifyRateLimit();
    const int attempts = pending.value(0, 4).toInt();
    const auto voidCode = [&] {
        connection.exec("delete from auth.otp_codes where user_id = $1::uuid", {sql::text(userId)});
    };
    // Column 3 is the expiry test made in the query; a code is already expired at the exact
    // instant of expires_at. No failure is recorded, since the code was not compared.
    if (sql::flag(pending, 0, 3) || attempts >= MaxCodeAttempts) {
        voidCode();
        return refusal::otpExpired();
    }
    if (!crypto::constantTimeEquals(codeHash(userId, code), pending.value(0, 1))) {
        ratelimit::record(connection, byAddress, nowMs);
        for (const ratelimit::Rule& rule : byAccount)
            ratelimit::record(connection, rule, nowMs);
        // `attempts` is the count before this try: with 4 stored, this is the fifth wrong code and
        // the row is deleted instead of updated.
        if (attempts + 1 >= MaxCodeAttempts)
            voidCode();
        else
            connection.exec("update auth.otp_codes set attempts = attempts + 1 where user_id = $1::uuid",
                            {sql::text(userId)});
        return refusal::otpExpired();
    }

    // Deleting the row makes the code single-use. Only the account counters are cleared; the
    // address counter stays, so signing in to one account does not wipe out failures against
    // others.
    voidCode();
    for (const ratelimit::Rule& rule : byAccount)
        ratelimit::reset(connection, rule.key);
    const QByteArray authCode = crypto::randomToken();
    // A plain SHA-256 is enough here, because 32 random bytes cannot be found by trying them all
    // as six digits can. The challenge moves along for redeem to check.
    connection.exec("insert into auth.flow_state (auth_code_hash, user_id, code_challenge, created_at) "
                    "values ($1, $2::uuid, $3, $4::timestamptz)",
                    {crypto::sha256Hex(authCode), sql::text(userId), pending.value(0, 2), sql::time(nowMs)});
    // Flow states are worthless a few minutes after their creation; clear out old ones here
    // rather than in a separate job.
    connection.exec("delete from auth.flow_state where created_at < $1::timestamptz - interval '1 day'",
                    {sql::time(nowMs)});
    return QString::fromLatin1(authCode);
}

AuthResult<QJsonObject> EmailSignIn::redeem(PgConnection& connection, const QString& authCode,
                                            const QString& codeVerifier, qint64 nowMs) const
{
    // The row lock makes concurrent exchanges of one code take turns: the second sees it used.
    const PgResult flow = connection.exec(
        "select id::text, user_id::text, code_challenge, used_at is not null, "
        "       created_at <= $2::timestamptz - make_interval(secs => $3::int) "
        "from auth.flow_state where auth_code_hash = $1 for update",
        {crypto::sha256Hex(authCode.toUtf8()), sql::time(nowMs), sql::number(FlowLifetimeSeconds)});
    // A used code is answered like an unknown one.
    if (flow.rows() == 0 || sql::flag(flow, 0, 3))
        return refusal::flowStateNotFound();
    // With the 300-second lifetime, a code is refused from exactly 300 seconds after its creation.
    if (sql::flag(flow, 0, 4))
        return refusal::flowStateExpired();
    // A wrong verifier leaves the row unused, so the rightful holder can still redeem the code.
    if (!pkce::verifierMatches(codeVerifier, flow.text(0, 2)))
        return refusal::badCodeVerifier();
    // The row is marked rather than deleted; verifyCode clears it out later. The mark and the new
    // session share one transaction, so a rollback undoes both.
    connection.exec("update auth.flow_state set used_at = $2::timestamptz where id = $1::uuid",
                    {sql::text(flow.text(0, 0)), sql::time(nowMs)});
    return m_tokens.startSession(connection, flow.text(0, 1), nowMs);
}

} // namespace kelu::backend
