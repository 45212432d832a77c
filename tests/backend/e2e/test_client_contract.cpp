// The program's own data-layer classes against the real gateway and PostgreSQL: the
// requests the client forms must be the ones the backend answers, and the backend must
// apply the client's mutations with the client's merge rules.
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "core/Clock.h"
#include "sync/domain/Ids.h"
#include "sync/engine/Pull.h"
#include "sync/wire/RealtimeClient.h"
#include "sync/domain/Records.h"
#include "sync/engine/SyncSession.h"
#include "sync/actions/Catalogue.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using sync::BackendClient;
using sync::BackendRequest;
using sync::ErrorKind;

// One signed-in device: its own sync session (row store, clock, outbox) and a backend
// client with the user's access token.
struct Device {
    Device(BackendFixture& backend, const QString& userId, const QString& email)
        : client(transport, {backend.baseUrl(), backend.publishableKey(), 10000}),
          session(sync::SyncSession::Options{userId,
                                             u"e2e0"_s + QString::number(++devices),
                                             &clock,
                                             &sync::standardCatalogue(),
                                             sync::makeIdSource(clock),
                                             {},
                                             {}})
    {
        client.setAccessToken(QString::fromLatin1(backend.accessTokenFor(userId, email)));
    }

    // Sends the whole outbox as one batch, the way the flush does, and answers the results.
    QJsonArray flush()
    {
        QJsonArray batch;
        for (const sync::Mutation& m : session.pending())
            batch.append(m.toJsonObject());
        BackendRequest request;
        request.method = "POST";
        request.path = u"/rest/v1/rpc/apply_mutations"_s;
        request.json = QJsonObject{{u"batch"_s, batch}};
        auto reply = await(client.send(request, sync::schema::array(), ErrorKind::Sync));
        EXPECT_TRUE(reply.ok()) << reply.status() << " " << reply.error().message.toStdString();
        return reply.ok() ? reply.value() : QJsonArray{};
    }

    // One page of the change read of a table after `start`, as the pull forms it.
    QJsonArray changes(sync::Table table, qint64 start)
    {
        auto reply = await(client.select(sync::tableName(table), sync::Pull::changeRead(table, start),
                                         sync::schema::array(), ErrorKind::Sync));
        EXPECT_TRUE(reply.ok()) << reply.status();
        return reply.ok() ? reply.value() : QJsonArray{};
    }

    static inline int devices = 0;
    core::SystemClock clock;
    sync::NetworkTransport transport;
    BackendClient client;
    sync::SyncSession session;
};

QStringList statuses(const QJsonArray& results)
{
    QStringList out;
    for (const QJsonValue& r : results)
        out.append(r[u"status"].toString());
    return out;
}

class ClientContract : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(backend.ok()) << backend.error().toStdString(); }

    BackendFixture backend;
};

TEST_F(ClientContract, MutationsAppliedAndReadBackThroughTheChangeRead)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    Device device(backend, ann, u"ann@example.com"_s);

    const sync::Mutation created =
        device.session.dispatch(u"task.create", QJsonObject{{u"title"_s, u"Angebot schreiben"_s}});
    const QString taskId = created.entityIds.first();
    device.session.dispatch(u"task.update",
                            QJsonObject{{u"id"_s, taskId}, {u"patch"_s, QJsonObject{{u"priority"_s, 2}}}});

    EXPECT_EQ(statuses(device.flush()), (QStringList{u"applied"_s, u"applied"_s}));
    // A second arrival of the same batch (a lost reply) changes nothing.
    EXPECT_EQ(statuses(device.flush()), (QStringList{u"duplicate"_s, u"duplicate"_s}));

    const QJsonArray rows = device.changes(sync::Table::Tasks, 0);
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    EXPECT_EQ(row[u"id"].toString(), taskId);
    EXPECT_EQ(row[u"title"].toString(), u"Angebot schreiben");
    EXPECT_EQ(row[u"priority"].toInt(), 2);
    EXPECT_EQ(row[u"created_by"].toString(), ann);
    EXPECT_FALSE(row[u"created_at"].toString().isEmpty());
    // The stored stamps are the client's own, so both sides merge by the same clock.
    const std::optional<QJsonObject> local = device.session.store().get(u"tasks"_s, taskId);
    ASSERT_TRUE(local);
    EXPECT_EQ(row[u"field_clock"].toObject(), local->value(u"field_clock").toObject());

    // Every change raises server_seq; a read from the last one answers nothing new.
    const qint64 firstSeq = row[u"server_seq"].toInteger();
    device.session.dispatch(
        u"task.update", QJsonObject{{u"id"_s, taskId}, {u"patch"_s, QJsonObject{{u"title"_s, u"Neu"_s}}}});
    device.flush();
    const QJsonArray after = device.changes(sync::Table::Tasks, firstSeq);
    ASSERT_EQ(after.size(), 1);
    EXPECT_GT(after.first()[u"server_seq"].toInteger(), firstSeq);
    EXPECT_TRUE(device.changes(sync::Table::Tasks, after.first()[u"server_seq"].toInteger()).isEmpty());
}

