#pragma once

// The local backend as the measuring tools in bench/ use it: the private PostgreSQL cluster,
// a throw-away database in it and an in-process gateway on a loopback port, with a generated
// signing secret and publishable key. Also the event-loop helpers those tools share.

#include "app/Gateway.h"
#include "devtools/ScratchDatabase.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kelu::bench
{

// Runs the event loop until `done` answers true; false when `timeoutMs` passed first. It
// sleeps while nothing happens (wakes at least every few milliseconds to ask `done` again),
// so the gateway and the database keep the processor while a tool waits.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for about `ms` milliseconds.
void spinFor(int ms);

class LocalBackend
{
public:
    // Starts the cluster (KELU_PG_DIR; when unset, <repository>/build/<defaultClusterDir>),
    // makes a fresh database and starts a gateway over it on a free loopback port. Check ok().
    LocalBackend(const QString& repository, const QString& defaultClusterDir, int poolSize = 8);
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The gateway while it runs (see stopGateway).
    backend::Gateway& gateway() { return *m_gateway; }
    bool gatewayRunning() const { return m_gateway != nullptr; }
    const backend::ScratchDatabase& database() const { return *m_database; }
    // Where the gateway listens; the same after a restart.
    const QString& baseUrl() const { return m_baseUrl; }
    const QString& publishableKey() const { return m_config.publishableKey; }

    // Destroys the gateway: connections drop and new ones are refused until startGateway.
    void stopGateway();
    // A new gateway on the same port with the same secret and key, so addresses and tokens
    // handed out before stay valid. False (with error()) when it cannot start.
    bool startGateway();

    // A new user in auth.users (which also gives the user a profile); the user id, or an
    // empty text with error() set.
    QString createUser(const QString& email);
    // An access token for the user, signed with the gateway's secret, valid this long.
    QByteArray tokenFor(const QString& userId, qint64 lifetimeSeconds = 3600) const;

private:
    std::unique_ptr<backend::ScratchDatabase> m_database;
    backend::GatewayConfig m_config;
    std::unique_ptr<backend::Gateway> m_gateway;
    QString m_baseUrl;
    QString m_error;
};

} // namespace kelu::bench
