#include "http/HttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>
#include <limits>
#include <sys/socket.h>
#include <utility>

Q_LOGGING_CATEGORY(lcHttp, "kelu.backend.http", QtInfoMsg)

namespace kelu::backend
{

namespace
{

// Requests read ahead on one connection before its earlier answers have gone out; beyond
// this the socket is no longer read until answers leave the queue.
constexpr std::size_t kMaxQueuedRequests = 32;
// After the last answer, what the client still sends is read and dropped for this long, so
// that closing does not reset the connection before the client has read the answer.
constexpr int kLingerMs = 2000;
// What Qt reads ahead from the kernel beyond one whole head (which must fit, so that an
// upgrade can be recognised before anything is taken): bodies arrive in steps this large,
// and a connection whose reading is paused holds no more than this.
constexpr qint64 kReadAheadBytes = 64 * 1024;

bool listHasToken(const QByteArray& commaList, const QByteArray& token)
{
    for (const QByteArray& part : commaList.split(',')) {
        if (part.trimmed().toLower() == token)
            return true;
    }
    return false;
}

bool isWebSocketUpgrade(const HttpRequest& request)
{
    return listHasToken(request.header("upgrade"), "websocket") &&
           listHasToken(request.header("connection"), "upgrade");
}

QByteArray serialize(const HttpResponse& response, bool keepAlive, bool headOnly)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        const QByteArray lower = name.toLower();
        // Framing is the server's business; a handler cannot get it wrong.
        if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding")
            continue;
        out += name + ": " + value + "\r\n";
    }
    const bool bodyAllowed = response.status >= 200 && response.status != 204 && response.status != 304;
    if (bodyAllowed)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (bodyAllowed && !headOnly)
        out += response.body;
    return out;
}

HttpResponse errorResponse(int status)
{
    return HttpResponse::text(status, reasonPhrase(status) + '\n');
}

// A dual-stack listener sees IPv4 clients as ::ffff:a.b.c.d; they count as a.b.c.d.
QHostAddress clientAddress(const QHostAddress& peer)
{
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : peer;
}

// The connections open now, in all and by client address. Each socket gives its place back
// when it disconnects or is deleted, which for a WebSocket handed on may be after the server
// is gone: hence shared.
struct ConnectionCounts {
    int total = 0;
    QHash<QHostAddress, int> byAddress;
};

// What the connections share with their server.
struct ServerCore {
    QObject* q = nullptr;
    HttpHandler handler;
    HttpLimits limits;
    HttpBodyLimit bodyLimit;
    QTcpServer tcp;
    QWebSocketServer webSockets{QStringLiteral("kelu-backend"), QWebSocketServer::NonSecureMode};
    QString webSocketPrefix;
    WebSocketHandler webSocketHandler;
    // Sockets given to the WebSocket server whose handshake has not finished yet.
    QList<QPointer<QTcpSocket>> upgrading;
    std::shared_ptr<ConnectionCounts> counts = std::make_shared<ConnectionCounts>();
    bool capReported = false; // a refusal was logged since the last accepted connection

    void accept(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const QHostAddress& address);
    void handOver(QTcpSocket* socket);
    void adoptUpgraded();
};

// One client connection: reads requests, starts a coroutine for each, and writes the answers
// in request order as they become ready. Reading pauses while too many requests wait for
// their handlers or too much of the answers waits for the client. Whatever the connection
// waits for has a deadline of its own: the client's next request (idle), the rest of a head,
// the rest of a body, or the client taking its answers.
class HttpConnection : public QObject
{
public:
    HttpConnection(ServerCore& server, QTcpSocket* socket);

private:
    struct Exchange {
        QByteArray method;
        QString path;
        bool keepAlive = false;
        QElapsedTimer clock;
        std::optional<HttpResponse> response;
    };
    enum class Wait {
        Nothing, // handlers are at work: the client waits for us
        Idle,    // between requests
        Head,    // the rest of a request's head
        Body,    // the rest of a request's body
        Reader,  // the client to take the answers waiting for it
    };

    void readAvailable();
    bool tryWebSocketHandOver();
    void parse();
    void start(std::shared_ptr<Exchange> exchange, HttpRequest request);
    static QCoro::Task<> serve(QPointer<HttpConnection> self, HttpHandler* handler,
                               std::shared_ptr<Exchange> exchange, HttpRequest request);
    void refuseRequest(int status);
    void flush();
    void finish();
    void onBytesWritten();
    bool readingPaused() const;
    void resumeLater();
    Wait currentWait() const;
    void updateDeadline();
    void onDeadline();

