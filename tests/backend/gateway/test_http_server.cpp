/*
 * Drives the HTTP server over real loopback sockets and checks what reaches the wire: connection
 * reuse, pipelining, limits on size, time and connections, WebSocket upgrades and logging. Most
 * tests write raw bytes through a client that cuts the reply stream back into responses; Qt's own
 * HTTP and WebSocket clients serve where a real peer matters. The fixture's server answers through
 * one coroutine handler, in which a slow and a fast path meet in a shared flag. Tests that need
 * other limits start a server of their own. Waits poll a condition, so a missing answer ends in a
 * failed check rather than a hang.
 */
#include "http/HttpServer.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <utility>

using namespace kelu::backend;
using kelu::test::spinUntil;

namespace
{

// One parsed response. Headers are a list, not a map, so repeated ones survive in the order they
// came. A status line without a number leaves status at 0.
struct RawResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Gives the first match, ignoring case. An absent header gives an empty array, which take()
    // turns into a length of 0.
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
// pipelining, refused heads and connection handling. It may connect from another loopback
// address (every 127.x.y.z is this machine) and with a small receive buffer, so that the
// kernel holds little of what the server sends while the client does not read.
class RawClient
{
public:
    // Uses the socket calls directly because the source address and the receive buffer have to be
    // in place before the connection is made. The port is in host byte order.
    explicit RawClient(quint16 port, const QHostAddress& from = {}, int receiveBufferBytes = 0)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Has to come before connect: the TCP handshake fixes the window scaling, which depends on
        // this size.
        if (receiveBufferBytes > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        // A null address leaves the source to the kernel. The port stays 0 in the bind, so the
        // kernel picks a free one and several clients can share an address.
        if (!from.isNull()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from.toIPv4Address());
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes a loopback handshake without waiting for the server to accept.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
        // From here m_socket owns the descriptor and closes it. Qt takes the socket as already
        // connected, so a test can send at once.
        m_socket.setSocketDescriptor(fd);
    }

