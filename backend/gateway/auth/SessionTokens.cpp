/*
 * Creates sessions, issues access and refresh tokens for them and ends them, with the state held
 * in the auth tables. startSession and rotate both finish in issue, which stores a new refresh
 * token, reads the session back and signs the claims. rotate walks a chain of single-use tokens
 * within one session: a spent token is marked used, and its successor points back to it.
 */
#include "auth/SessionTokens.h"

#include "auth/Crypto.h"
#include "auth/SqlValues.h"

#include <QJsonArray>

namespace kelu::backend
{

namespace
{
// Columns as JSON texts: timestamps in ISO 8601 with offset, as PostgreSQL writes them in JSON.
const char* const FactorColumns = "id::text, factor_type, status, friendly_name, "
                                  "to_json(created_at) #>> '{}', to_json(updated_at) #>> '{}'";

// Sorted by creation time with the id as tie-breaker, so the order stays the same between replies.
// A factor without a friendly name gets a JSON null rather than an empty string.
QJsonArray factorsOf(PgConnection& connection, const QString& userId)
{
    const PgResult rows =
        connection.exec(QByteArray("select ") + FactorColumns +
                            " from auth.mfa_factors where user_id = $1::uuid order by created_at, id",
                        {sql::text(userId)});
    QJsonArray factors;
    for (int i = 0; i < rows.rows(); ++i) {
        factors.append(QJsonObject{
            {"id", rows.text(i, 0)},
            {"factor_type", rows.text(i, 1)},
            {"status", rows.text(i, 2)},
            {"friendly_name", rows.isNull(i, 3) ? QJsonValue() : QJsonValue(rows.text(i, 3))},
            {"created_at", rows.text(i, 4)},
            {"updated_at", rows.text(i, 5)},
        });
    }
    return factors;
}
} // namespace

// Both references are kept, so the Jwt and the configuration must outlive this object.
SessionTokens::SessionTokens(const Jwt& jwt, const GatewayConfig& config) : m_jwt(jwt), m_config(config) {}

QJsonObject SessionTokens::startSession(PgConnection& connection, const QString& userId, qint64 nowMs) const
{
    const PgResult session = connection.exec("insert into auth.sessions (user_id, aal, created_at) "
                                             "values ($1::uuid, 'aal1', $2::timestamptz) "
                                             "returning id::text",
                                             {sql::text(userId), sql::time(nowMs)});
    // Must come before issue, whose reply includes the account's last_sign_in_at as read from this
    // row.
    connection.exec("update auth.users set last_sign_in_at = $2::timestamptz where id = $1::uuid",
                    {sql::text(userId), sql::time(nowMs)});
    return issue(connection, session.text(0, 0), std::nullopt, nowMs);
}

QJsonObject SessionTokens::issue(PgConnection& connection, const QString& sessionId,
                                 std::optional<qint64> parentId, qint64 nowMs) const
{
    // Only the hash is stored; the token itself goes out in the reply, and rotate finds its row
    // again by hashing what the client presents.
    const QByteArray refreshToken = crypto::randomToken();
    connection.exec("insert into auth.refresh_tokens (token_hash, session_id, parent_id, created_at) "
                    "values ($1, $2::uuid, $3::bigint, $4::timestamptz)",
                    {crypto::sha256Hex(refreshToken), sql::text(sessionId),
                     parentId ? sql::number(*parentId) : PgParam(), sql::time(nowMs)});

    // The level is read from the row rather than passed in, so a session raised to aal2 since its
    // last token shows this in the next one. floor matters because a plain cast to bigint rounds:
    // 100.7 would become 101, a time not yet reached.
    const PgResult session =
        connection.exec("select s.user_id::text, s.aal, floor(extract(epoch from s.created_at))::bigint, "
                        "       floor(extract(epoch from s.raised_at))::bigint, u.email "
                        "from auth.sessions s join auth.users u on u.id = s.user_id where s.id = $1::uuid",
                        {sql::text(sessionId)});
    const QString userId = session.text(0, 0);
    const QString aal = session.text(0, 1);
    const qint64 signedInAt = session.value(0, 2).toLongLong();
    const qint64 raisedAt = session.value(0, 3).toLongLong();
    const QString email = session.text(0, 4);

    // How the session was authenticated, the latest method first.
    QJsonArray amr;
    if (aal == QLatin1String("aal2"))
        amr.append(QJsonObject{{"method", "totp"}, {"timestamp", raisedAt}});
    amr.append(QJsonObject{{"method", "otp"}, {"timestamp", signedInAt}});

    // Token times are whole seconds: nowMs 1700000000500 with a lifetime of 3600 gives iat
    // 1700000000 and exp 1700003600.
    const qint64 now = nowMs / 1000;
    const int lifetime = m_config.accessTokenSeconds;
    const qint64 expiresAt = now + lifetime;
    const QJsonObject claims{
        {"iss", m_config.publicUrl + QStringLiteral("/auth/v1")},
        {"sub", userId},
        {"aud", "authenticated"},
        {"exp", expiresAt},
        {"iat", now},
        {"email", email},
        {"phone", ""},
        {"role", "authenticated"},
        {"aal", aal},
        {"amr", amr},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    return QJsonObject{
        {"access_token", QString::fromLatin1(m_jwt.sign(claims))},
        {"token_type", "bearer"},
        {"expires_in", lifetime},
        {"expires_at", expiresAt},
        {"refresh_token", QString::fromLatin1(refreshToken)},
        {"user", user(connection, userId)},
    };
}

AuthResult<QJsonObject> SessionTokens::rotate(PgConnection& connection, const QByteArray& refreshToken,
                                              qint64 nowMs) const
{
    // Locking the session serialises every rotation within a family, so of two requests with
    // the same token exactly one gets the successor and the other counts as reuse.
    const PgResult token =
        connection.exec("select rt.id, rt.session_id::text, s.user_id::text, rt.used_at is not null, "
                        "       rt.revoked_at is not null, "
                        "       not auth.session_live(s.created_at, s.refreshed_at, s.revoked_at, $2::timestamptz) "
                        "from auth.refresh_tokens rt join auth.sessions s on s.id = rt.session_id "
                        "where rt.token_hash = $1 for update of rt, s",
                        {crypto::sha256Hex(refreshToken), sql::time(nowMs)});
    if (token.rows() == 0)
        return refusal::refreshTokenNotFound();
    const qint64 tokenId = token.value(0, 0).toLongLong();
    // SessionCaller takes the user id first, while the query returns the session id first.
    const SessionCaller holder{token.text(0, 2), token.text(0, 1)};
    // The order of these checks decides the outcome: an ended session is reported first, a
    // withdrawn token is refused without harm to its session, and only then does a used token
    // cause a revocation.
    if (sql::flag(token, 0, 5))
        return refusal::sessionNotFound(400);
    if (sql::flag(token, 0, 4))
        return refusal::refreshTokenNotFound();
    if (sql::flag(token, 0, 3)) {
        // The caller has to commit although it gets a refusal; a rollback would undo the
        // revocation and leave the session alive.
        revoke(connection, holder, Scope::Local, nowMs);
        return refusal::refreshTokenReused();
    }
    // This mark is what makes a second presentation count as reuse. It is set under the row locks
    // taken above, in the same transaction as the successor.
    connection.exec("update auth.refresh_tokens set used_at = $2::timestamptz where id = $1",
                    {sql::number(tokenId), sql::time(nowMs)});
    // A session unused for too long ends; each refresh counts as use.
    connection.exec("update auth.sessions set refreshed_at = $2::timestamptz where id = $1::uuid",
                    {sql::text(holder.sessionId), sql::time(nowMs)});
    return issue(connection, holder.sessionId, tokenId, nowMs);
}

std::optional<QString> SessionTokens::lockActiveSession(PgConnection& connection, const SessionCaller& caller,
                                                       qint64 nowMs)
{
    // FOR UPDATE waits for a concurrent revocation or rotation to finish. At PostgreSQL's default
    // isolation level the conditions are then tested again on the changed row, so a session
    // revoked meanwhile yields nothing.
    const PgResult session =
        connection.exec("select aal from auth.sessions "
                        "where id = $1::uuid and user_id = $2::uuid "
                        "  and auth.session_live(created_at, refreshed_at, revoked_at, $3::timestamptz) "
                        "for update",
                        {sql::text(caller.sessionId), sql::text(caller.userId), sql::time(nowMs)});
    if (session.rows() == 0)
        return std::nullopt;
    return session.text(0, 0);
}

void SessionTokens::revoke(PgConnection& connection, const SessionCaller& caller, Scope scope, qint64 nowMs)
{
    // Indexed by the value of Scope, so the names must stay in the order of its enumerators:
    // Scope::Others is 2 and picks "others".
    static const char* const names[] = {"local", "global", "others"};
    // Sessions already revoked are skipped and keep their first revocation time. The user id
    // applies to each scope, so no other user's session is touched.
    connection.exec(
        "update auth.sessions set revoked_at = $3::timestamptz "
        "where user_id = $1::uuid and revoked_at is null and ("
        "  $4 = 'global' or ($4 = 'local' and id = $2::uuid) or ($4 = 'others' and id <> $2::uuid))",
        {sql::text(caller.userId), sql::text(caller.sessionId), sql::time(nowMs),
         QByteArray(names[int(scope)])});
}

void SessionTokens::withdrawRefreshTokens(PgConnection& connection, const QString& sessionId, qint64 nowMs)
{
    // Spent tokens are left out because rotate tests the withdrawn mark before the used mark:
    // setting it on them would turn a reuse into a plain refusal, and the session would survive.
    connection.exec("update auth.refresh_tokens set revoked_at = $2::timestamptz "
                    "where session_id = $1::uuid and used_at is null and revoked_at is null",
                    {sql::text(sessionId), sql::time(nowMs)});
}

QJsonObject SessionTokens::user(PgConnection& connection, const QString& userId)
{
    const PgResult user = connection.exec("select id::text, email, to_json(created_at) #>> '{}', "
                                          "       to_json(last_sign_in_at) #>> '{}' "
                                          "from auth.users where id = $1::uuid",
                                          {sql::text(userId)});
    if (user.rows() == 0)
        return {};
    return QJsonObject{
        {"id", user.text(0, 0)},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", user.text(0, 1)},
        {"created_at", user.text(0, 2)},
        {"last_sign_in_at", user.isNull(0, 3) ? QJsonValue() : QJsonValue(user.text(0, 3))},
        {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
        {"factors", factorsOf(connection, userId)},
    };
}

} // namespace kelu::backend
