#pragma once

// A Transport for tests: answers from canned replies, records every request it was handed,
// and can fail with no answer (network error) or hang until the request's timeout.

#include "sync/wire/BackendTransport.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace kelu::sync
{

struct CannedReply {
    enum class Mode {
        Answer,       // status and body after delayMs
        NetworkError, // no answer (status 0) after delayMs
        Hang,         // no answer until the request's timeoutMs has passed, then status 0
    };
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
    int delayMs = 0;

    static CannedReply json(int status, const QJsonValue& body);
    static CannedReply text(int status, const QByteArray& body);
    static CannedReply networkError();
    static CannedReply hang();
};

class FakeTransport final : public Transport
{
public:
    // Standing reply for every request with this method and path (path without query).
    void on(const QByteArray& method, const QString& path, CannedReply reply);
    // One-shot replies for this method and path, used in order before the standing one.
    void enqueue(const QByteArray& method, const QString& path, CannedReply reply);
    // Asked first for every request; answering nothing falls back to the tables above.
    using Handler = std::function<std::optional<CannedReply>(const HttpRequest&)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Unmatched requests get 404 {"error":"not_found"} unless changed here.
    void setFallback(CannedReply reply) { m_fallback = std::move(reply); }

    const QList<HttpRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    QCoro::Task<HttpReply> send(HttpRequest request) override;

private:
    static QString keyOf(const QByteArray& method, const QString& path);
    CannedReply replyFor(const HttpRequest& request);

    QMap<QString, CannedReply> m_standing;
    QMap<QString, QList<CannedReply>> m_queued;
    Handler m_handler;
    CannedReply m_fallback = CannedReply::json(404, QJsonValue(QStringLiteral("not_found")));
    QList<HttpRequest> m_requests;
};

} // namespace kelu::sync
