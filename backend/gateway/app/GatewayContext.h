#pragma once

#include "auth/Jwt.h"
#include "db/PgPool.h"

#include <QHostAddress>
#include <QString>

#include <functional>

namespace kelu::backend
{

struct GatewayConfig {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 54321;
    QByteArray conninfo; // libpq connection string of the gateway's database role
    int poolSize = 8;
    QByteArray jwtSecret;   // from the configuration file, never built in
    QString publishableKey; // the key every client request carries as `apikey`
    QString publicUrl;      // base address as clients see it, e.g. http://127.0.0.1:54321
    QString mailDir;        // local mode: one plain-text file per outgoing message
    // A deployment's mail server for invitations (smtp:// or smtps://, e.g.
    // smtps://mail.example.com:465), its account and the sender address. When smtpUrl is set it
    // is used instead of the mail folder. The password is never logged.
    QString smtpUrl;
    QString smtpUser;
    QString smtpPassword;
    QString mailFrom;
    // Invitations one user may send in 24 hours.
    int inviteDailyLimit = 50;
    // The sign-in site's /mailbox page lists the mail folder, codes and all: for local
    // development only, answered to loopback peers asking for a loopback host, and a gateway
    // with it on does not start on any other address.
    bool devMailbox = false;
    // Access tokens are checked against their session on use; their lifetime is still bounded
    // so that a copied token is worth little (60 to 3600 seconds).
    int accessTokenSeconds = 3600;
    // Bodies are only large where data is written: writes of the table API, apply_mutations
    // above all. A batch of mutations carries each change twice (with its inverse) and task
    // notes may be long; a refused batch would stay in the outbox for good, so that limit is
    // generous.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    // Every other body: the sign-in site's forms and the auth endpoints carry a few short
    // fields.
    qint64 maxSmallBodyBytes = 16 * 1024;
    // Open connections (realtime sockets included) in all and from one client address, and
    // realtime sockets of one user with a joined channel.
    int maxConnections = 512;
    int maxConnectionsPerAddress = 128;
    int maxRealtimeSocketsPerUser = 16;
};

// What every handler needs: configuration, the database, token signing and the clock.
struct GatewayContext {
    GatewayConfig config;
    PgPool& db;
    Jwt jwt;
    std::function<qint64()> nowMs; // injectable for tests
};

} // namespace kelu::backend