    void send(const QByteArray& bytes)
    {
        // The flush hands the kernel what it will take now; anything left over goes out later,
        // when the event loop runs.
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The responses complete so far, waiting up to a few seconds for `count` of them.
    QList<RawResponse> read(int count, int timeoutMs = 5000)
    {
        // The condition does the work: each poll moves new bytes into m_responses before counting
        // them.
        spinUntil(
            [&] {
                take();
                return m_responses.size() >= count;
            },
            timeoutMs);
        take();
        // Empties the list, so the next read counts from zero. The result can hold fewer than
        // `count` after a timeout, or more if extra responses came along. A half-received response
        // stays in m_buffer for the next call.
        return std::exchange(m_responses, {});
    }

    // Everything taken from the kernel so far, read or not.
    qint64 bytesReceived() const { return m_received + m_socket.bytesAvailable(); }

    // Throws away whatever still arrives, past both the parser and m_received, so it belongs after
    // the last read of a connection.
    bool closedByServer()
    {
        return spinUntil([this] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    // Looks at this moment only, without waiting. Even part of a response head counts as something
    // received.
    bool receivedNothing()
    {
        take();
        return m_buffer.isEmpty() && m_responses.isEmpty();
    }

private:
    // Moves the complete responses out of the bytes read so far.
    void take()
    {
        // Reading empties the socket's buffer, so bytesReceived() can add bytesAvailable() to
        // m_received without counting a byte twice.
        const QByteArray bytes = m_socket.readAll();
        m_received += bytes.size();
        m_buffer += bytes;
        // One read may bring several pipelined responses, so this goes on until the buffer holds
        // no complete one.
        for (;;) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            // The blank line is cut off first, so every line after the first is a header.
            // Splitting at the line feed leaves a carriage return on each, which trimmed() removes
            // below.
            const QList<QByteArray> lines = m_buffer.first(headEnd).split('\n');
            RawResponse response;
            // "HTTP/1.1 204 No Content" splits into parts of which the second, 204, is the status.
            response.status = lines[0].split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                response.headers.append({line.first(colon), line.mid(colon + 1).trimmed()});
            }
            // Without a Content-Length this is 0, so a 100 or 204 is complete at its blank line.
            // With the head ending at offset 80 and a length of 4, the buffer must hold 80 + 4 + 4
            // = 88 bytes.
            const qsizetype length = response.header("content-length").toLongLong();
            // The buffer is left untouched here, so the same head is parsed again once more bytes
            // are in.
            if (m_buffer.size() < headEnd + 4 + length)
                return;
            response.body = m_buffer.mid(headEnd + 4, length);
            m_responses.append(response);
            m_buffer.remove(0, headEnd + 4 + length);
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<RawResponse> m_responses;
    // Counts bytes as they leave the socket and never goes down, unlike m_buffer, which shrinks as
    // responses are cut from it.
    qint64 m_received = 0;
};

// Every test gets a fresh fixture, and with it a server on its own port and a released flag that
// starts out false.
class HttpServerTest : public ::testing::Test
{
protected:
    HttpServerTest() : server([this](HttpRequest request) { return handle(std::move(request)); }, limits())
    {
        // Port 0 lets the system choose a free port; url() and the tests ask the server which one
        // it got.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
    }

    // Static because it is called while the members are still being initialised. The body limit is
    // small, so a declared length of 1001 crosses it by a single byte.
    static HttpLimits limits()
    {
        HttpLimits limits;
        limits.maxBodyBytes = 1000;
        return limits;
    }

    // Takes the request by value, which keeps it alive in the coroutine's frame across the waits.
    QCoro::Task<HttpResponse> handle(HttpRequest request)
    {
        // Each co_await gives up control between two looks at the flag, so another request or the
        // test itself can set it.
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
        // This is a coroutine, so the exception is kept in the task and comes out where the task
        // is awaited, not at the call.
        if (request.path == u"/throw")
            throw std::runtime_error("handler failure");
        // Echoes what was parsed, as in "POST /echo body". An empty body leaves the trailing
        // space, hence the expected "GET /echo ".
        co_return HttpResponse::text(200, request.method + ' ' + request.path.toUtf8() + ' ' + request.body);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path);
    }

    // Declared before the server, so it is initialised first and destroyed last: the handler never
    // outlives the flag it reads.
    bool released = false;
    HttpServer server;
};

} // namespace

// HTTP/1.1 keeps a connection by default and HTTP/1.0 closes it; the Connection header turns each
// default round.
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
        // The case's header brings its own line end or is empty, so the last line end always makes
        // the blank line that finishes the head.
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
    // This request finishes last but is answered first: the result of /fast has to be held back
    // until the one for /slow has gone out.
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
    // Has to be checked before the flag is set. It shows that /other was answered while /slow was
    // still waiting, not after it.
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
    // The body is far over the limit, so the client is likely still writing when the refusal
    // comes. Closing a TCP socket with unread input can send a reset, which may cost the client
    // the answer.
    QNetworkReply* reply = network.post(request, QByteArray(200000, 'x'));
    ASSERT_TRUE(spinUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
    delete reply;
}

TEST_F(HttpServerTest, SendsContinueBeforeTheBodyWhenAsked)
{
    RawClient client(server.port());
    // Sends the head alone. The interim 100 has no length, so the parser hands it over as a
    // response of its own.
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
    // Both requests go out in one write, so the second is already behind the failing one. It is
    // answered only if the 500 leaves the connection open.
    client.send("GET /throw HTTP/1.1\r\nHost: a\r\n\r\nGET /after HTTP/1.1\r\nHost: a\r\n\r\n");
    const QList<RawResponse> responses = client.read(2);
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[0].status, 500);
    EXPECT_EQ(responses[1].body, "GET /after ");
}

TEST_F(HttpServerTest, ClosesIdleConnections)
{
    HttpLimits shortIdle;
    // Just this limit changes; the others keep their defaults.
    shortIdle.idleTimeoutMs = 100;
    HttpServer idleServer(
        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::noContent(); }, shortIdle);
    ASSERT_TRUE(idleServer.listen(QHostAddress::LocalHost, 0));
    RawClient client(idleServer.port());
    client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    // Reading the answer first makes sure the connection is idle, with no request under way, when
    // the close is awaited.
    ASSERT_EQ(client.read(1).size(), 1);
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(HttpServerTest, HandsWebSocketUpgradesOnItsPathToTheHandler)
{
    // The handler takes over each socket it is given, so the test keeps them here and deletes them
    // at its end.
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
    // The registered path is /ws and this one lies below it, so the match covers subpaths too. The
    // query must reach the handler's socket unchanged.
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
    // error is both a getter and a signal in QWebSocket, so the overload has to be named. It is
    // connected before open() so that no failure is missed.
    QObject::connect(&stray, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&failed] { failed = true; });
    stray.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/elsewhere").arg(server.port())));
    EXPECT_TRUE(spinUntil([&] { return failed; }));
    EXPECT_EQ(accepted.size(), 1);

