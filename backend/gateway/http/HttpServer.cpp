#include "http/HttpServer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcHttp, "kelu.backend.http", QtInfoMsg)

namespace kelu::backend
{

namespace
{

// Requests read ahead on one connection before its earlier answers have gone out; beyond
// this the socket is no longer read, so a client that pipelines without reading cannot
// make the server buffer without end.
constexpr std::size_t kMaxQueuedRequests = 32;
// After the last answer, what the client still sends is read and dropped for this long, so
// that closing does not reset the connection before the client has read the answer.
constexpr int kLingerMs = 2000;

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

// What the connections share with their server.
struct ServerCore {
    QObject* q = nullptr;
    HttpHandler handler;
    HttpLimits limits;
    QTcpServer tcp;
    QWebSocketServer webSockets{QStringLiteral("kelu-backend"), QWebSocketServer::NonSecureMode};
    QString webSocketPrefix;
    WebSocketHandler webSocketHandler;
    // Sockets given to the WebSocket server whose handshake has not finished yet.
    QList<QPointer<QTcpSocket>> upgrading;

    void handOver(QTcpSocket* socket);
    void adoptUpgraded();
};

// One client connection: reads requests, starts a coroutine for each, and writes the answers
// in request order as they become ready.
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

    void readAvailable();
    bool tryWebSocketHandOver();
    void parse();
    void start(std::shared_ptr<Exchange> exchange, HttpRequest request);
    static QCoro::Task<> serve(QPointer<HttpConnection> self, HttpHandler* handler,
                               std::shared_ptr<Exchange> exchange, HttpRequest request);
    void flush();
    void finish();
    void onIdle();

    ServerCore& m_server;
    QTcpSocket* m_socket;
    HttpRequestParser m_parser;
    std::deque<std::shared_ptr<Exchange>> m_queue;
    QTimer m_idle;
    QTimer m_linger;
    bool m_readingStopped = false; // a request asked to close, or could not be read
    bool m_finishing = false;      // the last answer is out; draining until the client goes
};

HttpConnection::HttpConnection(ServerCore& server, QTcpSocket* socket)
    : QObject(server.q), m_server(server), m_socket(socket), m_parser(server.limits)
{
    socket->setParent(this);
    // Bounds what Qt reads ahead from the kernel, so a client sending faster than requests
    // are served is slowed by TCP instead of filling memory.
    socket->setReadBufferSize(server.limits.maxHeaderBytes + server.limits.maxBodyBytes + 1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(server.limits.idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::onIdle);
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] { m_socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_finishing && m_socket->bytesToWrite() == 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    });
    m_idle.start();
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::readAvailable);
}

void HttpConnection::readAvailable()
{
    if (m_finishing || m_readingStopped) {
        m_socket->readAll(); // nothing more is answered on this connection
        return;
    }
    m_idle.start();
    if (m_queue.size() >= kMaxQueuedRequests)
        return; // resumed by flush()
    if (tryWebSocketHandOver())
        return;
    m_parser.append(m_socket->readAll());
    parse();
}

bool HttpConnection::tryWebSocketHandOver()
{
    if (!m_server.webSocketHandler || !m_parser.atRequestBoundary() || !m_queue.empty())
        return false;
    const QByteArray head = m_socket->peek(m_server.limits.maxHeaderBytes + 1);
    const HttpRequestParser::Peek peek = HttpRequestParser::peekHead(head, m_server.limits);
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
    m_idle.stop();
    m_server.handOver(m_socket);
    m_socket = nullptr;
    deleteLater();
    return true;
}

void HttpConnection::parse()
{
    while (!m_readingStopped && m_queue.size() < kMaxQueuedRequests) {
        HttpParseEvent event = m_parser.next();
        switch (event.kind) {
        case HttpParseEvent::Kind::NeedMore:
            return;
        case HttpParseEvent::Kind::ExpectContinue:
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            break;
        case HttpParseEvent::Kind::Error: {
            m_readingStopped = true;
            auto exchange = std::make_shared<Exchange>();
            exchange->clock.start();
            exchange->response = errorResponse(event.status);
            m_queue.push_back(exchange);
            flush();
            return;
        }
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

void HttpConnection::flush()
{
    if (!m_socket)
        return;
    const bool wasFull = m_queue.size() >= kMaxQueuedRequests;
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
    m_idle.start();
    if (wasFull && m_queue.size() < kMaxQueuedRequests)
        QTimer::singleShot(0, this, [this] {
            parse();
            if (m_socket && m_socket->bytesAvailable() > 0)
                readAvailable();
        });
}

void HttpConnection::finish()
{
    m_finishing = true;
    m_queue.clear();
    m_idle.stop();
    // Half-close: the client sees the end of the answer, while what it is still sending
    // (say the rest of a refused body) is read and dropped instead of causing a reset.
    if (m_socket->bytesToWrite() == 0)
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_socket->readAll();
    m_linger.start();
}

void HttpConnection::onIdle()
{
    if (!m_queue.empty()) {
        m_idle.start(); // a handler is still working; the client is waiting, not idle
        return;
    }
    m_socket->abort();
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
            new HttpConnection(*d, socket);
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

} // namespace kelu::backend