    ServerCore& m_server;
    QTcpSocket* m_socket;
    HttpRequestParser m_parser;
    HttpHeadFinder m_peekFinder; // over the socket's unread bytes while a first head arrives
    std::deque<std::shared_ptr<Exchange>> m_queue;
    QTimer m_deadline;
    Wait m_waiting = Wait::Nothing; // what m_deadline runs for
    QTimer m_linger;
    bool m_paused = false; // reading stopped for the queue or the unsent answers
    bool m_resumeScheduled = false;
    bool m_readingStopped = false; // a request asked to close, or could not be read
    bool m_finishing = false;      // the last answer is out; draining until the client goes
};

HttpConnection::HttpConnection(ServerCore& server, QTcpSocket* socket)
    : QObject(server.q), m_server(server), m_socket(socket), m_parser(server.limits, server.bodyLimit)
{
    socket->setParent(this);
    // Bounds what Qt reads ahead from the kernel, so a client sending faster than its
    // requests are served is slowed by TCP instead of filling memory.
    socket->setReadBufferSize(server.limits.maxHeaderBytes + kReadAheadBytes);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::onDeadline);
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] { m_socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    updateDeadline();
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::readAvailable);
}

void HttpConnection::readAvailable()
{
    if (!m_socket)
        return;
    if (m_finishing || m_readingStopped) {
        m_socket->readAll(); // nothing more is answered on this connection
        return;
    }
    if (readingPaused()) {
        m_paused = true; // resumed by flush() or onBytesWritten()
    } else if (!tryWebSocketHandOver()) {
        m_parser.append(m_socket->readAll());
        m_peekFinder.reset();
        parse();
    }
    if (m_socket)
        updateDeadline();
}

bool HttpConnection::tryWebSocketHandOver()
{
    if (!m_server.webSocketHandler || !m_parser.atRequestBoundary() || !m_queue.empty())
        return false;
    const QByteArray head = m_socket->peek(m_server.limits.maxHeaderBytes + 1);
    const HttpRequestParser::Peek peek = HttpRequestParser::peekHead(head, m_server.limits, m_peekFinder);
    if (!peek.complete) {
        // Wait for the rest of the head unless it is already over the limit, in which case
        // the parser answers 431.
        return head.size() <= m_server.limits.maxHeaderBytes;
    }
    if (!peek.request || !isWebSocketUpgrade(*peek.request) ||
        !peek.request->path.startsWith(m_server.webSocketPrefix))
        return false;
    qCDebug(lcHttp).noquote() << peek.request->method << peek.request->path << "upgrade";
    m_socket->disconnect(this);
    m_deadline.stop();
    m_server.handOver(m_socket);
    m_socket = nullptr;
    deleteLater();
    return true;
}

void HttpConnection::parse()
{
    while (m_socket && !m_readingStopped && !m_finishing) {
        if (readingPaused()) {
            m_paused = true;
            return;
        }
        HttpParseEvent event = m_parser.next();
        switch (event.kind) {
        case HttpParseEvent::Kind::NeedMore:
            return;
        case HttpParseEvent::Kind::ExpectContinue:
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            break;
        case HttpParseEvent::Kind::Error:
            refuseRequest(event.status);
            return;
        case HttpParseEvent::Kind::Request: {
            auto exchange = std::make_shared<Exchange>();
            exchange->clock.start();
            exchange->method = event.request.method;
            exchange->path = event.request.path;
            exchange->keepAlive = event.keepAlive;
            if (!event.keepAlive)
                m_readingStopped = true;
            event.request.peer = m_socket->peerAddress();
            m_queue.push_back(exchange);
            // The next request's deadlines start afresh.
            m_waiting = Wait::Nothing;
            m_deadline.stop();
            start(exchange, std::move(event.request));
            break;
        }
        }
    }
}

void HttpConnection::start(std::shared_ptr<Exchange> exchange, HttpRequest request)
{
    if (isWebSocketUpgrade(request)) {
        // Upgrades are only taken at the start of a connection, on the registered path.
        exchange->response = errorResponse(404);
        flush();
        return;
    }
    serve(QPointer<HttpConnection>(this), &m_server.handler, std::move(exchange), std::move(request));
}

