#pragma once

#include "app/GatewayContext.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace kelu::backend
{

// Whether the session behind a verified access token may still reach data (the table API,
// apply_mutations, realtime). The token's signature and expiry say nothing about what
// happened since it was issued, so its session is looked up on use: a sign-out, a revocation
// after a reused refresh token and the end of a session's lifetime take effect at once. A user
// with a verified second factor needs a session raised to aal2; the level is read from the
// session, not from the token.
//
// Answers are remembered per session for a few seconds, so a burst of requests costs one
// lookup; a sign-out through this gateway forgets its user's answers at once. Only the
// thread that owns the gateway uses it.
class SessionGuard
{
public:
    enum class Verdict {
        Allowed,
        SessionEnded,         // revoked, expired, unknown, or a token without a session
        SecondFactorRequired, // a verified factor exists and the session is aal1
        Unavailable,          // the database could not be asked
    };

    static constexpr qint64 CacheMs = 5000;

    explicit SessionGuard(GatewayContext& context);

    QCoro::Task<Verdict> check(QJsonObject claims);
    // Drops what is remembered about the user's sessions (after a sign-out or a change of
    // factors made here).
    void forgetUser(const QString& userId);

private:
    struct Remembered {
        QString userId;
        Verdict verdict;
        qint64 atMs;
    };

    qint64 now() const;
    void prune(qint64 nowMs);

    GatewayContext& m_context;
    QHash<QString, Remembered> m_cache; // by session id
};

} // namespace kelu::backend
