#pragma once

// The network of one device in end-to-end tests: the real one, which can refuse the outbox's
// sends as a lost connection would (reads still pass), and which records the size of every
// batch the server answered.

#include "sync/wire/BackendTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace kelu::test
{

class DeviceNetwork final : public sync::Transport
{
public:
    bool refuseSends = false;
    QList<int> answeredBatches;

    QCoro::Task<sync::HttpReply> send(sync::HttpRequest request) override
    {
        const bool isSend = request.path().endsWith(QStringLiteral("/rpc/apply_mutations"));
        if (isSend && refuseSends)
            co_return sync::HttpReply{0, {}, QStringLiteral("offline")};
        const int size =
            QJsonDocument::fromJson(request.body).object().value(QStringLiteral("batch")).toArray().size();
        QCoro::Task<sync::HttpReply> sent = m_real.send(std::move(request));
        sync::HttpReply reply = co_await std::move(sent);
        if (isSend && reply.status == 200)
            answeredBatches.append(size);
        co_return reply;
    }

private:
    sync::NetworkTransport m_real;
};

} // namespace kelu::test