TEST_F(ClientContract, AnotherUserNeitherSeesNorChangesTheRows)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const QString bob = backend.createUser(u"bob@example.com"_s);
    Device annDevice(backend, ann, u"ann@example.com"_s);
    Device bobDevice(backend, bob, u"bob@example.com"_s);

    const sync::Mutation created =
        annDevice.session.dispatch(u"task.create", QJsonObject{{u"title"_s, u"Privat"_s}});
    annDevice.flush();
    const QString taskId = created.entityIds.first();

    for (sync::Table table : sync::kPulledTables)
        EXPECT_TRUE(bobDevice.changes(table, 0).isEmpty()) << sync::tableName(table).toStdString();

    // Bob's device learns the row somehow and tries to change it: the backend refuses the
    // mutation as a whole.
    const QJsonObject stolen = *annDevice.session.store().get(u"tasks"_s, taskId);
    bobDevice.session.store().put(u"tasks"_s, stolen);
    bobDevice.session.dispatch(
        u"task.update",
        QJsonObject{{u"id"_s, taskId}, {u"patch"_s, QJsonObject{{u"title"_s, u"Gehackt"_s}}}});
    const QJsonArray results = bobDevice.flush();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first()[u"status"].toString(), u"rejected");
    EXPECT_EQ(results.first()[u"code"].toString(), u"42501");
    EXPECT_EQ(annDevice.changes(sync::Table::Tasks, 0).first()[u"title"].toString(), u"Privat");
}

TEST_F(ClientContract, RealtimeClientHearsAnotherDevicesChangeAndNotAStrangers)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const QString bob = backend.createUser(u"bob@example.com"_s);
    Device annLaptop(backend, ann, u"ann@example.com"_s);

    auto listener = [&](const QString& userId, const QString& email) {
        auto client =
            std::make_unique<sync::RealtimeClient>(sync::RealtimeClient::Options{backend.baseUrl(),
                                                                                 backend.publishableKey(),
                                                                                 u"sync"_s,
                                                                                 sync::realtimeTables(),
                                                                                 25000,
                                                                                 {1000},
                                                                                 {}});
        client->start(QString::fromLatin1(backend.accessTokenFor(userId, email)));
        return client;
    };
    auto annPhone = listener(ann, u"ann@example.com"_s);
    auto bobPhone = listener(bob, u"bob@example.com"_s);
    ASSERT_TRUE(spinUntil([&] { return annPhone->isJoined() && bobPhone->isJoined(); }, 10000));

    QSignalSpy annHeard(annPhone.get(), &sync::RealtimeClient::changed);
    QSignalSpy bobHeard(bobPhone.get(), &sync::RealtimeClient::changed);
    annLaptop.session.dispatch(u"task.create", QJsonObject{{u"title"_s, u"Vom Laptop"_s}});
    annLaptop.flush();

    EXPECT_TRUE(spinUntil([&] { return annHeard.count() > 0; }, 10000));
    // Give a wrongly delivered event the same time to arrive before concluding it did not.
    QTest::qWait(300);
    EXPECT_EQ(bobHeard.count(), 0);
}

} // namespace
} // namespace kelu::test
