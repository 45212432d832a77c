/*
 * Turns an HttpRequest into a Qt network request, awaits it and condenses the outcome into an
 * HttpReply. Whatever HTTP status arrives counts as an answer, 404 and 500 included; without one
 * the result is status 0 and Qt's error text. A manager passed in stays the caller's and must
 * outlive the transport, while one created here goes with it.
 */
#include "sync/wire/BackendTransport.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace kelu::sync
{

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

NetworkTransport::NetworkTransport(QNetworkAccessManager* manager)
    : m_manager(manager ? manager : new QNetworkAccessManager), m_owned(manager == nullptr)
{
}

NetworkTransport::~NetworkTransport()
{
    if (m_owned)
        m_manager->deleteLater();
}

QCoro::Task<HttpReply> NetworkTransport::send(HttpRequest request)
{
    QNetworkRequest req(request.url);
    for (const auto& [key, value] : request.headers)
        req.setRawHeader(key, value);
    req.setTransferTimeout(request.timeoutMs);

    QNetworkReply* raw = nullptr;
    if (request.method == "GET" && request.body.isEmpty())
        raw = m_manager->get(req);
    else
        raw = m_manager->sendCustomRequest(req, request.method, request.body);
    // Freed through deleteLater() because the coroutine can resume from within the reply's own
    // finished signal, where a direct delete would destroy the object still emitting it.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });

    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get()).waitForFinished();
        co_await std::move(finished);
    }

    HttpReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        out.status = status.toInt();
        out.body = reply->readAll();
    } else {
        out.status = 0;
        out.errorText = reply->errorString();
    }
    co_return out;
}

} // namespace kelu::sync
