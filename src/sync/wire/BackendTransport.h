#pragma once

// The seam between the backend client (Backend.h) and the network: a transport sends one
// formed HTTP request and answers the reply, or status 0 when no answer came (network error,
// timeout). NetworkTransport is the real one on QNetworkAccessManager; FakeTransport
// (BackendFake.h) answers from canned replies for tests.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace kelu::sync
{

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One formed request, ready to send.
struct HttpRequest {
    QByteArray method; // GET, POST, PATCH, DELETE …
    QUrl url;          // base URL + path + encoded query
    HttpHeaders headers;
    QByteArray body; // empty when there is none
    int timeoutMs = 30000;

    // The value of a header (case-insensitive name), or a null QByteArray.
    QByteArray header(const QByteArray& name) const;
    // The path of `url` (without query).
    QString path() const { return url.path(); }
    // The encoded query of `url`, e.g. "select=id,name&limit=10".
    QString query() const { return QString::fromLatin1(url.query(QUrl::FullyEncoded).toLatin1()); }
};

// One reply. `status` 0: no answer (network error, timeout); `errorText` then says why.
struct HttpReply {
    int status = 0;
    QByteArray body;
    QString errorText;
};

class Transport
{
public:
    virtual ~Transport() = default;
    virtual QCoro::Task<HttpReply> send(HttpRequest request) = 0;
};

// Sends through a QNetworkAccessManager (its own one when none is given). The request's
// timeoutMs is the transfer timeout: no progress for that long aborts with status 0.
class NetworkTransport final : public Transport
{
public:
    explicit NetworkTransport(QNetworkAccessManager* manager = nullptr);
    ~NetworkTransport() override;
    NetworkTransport(const NetworkTransport&) = delete;
    NetworkTransport& operator=(const NetworkTransport&) = delete;

    QCoro::Task<HttpReply> send(HttpRequest request) override;

private:
    QNetworkAccessManager* m_manager;
    bool m_owned;
};

} // namespace kelu::sync
