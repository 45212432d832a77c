#pragma once

#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "sync/wire/Backend.h"
#include "sync/wire/BackendFake.h"
#include "sync/domain/Mutation.h"
#include "core/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace kelu::test
{

using namespace Qt::StringLiterals;

inline const QString kApplyPath = u"/rest/v1/rpc/apply_mutations"_s;
inline const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
constexpr qint64 kNow = 1'700'000'000'000;

// The client ids of the batch a request carried, in order.
inline QStringList batchIds(const sync::HttpRequest& request)
{
    QStringList ids;
    const QJsonArray batch = QJsonDocument::fromJson(request.body).object().value(u"batch").toArray();
    for (const QJsonValue& m : batch)
        ids.append(m[u"client_id"].toString());
    return ids;
}

// A reply deciding every mutation of the request: "applied" unless `statuses` says otherwise;
// a status of "" leaves that mutation out of the reply. `codes` adds a code to a result.
inline sync::CannedReply decide(const sync::HttpRequest& request, const QMap<QString, QString>& statuses = {},
                                const QMap<QString, QString>& codes = {})
{
    QJsonArray results;
    for (const QString& id : batchIds(request)) {
        const QString status = statuses.value(id, u"applied"_s);
        if (status.isEmpty())
            continue;
        QJsonObject result{{u"client_id"_s, id}, {u"status"_s, status}};
        if (codes.contains(id))
            result.insert(u"code"_s, codes.value(id));
        results.append(result);
    }
    return sync::CannedReply::json(200, results);
}

// A backend that answers apply_mutations through a replaceable handler and keeps the batches
// it was sent; the access token is whatever `token` holds at the time of each request.
struct FakeBackend {
    FakeBackend()
    {
        client.setAccessTokenSource([this] { return token; });
        transport.setHandler([this](const sync::HttpRequest& request) -> std::optional<sync::CannedReply> {
            if (request.path() != kApplyPath)
                return std::nullopt;
            batches.append(batchIds(request));
            return answer ? answer(request) : decide(request);
        });
    }

    sync::FakeTransport transport;
    sync::BackendClient client{transport, {u"http://backend.test"_s, u"pk"_s, 30000}};
    QString token = u"token-1"_s;
    std::function<sync::CannedReply(const sync::HttpRequest&)> answer;
    QList<QStringList> batches;
};

} // namespace kelu::test
