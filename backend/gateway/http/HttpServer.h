#pragma once

#include "http/HttpMessage.h"
#include "http/HttpRequestParser.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QWebSocket;

namespace kelu::backend
{

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
// Receives a WebSocket after a successful upgrade; the receiver takes ownership.
using WebSocketHandler = std::function<void(QWebSocket*)>;

// A small HTTP/1.1 server: keep-alive, Content-Length bodies (chunked request bodies are
// refused with 411), every request handled by its own coroutine so a slow handler never
// holds up another connection. Responses on one connection go out in request order.
// HttpLimits bound what one client can hold: deadlines for a request's head and body and for
// a silent or non-reading client, no further reading while answers pile up unsent, and caps
// on connections in all and per client address.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Upgrade requests (GET with "Upgrade: websocket") whose path starts with this prefix are
    // handed to the WebSocket handler; other upgrade requests get 404.
    void setWebSocketHandler(const QString& pathPrefix, WebSocketHandler handler);
    // Each request's body limit, decided from its head; without one every request may send
    // up to HttpLimits::maxBodyBytes. Applies to connections accepted afterwards.
    void setBodyLimit(HttpBodyLimit bodyLimit);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    // Connections open now, WebSockets handed on included.
    int connectionCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
