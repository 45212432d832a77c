/*
 * Plays the backend in memory. send() records the request, replyFor() picks an answer, and the
 * answer's mode decides how long the coroutine waits and whether the result carries a status or
 * only an error text. The queued and the standing replies share the key built by keyOf(), so a
 * reply is found under exactly the method and path it was registered with.
 */
#include "sync/wire/BackendFake.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>

namespace kelu::sync
{

CannedReply CannedReply::json(int status, const QJsonValue& body)
{
    CannedReply reply;
    reply.status = status;
    if (body.isObject())
        reply.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        reply.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (status >= 200 && status <= 299) {
        // QJsonDocument takes only an object or an array at the top, so a bare value is wrapped in
        // an array and the brackets are cut off again: 5 becomes [5], then 5.
        const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
        reply.body = wrapped.mid(1, wrapped.size() - 2);
    } else {
        // A failure with a text: the backend's {"error": text}.
        reply.body =
            QJsonDocument(QJsonObject{{QStringLiteral("error"), body}}).toJson(QJsonDocument::Compact);
    }
    return reply;
}

CannedReply CannedReply::text(int status, const QByteArray& body)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

CannedReply CannedReply::networkError()
{
    CannedReply reply;
    reply.mode = Mode::NetworkError;
    reply.status = 0;
    return reply;
}

CannedReply CannedReply::hang()
{
    CannedReply reply;
    reply.mode = Mode::Hang;
    reply.status = 0;
    return reply;
}

QString FakeTransport::keyOf(const QByteArray& method, const QString& path)
{
    // The method's case does not matter, the path's does: "get" and "GET" with /x both give "GET
    // /x".
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

void FakeTransport::on(const QByteArray& method, const QString& path, CannedReply reply)
{
    m_standing.insert(keyOf(method, path), std::move(reply));
}

void FakeTransport::enqueue(const QByteArray& method, const QString& path, CannedReply reply)
{
    m_queued[keyOf(method, path)].append(std::move(reply));
}

CannedReply FakeTransport::replyFor(const HttpRequest& request)
{
    if (m_handler) {
        if (std::optional<CannedReply> reply = m_handler(request))
            return *reply;
    }
    const QString key = keyOf(request.method, request.path());
    auto queued = m_queued.find(key);
    // A used-up queue stays in the map as an empty list, hence the second check before
    // takeFirst().
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto standing = m_standing.constFind(key);
    if (standing != m_standing.constEnd())
        return *standing;
    return m_fallback;
}

QCoro::Task<HttpReply> FakeTransport::send(HttpRequest request)
{
    m_requests.append(request);
    const CannedReply canned = replyFor(request);
    // A hang ignores delayMs and lasts the request's own timeout. With a wait of 0 the timer is
    // skipped and nothing suspends here.
    const int waitMs = canned.mode == CannedReply::Mode::Hang ? request.timeoutMs : canned.delayMs;
    if (waitMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(waitMs));
        co_await timer;
    }
    HttpReply reply;
    switch (canned.mode) {
    case CannedReply::Mode::Answer:
        reply.status = canned.status;
        reply.body = canned.body;
        break;
    case CannedReply::Mode::NetworkError:
        reply.errorText = QStringLiteral("Verbindung abgelehnt");
        break;
    case CannedReply::Mode::Hang:
        reply.errorText = QStringLiteral("Zeitüberschreitung");
        break;
    }
    co_return reply;
}

} // namespace kelu::sync
