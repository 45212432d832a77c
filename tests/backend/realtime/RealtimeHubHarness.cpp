/*
 * Runs a realtime hub inside the test process, with its own connection pool, settings and clock.
 * Sockets accepted by the local server are handed to the hub, and tokens are signed with the
 * secret the hub's context holds. Token times and the hub's context read the same clock, so moving
 * it ages tokens without waiting. start() has to succeed before baseUrl() gives a usable port.
 */
#include "RealtimeHubHarness.h"

#include "auth/Crypto.h"
#include "auth/SessionCaller.h"
#include "auth/SqlValues.h"

#include <QCoroTask>

#include <QDateTime>
#include <QJsonObject>

namespace kelu::backend::test
{

namespace
{
// Secret and key are random for each harness, so a token signed for one is not valid at another.
GatewayConfig harnessConfig(const QByteArray& conninfo)
{
    GatewayConfig config;
    config.conninfo = conninfo;
    config.poolSize = 4;
    config.jwtSecret = crypto::randomToken();
    config.publishableKey =
        QStringLiteral("sb_publishable_") + QString::fromLatin1(crypto::randomToken().left(31));
    return config;
}
} // namespace

// The secret is generated while the context is being built, so the context starts with an empty
// Jwt and gets the real one in the body.
RealtimeHubHarness::RealtimeHubHarness(const QByteArray& conninfo, std::chrono::milliseconds idleLimit)
    : m_pool(conninfo, 4), m_context{harnessConfig(conninfo), m_pool, Jwt({}), [this] { return nowMs(); }},
      m_sessions(m_context), m_hub(m_context, m_sessions), m_server(QStringLiteral("realtime-test"), QWebSocketServer::NonSecureMode)
{
    m_context.jwt = Jwt(m_context.config.jwtSecret);
    m_hub.setIdleLimit(idleLimit);
    QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QWebSocket* socket = m_server.nextPendingConnection())
            m_hub.accept(socket);
    });
}

RealtimeHubHarness::~RealtimeHubHarness()
{
    m_server.close();
}

bool RealtimeHubHarness::start()
{
    return m_hub.start() && m_server.listen(QHostAddress::LocalHost, 0);
}

QString RealtimeHubHarness::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QString RealtimeHubHarness::tokenFor(const QString& userId, qint64 lifetimeSeconds, const QString& role)
{
    // Claims count in seconds: at 10000 ms with a lifetime of 5, "iat" is 10 and "exp" 15.
    const qint64 now = nowMs() / 1000;
    QJsonObject claims{{QStringLiteral("sub"), userId},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("aal"), QStringLiteral("aal1")},
                       {QStringLiteral("iat"), now},
                       {QStringLiteral("exp"), now + lifetimeSeconds}};
    // The hub checks the session behind a token, so a user's token comes with a session.
    if (isUuid(userId)) {
        auto start = m_pool.run([userId, nowMs = nowMs()](PgConnection& connection) {
            return connection
                .exec("insert into auth.sessions (user_id, created_at) values ($1::uuid, $2::timestamptz) "
                      "returning id::text",
                      {sql::text(userId), sql::time(nowMs)})
                .text(0, 0);
        });
        // Waits for the insert, because the token must carry the id of a stored session.
        claims.insert(QStringLiteral("session_id"), QCoro::waitFor(std::move(start)));
    }
    return QString::fromLatin1(m_context.jwt.sign(claims));
}

qint64 RealtimeHubHarness::nowMs() const
{
    return m_nowMs ? *m_nowMs : QDateTime::currentMSecsSinceEpoch();
}

} // namespace kelu::backend::test
