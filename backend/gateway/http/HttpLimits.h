#pragma once

#include <QtGlobal>

#include <functional>

namespace kelu::backend
{

struct HttpRequest;

// What one client may take of the server. The defaults suit the local backend; the gateway
// sets the body limits and connection caps from its configuration.
struct HttpLimits {
    // The request line and header fields of one request; more is refused with 431.
    qint64 maxHeaderBytes = 16 * 1024;
    // The largest body any request may announce, refused with 413 before any of it is read.
    // A server's body-limit policy narrows it per request (HttpBodyLimit).
    qint64 maxBodyBytes = 1024 * 1024;

    // Between requests a keep-alive connection may stay silent this long. A client that
    // takes none of its waiting answers for this long is dropped as well.
    int idleTimeoutMs = 30000;
    // A request's head must be complete this long after its first byte, or it is answered
    // with 408: bytes trickling in do not extend it.
    int headTimeoutMs = 20000;
    // A body must be complete this long after its head, plus one second for every
    // minBodyBytesPerSecond it announced (408 otherwise).
    int bodyTimeoutMs = 30000;
    qint64 minBodyBytesPerSecond = 64 * 1024;

    // While more than this of a connection's answers waits to be sent, its further requests
    // are not read: a client that pipelines without reading is held back by TCP instead of
    // making the server buffer answers without end.
    qint64 maxUnsentBytes = 1024 * 1024;

    // Open connections, upgraded WebSockets included, in all and from one client address.
    // A connection beyond either is answered 503 and closed.
    int maxConnections = 512;
    int maxConnectionsPerAddress = 128;
};

// The body limit of one request, decided from its head (method, path, headers). It can only
// narrow HttpLimits::maxBodyBytes.
using HttpBodyLimit = std::function<qint64(const HttpRequest& head)>;

} // namespace kelu::backend
