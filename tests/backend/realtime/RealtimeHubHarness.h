#pragma once

#include "app/GatewayContext.h"
#include "auth/SessionGuard.h"
#include "realtime/RealtimeHub.h"

#include <QWebSocketServer>

#include <chrono>
#include <optional>

namespace kelu::backend::test
{

// A realtime hub of the test's own on a given database, behind a WebSocket server on a free
// loopback port: lets a test shorten the idle limit, move the clock, and sign tokens of any
// lifetime, which the shared gateway does not offer.
class RealtimeHubHarness
{
public:
    RealtimeHubHarness(const QByteArray& conninfo, std::chrono::milliseconds idleLimit);
    ~RealtimeHubHarness();

    bool start();
    QString baseUrl() const;
    QString apiKey() const { return m_context.config.publishableKey; }
    RealtimeHub& hub() { return m_hub; }

    // A token for this user that runs out `lifetimeSeconds` after the hub's current time, with
    // a new session of the user's (a user id of an existing account).
    QString tokenFor(const QString& userId, qint64 lifetimeSeconds = 3600,
                     const QString& role = QStringLiteral("authenticated"));
    SessionGuard& sessions() { return m_sessions; }
    // Moves the hub's clock; the real time again with nullopt.
    void setNowMs(std::optional<qint64> nowMs) { m_nowMs = nowMs; }
    qint64 nowMs() const;

private:
    std::optional<qint64> m_nowMs;
    PgPool m_pool;
    GatewayContext m_context;
    SessionGuard m_sessions;
    RealtimeHub m_hub;
    QWebSocketServer m_server;
};

} // namespace kelu::backend::test
