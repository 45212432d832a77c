// NetworkTransport against a local HTTP server made of a QTcpServer: the reply's status and
// body, a refused connection and a silent server (both status 0).

#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace kelu::sync;
using kelu::test::await;

namespace
{

// Answers every request with `reply` (raw HTTP) once the headers and body have arrived;
// keeps what it received. An empty reply means: never answer.
class TinyServer
{
public:
    explicit TinyServer(QByteArray reply) : m_reply(std::move(reply))
    {
        // No port is given, so the system picks a free one; baseUrl() is meaningful only after
        // this call.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may hand over a request in pieces, so the bytes pile up and the whole
                    // buffer is looked at again each time. It is not cleared between connections,
                    // so one server is good for one request.
                    received += socket->readAll();
                    const qsizetype end = received.indexOf("\r\n\r\n");
                    if (end < 0 || m_reply.isEmpty())
                        return;
                    // Header names are case-insensitive, so a lower-cased copy is searched while
                    // `received` keeps its case for the tests.
                    const QByteArray headers = received.left(end).toLower();
                    const qsizetype at = headers.indexOf("content-length:");
                    // The 15 skips the text "content-length:" itself. A request without that
                    // header counts as having no body and is answered as soon as its headers end.
                    const qsizetype length =
                        at < 0 ? 0 : headers.mid(at + 15).split('\r').first().trimmed().toLongLong();
                    // The 4 is the blank line that ends the headers. The body {"p_code":"X"} has
                    // 14 bytes, so the reply waits until 14 bytes follow that line.
                    if (received.size() - end - 4 < length)
                        return;
                    socket->write(m_reply);
                    // Closing this way still sends what write() has queued.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray received;

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

} // namespace

TEST(NetworkTransport, StatusBodyAndHeaders)
{
    TinyServer server("HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: 16\r\n"
                      "Connection: close\r\n\r\n{\"error\":\"dup\"}\n");
    NetworkTransport transport;
    BackendClient client(transport, BackendConfig{server.baseUrl(), QStringLiteral("pk"), 5000});
    client.setAccessToken(QStringLiteral("tok"));
    const auto result = await(client.rpc("team_join", {{"code", "X"}}, schema::any(), ErrorKind::Game));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, 409);
    EXPECT_EQ(result.error().code, "dup");
    const QByteArray sent = server.received.toLower();
    EXPECT_TRUE(sent.startsWith("post /rest/v1/rpc/team_join http/1.1")) << sent.constData();
    EXPECT_TRUE(sent.contains("apikey: pk\r\n"));
    EXPECT_TRUE(sent.contains("authorization: bearer tok\r\n"));
    EXPECT_TRUE(sent.contains("content-type: application/json\r\n"));
    // Compared with the untouched bytes, because the value X must keep its case. The argument
    // `code` goes out with the prefix p_.
    EXPECT_TRUE(server.received.endsWith("{\"p_code\":\"X\"}"));
}

TEST(NetworkTransport, SuccessReply)
{
    TinyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                      "Connection: close\r\n\r\n[{\"a\":1}]\r\n");
    NetworkTransport transport;
    BackendClient client(transport, BackendConfig{server.baseUrl(), QStringLiteral("pk"), 5000});
    const auto result = await(client.select("t", Query().select("a"), schema::array(), ErrorKind::Read));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().size(), 1);
    EXPECT_TRUE(server.received.startsWith("GET /rest/v1/t?select=a HTTP/1.1"));
}

TEST(NetworkTransport, NoAnswerIsStatusZero)
{
    // The probe borrows a free port and gives it back when its scope ends, so nothing listens
    // there when the client connects.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    NetworkTransport transport;
    BackendClient refused(transport,
                          BackendConfig{QStringLiteral("http://127.0.0.1:%1").arg(closedPort), "pk", 5000});
    const auto a = await(refused.rpc("x", {}, schema::any(), ErrorKind::Sync));
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().status, 0);

    // Braces are needed: with round brackets this line would declare a function.
    TinyServer silent{QByteArray()};
    // The server keeps the connection open, so the client itself has to give up; hence 300 here
    // instead of 5000.
    BackendClient slow(transport, BackendConfig{silent.baseUrl(), "pk", 300});
    const auto b = await(slow.rpc("x", {}, schema::any(), ErrorKind::Sync));
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error().status, 0);
}
