#include "support/LocalBackend.h"

#include "app/ConfigFile.h"
#include "auth/Jwt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace kelu::bench
{

using namespace Qt::StringLiterals;

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Waiting for events instead of polling leaves the processor to the gateway's threads;
    // the tick bounds how long a wait may sleep past a condition that no event announces.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

LocalBackend::LocalBackend(const QString& repository, const QString& defaultClusterDir, int poolSize)
{
    if (qEnvironmentVariableIsEmpty("KELU_PG_DIR"))
        qputenv("KELU_PG_DIR", (repository + u"/build/"_s + defaultClusterDir).toUtf8());
    const QString clusterDir = qEnvironmentVariable("KELU_PG_DIR");
    if (QProcess::execute(repository + u"/backend/scripts/pg"_s, {u"start"_s}) != 0) {
        m_error = u"could not start the PostgreSQL cluster in %1"_s.arg(clusterDir);
        return;
    }
    m_database = std::make_unique<backend::ScratchDatabase>(repository, clusterDir);
    if (!m_database->ok()) {
        m_error = m_database->error();
        return;
    }
    m_config.host = QHostAddress::LocalHost;
    m_config.port = 0;
    m_config.conninfo = m_database->conninfo();
    m_config.poolSize = poolSize;
    m_config.jwtSecret = backend::generateJwtSecret();
    m_config.publishableKey = backend::generatePublishableKey();
    if (!startGateway())
        return;
    // Restarts come back on the port the first start found free.
    m_config.port = m_gateway->port();
    m_baseUrl = m_gateway->listeningUrl();
}

LocalBackend::~LocalBackend()
{
    m_gateway.reset();
    // Sockets and coroutines still winding down finish before the database is dropped.
    spinFor(50);
}

void LocalBackend::stopGateway()
{
    m_gateway.reset();
}

bool LocalBackend::startGateway()
{
    auto gateway = std::make_unique<backend::Gateway>(m_config);
    if (!gateway->start()) {
        m_error = u"gateway: "_s + gateway->errorString();
        return false;
    }
    gateway->context().config.publicUrl = gateway->listeningUrl();
    m_gateway = std::move(gateway);
    return true;
}

QString LocalBackend::createUser(const QString& email)
{
    const backend::ScratchDatabase::Output result =
        m_database->sql(u"insert into auth.users (email) values ('%1') returning id"_s.arg(email));
    if (!result.ok) {
        m_error = result.err;
        return {};
    }
    return result.out.section(u'\n', 0, 0).trimmed();
}

QByteArray LocalBackend::tokenFor(const QString& userId, qint64 lifetimeSeconds) const
{
    // Signed here rather than through the running gateway, so tokens can be made while it is
    // down; the secret is the one every gateway of this backend checks with. The gateway checks
    // the session behind a token, so each token starts one in the database.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const backend::ScratchDatabase::Output session = m_database->sql(
        u"insert into auth.sessions (user_id, created_at) values ('%1'::uuid, now()) returning id"_s.arg(userId));
    const QString sessionId = session.ok ? session.out.section(u'\n', 0, 0).trimmed() : QString();
    return backend::Jwt(m_config.jwtSecret)
        .sign(QJsonObject{{u"sub"_s, userId},
                          {u"session_id"_s, sessionId},
                          {u"role"_s, u"authenticated"_s},
                          {u"aud"_s, u"authenticated"_s},
                          {u"aal"_s, u"aal1"_s},
                          {u"iat"_s, now},
                          {u"exp"_s, now + lifetimeSeconds}});
}

} // namespace kelu::bench