QCoro::Task<> HttpConnection::serve(QPointer<HttpConnection> self, HttpHandler* handler,
                                    std::shared_ptr<Exchange> exchange, HttpRequest request)
{
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> task = (*handler)(std::move(request));
        response = co_await task;
    } catch (const std::exception& error) {
        qCWarning(lcHttp).noquote() << exchange->method << exchange->path
                                    << "handler failed:" << error.what();
        response = errorResponse(500);
    } catch (...) {
        qCWarning(lcHttp).noquote() << exchange->method << exchange->path << "handler failed";
        response = errorResponse(500);
    }
    exchange->response = std::move(response);
    if (self)
        self->flush();
}

// Answers `status` once the answers still due have gone out, then closes: nothing more is
// read from this client.
void HttpConnection::refuseRequest(int status)
{
    m_readingStopped = true;
    auto exchange = std::make_shared<Exchange>();
    exchange->clock.start();
    exchange->response = errorResponse(status);
    m_queue.push_back(exchange);
    flush();
}

void HttpConnection::flush()
{
    if (!m_socket || m_finishing)
        return;
    while (!m_queue.empty() && m_queue.front()->response) {
        std::shared_ptr<Exchange> exchange = m_queue.front();
        m_queue.pop_front();
        const bool keepAlive = exchange->keepAlive;
        m_socket->write(serialize(*exchange->response, keepAlive, exchange->method == "HEAD"));
        qCDebug(lcHttp).noquote() << (exchange->method.isEmpty() ? QByteArray("-") : exchange->method)
                                  << (exchange->path.isEmpty() ? QStringLiteral("-") : exchange->path)
                                  << exchange->response->status << exchange->clock.elapsed() << "ms";
        if (!keepAlive) {
            finish();
            return;
        }
    }
    resumeLater();
    updateDeadline();
}

void HttpConnection::finish()
{
    m_finishing = true;
    m_queue.clear();
    m_deadline.stop();
    m_waiting = Wait::Nothing;
    // Half-close: the client sees the end of the answer, while what it is still sending
    // (say the rest of a refused body) is read and dropped instead of causing a reset.
    if (m_socket->bytesToWrite() == 0)
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_socket->readAll();
    m_linger.start();
}

