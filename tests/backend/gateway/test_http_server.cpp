#include "http/HttpServer.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/TestSupport.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace kelu::backend;
using kelu::test::spinUntil;

namespace
{

struct RawResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A client that writes exactly the bytes a test gives it, to see what the server does with
// pipelining, refused heads and connection handling.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        spinUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The responses complete so far, waiting up to a few seconds for `count` of them.
    QList<RawResponse> read(int count, int timeoutMs = 5000)
    {
        spinUntil(
            [&] {
                m_buffer += m_socket.readAll();
                return parse().size() >= count;
            },
            timeoutMs);
        QList<RawResponse> responses = parse();
        m_buffer.clear();
        return responses;
    }

    bool closedByServer()
    {
        return spinUntil([this] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    bool receivedNothing()
    {
        m_buffer += m_socket.readAll();
        return m_buffer.isEmpty();
    }

private:
    QList<RawResponse> parse() const
    {
        QList<RawResponse> responses;
        qsizetype at = 0;
        for (;;) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", at);
            if (headEnd < 0)
                return responses;
            const QList<QByteArray> lines = m_buffer.mid(at, headEnd - at).split('\n');
            RawResponse response;
            response.status = lines[0].split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                response.headers.append({line.first(colon), line.mid(colon + 1).trimmed()});
            }
            const qsizetype length = response.header("content-length").toLongLong();
            if (m_buffer.size() < headEnd + 4 + length)
                return responses;
            response.body = m_buffer.mid(headEnd + 4, length);
            responses.append(response);
            at = headEnd + 4 + length;
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

class HttpServerTest : public ::testing::Test
{
protected:
    HttpServerTest() : server([this](HttpRequest request) { return handle(std::move(request)); }, limits())
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
    }

    static HttpLimits limits()
    {
        HttpLimits limits;
        limits.maxBodyBytes = 1000;
        return limits;
    }

    QCoro::Task<HttpResponse> handle(HttpRequest request)
    {
        if (request.path == u"/slow") {
            // Waits for the test (or /fast) to release it; the cap makes a fault show as a
            // wrong answer instead of a hang.
            for (int i = 0; i < 500 && !released; ++i)
                co_await kelu::test::delay(10);
            co_return HttpResponse::text(200, released ? "released" : "timed out");
        }
        if (request.path == u"/fast") {
            released = true;
            co_return HttpResponse::text(200, "fast");
        }
        if (request.path == u"/throw")
            throw std::runtime_error("handler failure");
        co_return HttpResponse::text(200, request.method + ' ' + request.path.toUtf8() + ' ' + request.body);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path);
    }

    bool released = false;
    HttpServer server;
};

} // namespace

