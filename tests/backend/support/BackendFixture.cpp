/*
 * Runs a gateway inside the test process over a scratch database, and lets tests prepare users,
 * sessions and invitations and send it HTTP requests. Construction goes from the database to the
 * configuration to the gateway, and an error text left on the way is what ok() reports. Creating
 * users and tokens goes through the running gateway's context, while sql goes straight to the
 * scratch database. Requests spin the event loop while they wait, because client and gateway share
 * the process.
 */
#include "support/BackendFixture.h"

#include "app/ConfigFile.h"
#include "auth/Crypto.h"
#include "auth/Mailer.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace kelu::test
{

namespace
{

// Looks only at the first byte after white space: {"a":1} counts as JSON and a=1 as a form. A bare
// JSON string or number would count as a form too.
bool isJson(const QByteArray& body)
{
    const QByteArray trimmed = body.trimmed();
    return trimmed.startsWith('{') || trimmed.startsWith('[');
}

} // namespace

// ---------------------------------------------------------------------------------------
// TestDatabase

TestDatabase::TestDatabase()
    : m_database(QStringLiteral(KELU_SOURCE_DIR), QStringLiteral(KELU_DEFAULT_PG_DIR))
{
}

QString TestDatabase::sql(const QString& query) const
{
    const backend::ScratchDatabase::Output result = m_database.sql(query);
    // The failure is recorded without ending the test, so the caller still gets whatever output
    // there was.
    if (!result.ok)
        ADD_FAILURE() << "SQL failed: " << query.toStdString() << "\n" << result.err.toStdString();
    return result.out;
}

// ---------------------------------------------------------------------------------------
// HttpReply

QByteArray HttpReply::header(const QByteArray& name) const
{
    // Header names compare without regard to case. The first match wins when a name is repeated,
    // and a missing header gives the same empty answer as an empty one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// BackendFixture

BackendFixture::BackendFixture()
{
    // Without a database no gateway is made and m_gateway stays null, so tests must check ok()
    // before they use gateway().
    if (!m_database.ok()) {
        m_error = m_database.error();
        return;
    }
    m_config.host = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so test processes running side by side do not
    // collide.
    m_config.port = 0;
    m_config.conninfo = m_database.conninfo();
    m_config.poolSize = 4;
    m_config.jwtSecret = backend::generateJwtSecret();
    m_config.publishableKey = backend::generatePublishableKey();
    m_config.mailDir = m_mailDir.path();
    if (!startGateway())
        return;
    // Only now is the port known; a restart takes the same one, so clients find it again.
    m_config.port = m_gateway->port();
    m_url = m_gateway->listeningUrl();
    m_config.publicUrl = m_url;
    // The running gateway was built before its address was known, so its configuration is set here
    // as well; m_config serves later starts.
    m_gateway->context().config.publicUrl = m_url;
}

BackendFixture::~BackendFixture()
{
    m_gateway.reset();
    // Let sockets and coroutines that were still winding down finish before the database goes.
    drainEvents();
}

// Until startGateway succeeds again m_gateway is null, so createUser, accessTokenFor and gateway()
// must not be used. baseUrl still answers, because the address is kept in m_url.
void BackendFixture::stopGateway()
{
    m_gateway.reset();
    drainEvents();
}

bool BackendFixture::startGateway()
{
    // Each start builds a new Gateway from m_config, which is how the secret, the key and, after
    // the first start, the port stay the same.
    m_gateway = std::make_unique<backend::Gateway>(m_config);
    if (!m_gateway->start()) {
        // The text is taken before the reset, which destroys the gateway that holds it.
        m_error = m_gateway->errorString();
        m_gateway.reset();
        return false;
    }
    return true;
}

QString BackendFixture::baseUrl() const
{
    return m_url;
}

QString BackendFixture::publishableKey() const
{
    return m_config.publishableKey;
}

QString BackendFixture::mailDir() const
{
    return m_mailDir.path();
}

QString BackendFixture::invitationToken(const QString& email) const
{
    QString token;
    QDateTime newest;
    static const QRegularExpression link(QStringLiteral("/invite\\?token=([0-9a-f]{64})"));
    for (const backend::MailMessage& message : backend::Mailer(mailDir()).messages()) {
        const QRegularExpressionMatch found = link.match(message.body);
        // Mails to others or without an invitation link are passed over. With >=, the later one in
        // the list wins when two mails bear the same date.
        if (message.to == email && found.hasMatch() && (newest.isNull() || message.date >= newest)) {
            newest = message.date;
            token = found.captured(1);
        }
    }
    return token;
}

QString BackendFixture::createUser(const QString& email)
{
    // The lambda owns a copy of the address, and the statement gets it as parameter $1, so quotes
    // in it need no escaping.
    auto task = m_gateway->context().db.run([email](backend::PgConnection& connection) {
        const backend::PgResult result =
            connection.exec("insert into auth.users (email) values ($1) returning id", {email.toUtf8()});
        return result.text(0, 0);
    });
    // A database error surfaces here as an exception and becomes a test failure with an empty id.
    try {
        return awaitOrThrow(std::move(task));
    } catch (const backend::PgError& error) {
        ADD_FAILURE() << "creating user " << email.toStdString() << " failed: " << error.what();
        return {};
    }
}

QByteArray BackendFixture::accessTokenFor(const QString& userId, const QString& email, const QString& aal)
{
    const qint64 nowMs = m_gateway->context().nowMs();
    // One reading of the gateway's clock serves both the session row and the token. 1700000000123
    // ms gives an iat of 1700000000 and, an hour later, an exp of 1700003600.
    const qint64 now = nowMs / 1000;
    // The gateway checks the session behind every token, so the token gets a real one.
    auto start = m_gateway->context().db.run([userId, aal, nowMs](backend::PgConnection& connection) {
        return connection
            .exec("insert into auth.sessions (user_id, aal, created_at) "
                  "values ($1::uuid, $2, $3::timestamptz) returning id::text",
                  {userId.toUtf8(), aal.toUtf8(),
                   QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8()})
            .text(0, 0);
    });
    QString sessionId;
    try {
        // The row has to be inserted before signing, since the id the database returns goes into
        // the session_id claim.
        sessionId = awaitOrThrow(std::move(start));
    } catch (const backend::PgError& error) {
        ADD_FAILURE() << "starting a session for " << userId.toStdString() << " failed: " << error.what();
    }
    return m_gateway->context().jwt.sign(QJsonObject{
        {QStringLiteral("sub"), userId},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), aal},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("otp")},
                                                       {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + 3600},
    });
}