void HttpConnection::onBytesWritten()
{
    if (m_finishing) {
        if (m_socket->bytesToWrite() == 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        return;
    }
    if (m_waiting == Wait::Reader)
        m_deadline.start(); // the client is taking its answers
    resumeLater();
    updateDeadline();
}

bool HttpConnection::readingPaused() const
{
    return m_queue.size() >= kMaxQueuedRequests || m_socket->bytesToWrite() > m_server.limits.maxUnsentBytes;
}

void HttpConnection::resumeLater()
{
    if (!m_paused || m_resumeScheduled || readingPaused())
        return;
    m_resumeScheduled = true;
    // From the event loop, not from inside flush(): a handler that answers at once would
    // otherwise recurse into the next request.
    QTimer::singleShot(0, this, [this] {
        m_resumeScheduled = false;
        if (!m_socket || readingPaused())
            return;
        m_paused = false;
        parse(); // requests already buffered come first
        if (m_socket && m_socket->bytesAvailable() > 0)
            readAvailable();
        else if (m_socket)
            updateDeadline();
    });
}

HttpConnection::Wait HttpConnection::currentWait() const
{
    if (m_socket->bytesToWrite() > m_server.limits.maxUnsentBytes)
        return Wait::Reader;
    if (m_readingStopped || m_queue.size() >= kMaxQueuedRequests)
        return Wait::Nothing;
    switch (m_parser.stage()) {
    case HttpRequestParser::Stage::Head:
        return Wait::Head;
    case HttpRequestParser::Stage::Body:
        return Wait::Body;
    case HttpRequestParser::Stage::Between:
        break;
    }
    if (m_socket->bytesAvailable() > 0)
        return Wait::Head; // a head not yet taken off the socket, say an upgrade's
    return m_queue.empty() ? Wait::Idle : Wait::Nothing;
}

// Starts the deadline of what the connection now waits for. One that is already running for
// the same thing keeps its start: more bytes of a head do not extend the head's deadline.
void HttpConnection::updateDeadline()
{
    const Wait wait = currentWait();
    if (wait == m_waiting)
        return;
    m_waiting = wait;
    const HttpLimits& limits = m_server.limits;
    qint64 ms = 0;
    switch (wait) {
    case Wait::Nothing:
        m_deadline.stop();
        return;
    case Wait::Idle:
    case Wait::Reader:
        ms = limits.idleTimeoutMs;
        break;
    case Wait::Head:
        ms = limits.headTimeoutMs;
        break;
    case Wait::Body:
        ms = limits.bodyTimeoutMs;
        if (limits.minBodyBytesPerSecond > 0)
            ms += m_parser.bodyLength() * 1000 / limits.minBodyBytesPerSecond;
        break;
    }
    m_deadline.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void HttpConnection::onDeadline()
{
    const Wait expired = std::exchange(m_waiting, Wait::Nothing);
    if (expired == Wait::Head || expired == Wait::Body) {
        qCDebug(lcHttp).noquote() << "request from" << m_socket->peerAddress().toString()
                                  << "not complete in time";
        refuseRequest(408);
        return;
    }
    m_socket->abort(); // silent between requests, or not reading its answers
}

void ServerCore::accept(QTcpSocket* socket)
{
    const QHostAddress address = clientAddress(socket->peerAddress());
    if (counts->total >= limits.maxConnections ||
        counts->byAddress.value(address) >= limits.maxConnectionsPerAddress) {
        refuse(socket, address);
        return;
    }
    capReported = false;
    ++counts->total;
    ++counts->byAddress[address];
    // Counted while the connection lasts, whoever owns the socket by then.
    const auto released = std::make_shared<bool>(false);
    const auto release = [counts = counts, address, released] {
        if (std::exchange(*released, true))
            return;
        --counts->total;
        if (--counts->byAddress[address] <= 0)
            counts->byAddress.remove(address);
    };
    QObject::connect(socket, &QAbstractSocket::disconnected, release);
    QObject::connect(socket, &QObject::destroyed, release);
    new HttpConnection(*this, socket);
}

void ServerCore::refuse(QTcpSocket* socket, const QHostAddress& address)
{
    if (!std::exchange(capReported, true)) {
        qCWarning(lcHttp).noquote() << "refusing connections: at most" << limits.maxConnections
                                    << "in all and" << limits.maxConnectionsPerAddress
                                    << "per address; first from" << address.toString();
    }
    socket->setParent(q);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(serialize(errorResponse(503), false, false));
    socket->disconnectFromHost(); // once the answer is out
}

void ServerCore::handOver(QTcpSocket* socket)
{
    socket->setParent(q);
    upgrading.append(socket);
    // A failed handshake leaves the socket closed and ours to delete.
    QObject::connect(socket, &QTcpSocket::disconnected, q, [this, socket] {
        if (upgrading.removeAll(socket) > 0)
            socket->deleteLater();
    });
    webSockets.handleConnection(socket);
}
void ServerCore::adoptUpgraded()
{
    while (QWebSocket* webSocket = webSockets.nextPendingConnection()) {
        // The WebSocket uses the TCP socket without owning it: tie their lifetimes together.
        for (qsizetype i = 0; i < upgrading.size(); ++i) {
            QTcpSocket* socket = upgrading[i];
            if (socket && socket->peerPort() == webSocket->peerPort() &&
                socket->peerAddress() == webSocket->peerAddress()) {
                upgrading.removeAt(i);
                socket->disconnect(q);
                socket->setParent(webSocket);
                break;
            }
        }
        upgrading.removeAll(nullptr);
        webSocket->setParent(nullptr);
        if (webSocketHandler)
            webSocketHandler(webSocket);
        else
            webSocket->deleteLater();
    }
}

} // namespace

struct HttpServer::Private : ServerCore {
};

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->handler = std::move(handler);
    d->limits = limits;
    connect(&d->tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = d->tcp.nextPendingConnection())
            d->accept(socket);
    });
    connect(&d->webSockets, &QWebSocketServer::newConnection, this, [this] { d->adoptUpgraded(); });
}

HttpServer::~HttpServer()
{
    // Connections (children) go first, while the private part they refer to still exists.
    const QList<QObject*> children = this->children();
    for (QObject* child : children)
        delete child;
}

void HttpServer::setWebSocketHandler(const QString& pathPrefix, WebSocketHandler handler)
{
    d->webSocketPrefix = pathPrefix;
    d->webSocketHandler = std::move(handler);
}

void HttpServer::setBodyLimit(HttpBodyLimit bodyLimit)
{
    d->bodyLimit = std::move(bodyLimit);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return d->tcp.listen(address, port);
}

quint16 HttpServer::port() const
{
    return d->tcp.serverPort();
}

QString HttpServer::errorString() const
{
    return d->tcp.errorString();
}

int HttpServer::connectionCount() const
{
    return d->counts->total;
}

} // namespace kelu::backend