TEST_F(HttpServerTest, KeepsOrClosesTheConnectionAsTheRequestAsks)
{
    struct Case {
        const char* version;
        const char* connectionHeader;
        bool staysOpen;
    };
    const Case cases[] = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "Connection: close\r\n", false},
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "Connection: keep-alive\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.connectionHeader);
        RawClient client(server.port());
        const QByteArray request = "GET /echo " + QByteArray(c.version) + "\r\nHost: a\r\n" +
                                   QByteArray(c.connectionHeader) + "\r\n";
        client.send(request);
        const QList<RawResponse> first = client.read(1);
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(first[0].status, 200);
        EXPECT_EQ(first[0].body, "GET /echo ");
        if (c.staysOpen) {
            EXPECT_EQ(first[0].header("connection"), "keep-alive");
            client.send(request); // the same connection serves the next request
            EXPECT_EQ(client.read(1).size(), 1);
        } else {
            EXPECT_EQ(first[0].header("connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrderWhileServingThemConcurrently)
{
    RawClient client(server.port());
    // /slow only finishes once /fast has run: served one after the other, it would time out.
    client.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n"
                "GET /fast HTTP/1.1\r\nHost: a\r\n\r\n"
                "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nbody");
    const QList<RawResponse> responses = client.read(3);
    ASSERT_EQ(responses.size(), 3);
    EXPECT_EQ(responses[0].body, "released");
    EXPECT_EQ(responses[1].body, "fast");
    EXPECT_EQ(responses[2].body, "POST /echo body");
}

TEST_F(HttpServerTest, ASlowHandlerDoesNotHoldUpAnotherConnection)
{
    RawClient slowClient(server.port());
    slowClient.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");

    QNetworkAccessManager network;
    QNetworkReply* other = network.get(QNetworkRequest(QUrl(url("/other"))));
    ASSERT_TRUE(spinUntil([other] { return other->isFinished(); }));
    EXPECT_EQ(other->readAll(), "GET /other ");
    delete other;
    EXPECT_TRUE(slowClient.receivedNothing());

    released = true;
    const QList<RawResponse> slow = slowClient.read(1);
    ASSERT_EQ(slow.size(), 1);
    EXPECT_EQ(slow[0].body, "released");
}

TEST_F(HttpServerTest, RefusesATooLargeBodyBeforeReadingIt)
{
    RawClient client(server.port());
    // Only the head is sent: the answer must come without the server waiting for the body.
    client.send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 1001\r\n\r\n");
    const QList<RawResponse> responses = client.read(1);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0].status, 413);
    EXPECT_TRUE(client.closedByServer());

    // A real client that sends the body anyway still reads the refusal, not a reset.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url("/echo"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    QNetworkReply* reply = network.post(request, QByteArray(200000, 'x'));
    ASSERT_TRUE(spinUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
    delete reply;
}

TEST_F(HttpServerTest, SendsContinueBeforeTheBodyWhenAsked)
{
    RawClient client(server.port());
    client.send("PUT /echo HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    const QList<RawResponse> interim = client.read(1);
    ASSERT_EQ(interim.size(), 1);
    EXPECT_EQ(interim[0].status, 100);
    client.send("data");
    const QList<RawResponse> answer = client.read(1);
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer[0].body, "PUT /echo data");
}

TEST_F(HttpServerTest, AFailingHandlerGives500AndTheConnectionGoesOn)
{
    RawClient client(server.port());
    client.send("GET /throw HTTP/1.1\r\nHost: a\r\n\r\nGET /after HTTP/1.1\r\nHost: a\r\n\r\n");
    const QList<RawResponse> responses = client.read(2);
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[0].status, 500);
    EXPECT_EQ(responses[1].body, "GET /after ");
}

TEST_F(HttpServerTest, ClosesIdleConnections)
{
    HttpLimits shortIdle;
    shortIdle.idleTimeoutMs = 100;
    HttpServer idleServer(
        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::noContent(); }, shortIdle);
    ASSERT_TRUE(idleServer.listen(QHostAddress::LocalHost, 0));
    RawClient client(idleServer.port());
    client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_EQ(client.read(1).size(), 1);
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(HttpServerTest, HandsWebSocketUpgradesOnItsPathToTheHandler)
{
    QList<QWebSocket*> accepted;
    server.setWebSocketHandler(QStringLiteral("/ws"), [&accepted](QWebSocket* socket) {
        accepted.append(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [socket](const QString& message) { socket->sendTextMessage("echo:" + message); });
    });

    QWebSocket client;
    QStringList received;
    QObject::connect(&client, &QWebSocket::textMessageReceived,
                     [&received](const QString& m) { received.append(m); });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/v1?apikey=key").arg(server.port())));
    ASSERT_TRUE(spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendTextMessage(QStringLiteral("hi"));
    ASSERT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), QStringLiteral("echo:hi"));
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0]->requestUrl().query(), QStringLiteral("apikey=key"));

    // Upgrades elsewhere are not handed on.
    QWebSocket stray;
    bool failed = false;
    QObject::connect(&stray, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&failed] { failed = true; });
    stray.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/elsewhere").arg(server.port())));
    EXPECT_TRUE(spinUntil([&] { return failed; }));
    EXPECT_EQ(accepted.size(), 1);

    client.close();
    spinUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; });
    qDeleteAll(accepted);
}

namespace
{
QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArrayView(context.category) == "kelu.backend.http")
        g_logLines.append(message);
}
} // namespace

TEST_F(HttpServerTest, LogsOneLinePerRequestWithoutQueryOrHeaders)
{
    g_logLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("kelu.backend.http.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    RawClient client(server.port());
    client.send("GET /echo?access_token=s3cret HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer s3cret\r\n\r\n");
    const int answered = int(client.read(1).size());
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(answered, 1);
    ASSERT_EQ(g_logLines.size(), 1);
    EXPECT_TRUE(g_logLines[0].startsWith(QStringLiteral("GET /echo 200 "))) << g_logLines[0].toStdString();
    EXPECT_FALSE(g_logLines[0].contains(QStringLiteral("s3cret")));
}