HttpReply BackendFixture::request(const QByteArray& method, const QString& pathAndQuery,
                                  const QByteArray& body, const QByteArray& bearer, bool withApiKey)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (withApiKey)
        headers.append({QByteArray("apikey"), publishableKey().toUtf8()});
    if (!bearer.isEmpty())
        headers.append({QByteArray("authorization"), "Bearer " + bearer});
    // A request without a body carries no content type at all.
    if (!body.isEmpty())
        headers.append({QByteArray("content-type"), isJson(body)
                                                        ? QByteArray("application/json")
                                                        : QByteArray("application/x-www-form-urlencoded")});
    return send(method, pathAndQuery, body, headers);
}

HttpReply BackendFixture::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                               const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    // A manager per request means that no cookies or open connections carry over between requests.
    // It outlives the reply, which is deleted before this function returns.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl::fromEncoded((baseUrl() + pathAndQuery).toUtf8(), QUrl::TolerantMode));
    // Redirects are what some endpoints answer (to the app's own scheme): tests look at them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The plain get call here takes no body, so a GET that has one goes out as a custom request.
    QNetworkReply* reply = method == "GET" && body.isEmpty()
                               ? network.get(request)
                               : network.sendCustomRequest(request, method, body);
    HttpReply result;
    // Waits up to 30 seconds. On a timeout the test is marked as failed and the result keeps
    // status 0.
    if (!spinUntil([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
        delete reply;
        ADD_FAILURE() << method.toStdString() << " " << pathAndQuery.toStdString() << " got no answer";
        return result;
    }
    // Error statuses such as 404 are handed back like any other. If the connection fails before an
    // HTTP answer arrives, the attribute is unset and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append(std::pair(pair.first, pair.second));
    delete reply;
    return result;
}

} // namespace kelu::test
