/*
 * Answers whether a token's session may be used, from a short-lived cache or else from the
 * database. check turns claims into a caller, tries m_cache, and otherwise awaits one query and
 * stores its verdict; forgetUser and prune only remove entries.
 */
#include "auth/SessionGuard.h"

#include "auth/SessionCaller.h"
#include "auth/SqlValues.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace kelu::backend
{

Q_LOGGING_CATEGORY(lcSessionGuard, "kelu.backend.auth.session")

namespace
{
// Past this many remembered sessions, the stale ones are dropped before another is added.
constexpr qsizetype kPruneAbove = 4096;
} // namespace

SessionGuard::SessionGuard(GatewayContext& context) : m_context(context) {}

qint64 SessionGuard::now() const
{
    return m_context.nowMs ? m_context.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// The claims are taken by value so that they live in the coroutine frame across the co_await.
QCoro::Task<SessionGuard::Verdict> SessionGuard::check(QJsonObject claims)
{
    const std::optional<SessionCaller> caller = SessionCaller::fromClaims(claims);
    if (!caller)
        co_return Verdict::SessionEnded;
    const qint64 nowMs = now();
    const auto known = m_cache.constFind(caller->sessionId);
    // The user must match too, as entries are keyed by session alone. An answer from 10000 ms
    // serves until 14999; the last test discards it when the clock has moved back, where the
    // difference would be negative and look fresh.
    if (known != m_cache.cend() && known->userId == caller->userId && nowMs - known->atMs < CacheMs &&
        nowMs >= known->atMs)
        co_return known->verdict;

    Verdict verdict = Verdict::Unavailable;
    try {
        auto lookup = m_context.db.run([who = *caller, nowMs](PgConnection& connection) {
            const PgResult session = connection.exec(
                "select auth.session_live(s.created_at, s.refreshed_at, s.revoked_at, $3::timestamptz), "
                "       s.aal = 'aal2' or not exists (select from auth.mfa_factors f "
                "                                     where f.user_id = s.user_id and f.status = 'verified') "
                "from auth.sessions s where s.id = $1::uuid and s.user_id = $2::uuid",
                {sql::text(who.sessionId), sql::text(who.userId), sql::time(nowMs)});
            // No row means an unknown session or one of another user. Column 0 is liveness, column
            // 1 whether the session's level suffices.
            if (session.rows() == 0 || !sql::flag(session, 0, 0))
                return Verdict::SessionEnded;
            return sql::flag(session, 0, 1) ? Verdict::Allowed : Verdict::SecondFactorRequired;
        });
        verdict = co_await std::move(lookup);
    } catch (const PgError& error) {
        // A failed lookup is not cached, so the next check asks the database again.
        qCWarning(lcSessionGuard).noquote() << "session lookup failed:" << error.sqlState() << error.message();
        co_return Verdict::Unavailable;
    }
    if (m_cache.size() > kPruneAbove)
        prune(nowMs);
    // Timed from before the query, so the wait for the answer counts towards the entry's age.
    m_cache.insert(caller->sessionId, Remembered{caller->userId, verdict, nowMs});
    co_return verdict;
}

void SessionGuard::forgetUser(const QString& userId)
{
    m_cache.removeIf([&](const auto& entry) { return entry.value().userId == userId; });
}

void SessionGuard::prune(qint64 nowMs)
{
    m_cache.removeIf([&](const auto& entry) { return nowMs - entry.value().atMs >= CacheMs; });
}

} // namespace kelu::backend