    client.close();
    // Lets the closing handshake finish while the server's end still exists; the sockets are
    // deleted only afterwards.
    spinUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; });
    qDeleteAll(accepted);
}

TEST_F(HttpServerTest, CutsOffARequestTricklingInAtItsDeadline)
{
    // Connections idle for 100 ms are closed, but one that gets a byte every 20 ms never is:
    // only a deadline for the whole head, and one for the whole body, ends such a request.
    HttpLimits limits;
    limits.idleTimeoutMs = 100;
    limits.headTimeoutMs = 400;
    limits.bodyTimeoutMs = 400;
    // At 2^40 bytes per second the 100000 declared bytes are worth far less than a millisecond,
    // which leaves the deadline at about 400 ms.
    limits.minBodyBytesPerSecond = qint64(1) << 40; // the body's length adds nothing
    HttpServer strict([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::noContent(); },
                      limits);
    ASSERT_TRUE(strict.listen(QHostAddress::LocalHost, 0));

    // start is sent in one go and leaves a request unfinished; statuses are the answers expected,
    // in order.
    struct Case {
        const char* name;
        QByteArray start;
        QList<int> statuses;
    };
    // Has no blank line yet, so what a case appends decides whether the head ends or goes on.
    const QByteArray get = "GET / HTTP/1.1\r\nHost: a\r\n";
    const Case cases[] = {
        {"head", get + "X-Pad: ", {408}},
        {"body", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n", {408}},
        {"head of the request after an answered one", get + "\r\n" + get + "X-Pad: ", {204, 408}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(strict.port());
        client.send(c.start);
        QTimer drip;
        // The byte lengthens either the X-Pad value or the body and completes neither: 400 ms
        // brings about 20 bytes, against the 100000 declared.
        QObject::connect(&drip, &QTimer::timeout, [&client] { client.send("a"); });
        drip.start(20);
        const QList<RawResponse> responses = client.read(int(c.statuses.size()));
        // Stopped before the close is awaited, so no more bytes are written to a connection that
        // is ending.
        drip.stop();
        QList<int> statuses;
        for (const RawResponse& response : responses)
            statuses.append(response.status);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(client.closedByServer());
    }
}

namespace
{
// The most the kernel buffers for one TCP sender, or nothing where that cannot be read.
std::optional<qint64> maxSendBuffer()
{
    // This file exists on Linux; elsewhere the open fails and the test that needs the value is
    // skipped.
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file holds the minimum, default and maximum, separated by tabs, which simplified() turns
    // into single spaces. From "4096 16384 4194304" the third value, 4194304, is taken. With fewer
    // values the conversion fails and nothing is returned.
    const QList<QByteArray> values = file.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 most = values.value(2).toLongLong(&ok);
    return ok ? std::optional<qint64>(most) : std::nullopt;
}
} // namespace

TEST_F(HttpServerTest, StopsReadingRequestsWhileAClientLeavesItsAnswersUnread)
{
    // Every request is answered at once with 256 KiB. Read as they come, 100 pipelined requests
    // would pile up 25 MiB of answers for a client that has not read any of them yet.
    constexpr qint64 kAnswerBytes = 256 * 1024;
    constexpr int kRequests = 100;
    // Linux doubles the size it is asked for, so the kernel may hold more than this; the sum at
    // the end allows four times as much.
    constexpr int kReceiveBufferBytes = 64 * 1024;
    const std::optional<qint64> sendBuffer = maxSendBuffer();
    if (!sendBuffer)
        GTEST_SKIP() << "the kernel's TCP buffer sizes cannot be read";
    HttpLimits limits;
    // Smaller than one answer, so a single answer that stays unsent is enough to cross the bound.
    limits.maxUnsentBytes = 64 * 1024;

    // The handler reads this pointer, so it is declared before the server and outlives it. It is
    // filled after listen() because the constructor connects at once. The only requests come from
    // this client, so the pointer is set by the time the handler runs.
    std::unique_ptr<RawClient> client;
    qint64 answered = 0;
    qint64 mostUnread = 0; // answered before a request was read, yet not taken by the client
    HttpServer server(
        [&](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // Measured before this request is counted. With 10 answers given, 2621440 bytes are
            // due; if the client has 2000000, then 621440 are unread. Response heads count as
            // received too, which lowers the figure slightly.
            mostUnread = std::max(mostUnread, answered * kAnswerBytes - client->bytesReceived());
            ++answered;
            HttpResponse response = HttpResponse::text(200, QByteArray(kAnswerBytes, 'x'));
            // Carries the request's number back, so the order of the answers can be checked
            // although their bodies are all alike.
            response.setHeader("X-Target", request.target);
            co_return response;
        },
        limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    client = std::make_unique<RawClient>(server.port(), QHostAddress(), kReceiveBufferBytes);
    QByteArray requests;
    for (int i = 0; i < kRequests; ++i)
        requests += "GET /big?n=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
    client->send(requests);

    // The long limit leaves time for 25 MiB to pass through a small receive buffer.
    const QList<RawResponse> responses = client->read(kRequests, 60000);
    ASSERT_EQ(responses.size(), kRequests);
    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(responses[i].header("x-target"), "/big?n=" + QByteArray::number(i));
    // What the kernel holds on both sides, the bound and the one answer that crossed it.
    const qint64 slack = *sendBuffer + 4 * kReceiveBufferBytes + limits.maxUnsentBytes + kAnswerBytes;
    // With a send maximum of 4 MiB the slack is about 4.6 MiB. Reading all requests at once could
    // leave 99 answers unread before the last one, nearly 25 MiB.
    EXPECT_LE(mostUnread, slack);
}

TEST_F(HttpServerTest, CapsConnectionsInAllAndPerClientAddress)
{
    HttpLimits limits;
    limits.maxConnections = 3;
    limits.maxConnectionsPerAddress = 2;
    HttpServer capped([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::noContent(); },
                      limits);
    // The handler keeps no list here: each socket deletes itself once it is disconnected.
    capped.setWebSocketHandler(QStringLiteral("/ws"), [](QWebSocket* socket) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    });
    ASSERT_TRUE(capped.listen(QHostAddress::LocalHost, 0));
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    const QHostAddress third(QStringLiteral("127.0.0.3"));
    // A finished handshake proves nothing, as the kernel does it alone; only the 204 shows that
    // the server took the connection.
    const auto served = [](RawClient& client) {
        client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
        const QList<RawResponse> responses = client.read(1);
        return responses.size() == 1 && responses[0].status == 204;
    };
    // A refused client hears so without having to ask.
    const auto refused = [](RawClient& client) {
        // Sends nothing first, so the 503 has to come from the act of connecting.
        const QList<RawResponse> responses = client.read(1);
        return responses.size() == 1 && responses[0].status == 503 && client.closedByServer();
    };

    // A socket handed on as a WebSocket still counts for its address.
    QWebSocket webSocket;
    webSocket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(capped.port())));
    ASSERT_TRUE(spinUntil([&] { return webSocket.state() == QAbstractSocket::ConnectedState; }));
    RawClient fromFirst(capped.port(), first);
    EXPECT_TRUE(served(fromFirst));
    // Refused for its address alone: only two of the three places in all are in use.
    RawClient overAddress(capped.port(), first);
    EXPECT_TRUE(refused(overAddress));
    RawClient fromSecond(capped.port(), second);
    EXPECT_TRUE(served(fromSecond));
    // This address has no connection yet, but the two from the first and the one from the second
    // fill all three places.
    RawClient overTotal(capped.port(), third);
    EXPECT_TRUE(refused(overTotal));
    EXPECT_EQ(capped.connectionCount(), 3);

    // A connection that ends makes room again.
    webSocket.close();
    // The close takes a few steps to reach the server, so the count is polled. Left are fromFirst
    // and fromSecond.
    ASSERT_TRUE(spinUntil([&] { return capped.connectionCount() == 2; }));
    // Brings the first address back to two and the total to three, both exactly at their limits.
    RawClient again(capped.port(), first);
    EXPECT_TRUE(served(again));
}

namespace
{
// Global because Qt takes the message handler as a plain function pointer, which cannot capture
// anything.
QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Compares the text of the category, not the pointer. Messages of other categories are
    // dropped, so they cannot upset the count of one line.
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
    // The same marker stands in the query and in a header, so one search of the line covers both.
    client.send("GET /echo?access_token=s3cret HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer s3cret\r\n\r\n");
    const int answered = int(client.read(1).size());
    // The handler and the filter rules are global to the process. They are put back before the
    // checks, as a failed ASSERT leaves the test at once.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(answered, 1);
    ASSERT_EQ(g_logLines.size(), 1);
    // The space right after the path shows that the query was cut off.
    EXPECT_TRUE(g_logLines[0].startsWith(QStringLiteral("GET /echo 200 "))) << g_logLines[0].toStdString();
    EXPECT_FALSE(g_logLines[0].contains(QStringLiteral("s3cret")));
}
