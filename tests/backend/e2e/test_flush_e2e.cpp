// The outbox of the program's data service against the real gateway and PostgreSQL: work
// done without a network is kept, survives a restart and reaches the database in order once
// the backend answers; a change the backend refuses is taken back locally.
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "core/Clock.h"
#include "sync/engine/DataService.h"
#include "sync/domain/Hlc.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

// The local database of one computer, in memory: what one run of the program stores, the
// next one loads.
class MemoryPersistence final : public services::LocalPersistence
{
public:
    // A copy: QCoro moves from what co_return names, and the cache must stay.
    QCoro::Task<std::optional<services::LocalCache>> load() override { co_return std::optional(m_cache); }
    // An upsert by id: a row already stored under the same id is dropped and the new one goes to
    // the end of the array. When a batch names an id twice, the later row stays.
    QCoro::Task<services::WriteError> saveRows(QString table, QJsonArray rows) override
    {
        // operator[] creates an empty array for a table not stored yet, so the first save needs no
        // setup.
        QJsonArray& stored = m_cache.rows[table];
        for (const QJsonValue& row : rows) {
            const QString id = row[u"id"].toString();
            // Must come before the append; without it a second save of a task would leave two rows
            // with one id, and the row counts read from cache() would be too high.
            erase(stored, {id});
            stored.append(row);
        }
        co_return std::nullopt;
    }
    // Ids that are not stored are passed over without an error.
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList ids) override
    {
        erase(m_cache.rows[table], ids);
        co_return std::nullopt;
    }
    // The array replaces the stored outbox as a whole, so mutations missing from it are gone from
    // the store too.
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray mutations) override
    {
        m_cache.outbox = mutations;
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64> cursor) override
    {
        m_cache.cursor = cursor;
        co_return std::nullopt;
    }
    // Rows, outbox and cursor go together with the change of user, so nothing of the previous
    // cache is left under the new id.
    QCoro::Task<services::WriteError> reset(std::optional<QString> userId) override
    {
        m_cache = services::LocalCache{{}, {}, std::nullopt, userId};
        co_return std::nullopt;
    }

    // A view of the live cache, not a snapshot. The tests await the session's settled() before
    // they read what a run has stored.
    const services::LocalCache& cache() const { return m_cache; }

private:
    // Walks from the back because removeAt shifts the later rows down. With ids a, b, b and b to
    // erase, index 2 goes, then 1, and 0 stays; a forward walk would step over the second b.
    static void erase(QJsonArray& rows, const QStringList& ids)
    {
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            if (ids.contains(rows[i][u"id"].toString()))
                rows.removeAt(i);
    }

    services::LocalCache m_cache;
};

// The computer's clock, running `aheadMs` ahead of the real time.
class SkewedClock final : public core::Clock
{
public:
    explicit SkewedClock(qint64 aheadMs) : m_aheadMs(aheadMs) {}
    // The offset is added to the real time at each call, so this clock keeps running and is ahead
    // by a constant amount.
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch() + m_aheadMs; }

private:
    qint64 m_aheadMs;
};

// One run of the program for one user: a data service whose backend client talks HTTP to
// `baseUrl` with the user's access token.
struct Program {
    // The client is built over the transport, and the service holds pointers to the clock and the
    // client. Members are initialised in declaration order and destroyed in reverse, so the
    // service must stay declared after all three.
    Program(const QString& baseUrl, const QString& key, const QString& userId, const QByteArray& token,
            std::shared_ptr<MemoryPersistence> persistence, qint64 clockAheadMs = 0)
        : clock(clockAheadMs), client(transport, {baseUrl, key, 10000}), service({&clock,
                                                             nullptr,
                                                             {},
                                                             {},
                                                             persistence,
                                                             &client,
                                                             [token] { return QString::fromLatin1(token); },
                                                             nullptr,
                                                             [] { return 0.5; }})
    {
        client.setAccessToken(QString::fromLatin1(token));
        // Captures this, and the service points at sibling members, so a Program must stay at its
        // address; run() therefore hands it out on the heap. The counter is hooked up before the
        // session opens.
        service.setReloadRequested([this] { ++reloads; });
        session = service.openSession(userId);
    }

    // For actions the service accepts: the result is dereferenced, so it must hold a mutation.
    sync::Mutation dispatch(QStringView name, const QJsonObject& payload)
    {
        return *service.dispatch(name, payload);
    }

    SkewedClock clock;
    sync::NetworkTransport transport;
    sync::BackendClient client;
    sync::DataService service;
    std::shared_ptr<sync::SyncSession> session;
    int reloads = 0;
};

// A loopback address where nothing listens: connections are refused at once.
QString closedAddress()
{
    // Port 0 lets the system pick a free port. It has to be read before close(), since a server
    // that is not listening reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:"_s + QString::number(port);
}

class FlushE2e : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a backend
    // that did not come up.
    void SetUp() override { ASSERT_TRUE(backend.ok()) << backend.error().toStdString(); }

    // Passing the same persistence to two runs plays a restart of one computer; a new one plays
    // another computer of the user. Stored data is not loaded here: a test that needs it calls
    // restore() itself.
    std::unique_ptr<Program> run(const QString& baseUrl, const QString& userId, const QString& email,
                                 std::shared_ptr<MemoryPersistence> persistence, qint64 clockAheadMs = 0)
    {
        return std::make_unique<Program>(baseUrl, backend.publishableKey(), userId,
                                         backend.accessTokenFor(userId, email), std::move(persistence),
                                         clockAheadMs);
    }

    // The latest stamp of the task's fields, in milliseconds ahead of the database's clock.
    qint64 stampAheadMs(const QString& taskId) const
    {
        // The first 13 characters of a stamp are read as its milliseconds. If the highest is
        // 1700000005000 while the database reads 1700000000000, the answer is 5000; stamps in the
        // past give a negative number. Using the database's clock keeps the skewed one out of the
        // measurement.
        return backend
            .sql(u"select max(left(s, 13)::bigint) - (extract(epoch from now()) * 1000)::bigint "
                 "from tasks, jsonb_each_text(field_clock) f(k, s) where id = '%1'"_s.arg(taskId))
            .toLongLong();
    }

    BackendFixture backend;
};

TEST_F(FlushE2e, WorkDoneOfflineReachesTheDatabaseAfterARestart)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const auto disk = std::make_shared<MemoryPersistence>();

    QString first, second;
    {
        const auto offline = run(closedAddress(), ann, u"ann@example.com"_s, disk);
        first = offline->dispatch(u"task.create", {{u"title"_s, u"Angebot"_s}}).entityIds.first();
        second = offline->dispatch(u"task.create", {{u"title"_s, u"Rechnung"_s}}).entityIds.first();
        offline->dispatch(u"task.update", {{u"id"_s, first}, {u"patch"_s, QJsonObject{{u"priority"_s, 3}}}});
        // Waits until a send has failed, so the count below shows that a failed attempt leaves the
        // mutations in the outbox.
        ASSERT_TRUE(spinUntil([&] { return !offline->service.isOnline(); }));
        EXPECT_EQ(offline->session->pendingCount(), 3);
        // Local writes are asynchronous. They must be finished before the block ends and destroys
        // the program, or the next run might load an incomplete outbox.
        await(offline->session->settled());
    }
    ASSERT_EQ(disk->cache().outbox.size(), 3);
    EXPECT_EQ(backend.sql(u"select count(*) from tasks"_s), u"0");

    const auto online = run(backend.baseUrl(), ann, u"ann@example.com"_s, disk);
    std::optional<services::LocalCache> loaded = await(disk->load());
    // Puts the three stored mutations back into the new session; it has to happen before the
    // flush, which would otherwise have nothing to send.
    online->session->restore(*loaded);
    await(online->session->flush());

    EXPECT_EQ(online->session->pendingCount(), 0);
    EXPECT_TRUE(online->service.isOnline());
    await(online->session->settled());
    EXPECT_TRUE(disk->cache().outbox.isEmpty());
    // Priority 3 on the first task shows that the update arrived after the create it depends on;
    // the untouched task reads 0.
    EXPECT_EQ(
        backend.sql(
            u"select title || ' ' || priority from tasks where created_by = '%1' order by title"_s.arg(ann)),
        u"Angebot 3\nRechnung 0"_s);
    // The rows carry the ids given offline, so the backend did not assign its own.
    EXPECT_EQ(backend.sql(u"select count(*) from tasks where id in ('%1', '%2')"_s.arg(first, second)), u"2");
}

TEST_F(FlushE2e, ACreateOverAnotherUsersRowIsRejectedAndForgotten)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const QString bob = backend.createUser(u"bob@example.com"_s);

    const auto bobs =
        run(backend.baseUrl(), bob, u"bob@example.com"_s, std::make_shared<MemoryPersistence>());
    const QString bobTask =
        bobs->dispatch(u"task.create", {{u"title"_s, u"Bobs Aufgabe"_s}}).entityIds.first();
    // Bob's row has to be in the database first, or Ann's create with the same id would meet no
    // conflict.
    await(bobs->session->flush());
    ASSERT_EQ(bobs->session->pendingCount(), 0);

    const auto disk = std::make_shared<MemoryPersistence>();
    const auto anns = run(backend.baseUrl(), ann, u"ann@example.com"_s, disk);
    // A valid create in the same outbox as the refused one: it must survive locally when the other
    // is taken back.
    const QString own = anns->dispatch(u"task.create", {{u"title"_s, u"Eigene"_s}}).entityIds.first();
    anns->dispatch(u"task.create", {{u"id"_s, bobTask}, {u"title"_s, u"Übernommen"_s}});
    // The create shows in the local store at once, before the backend has judged it, so there is
    // something to take back.
    ASSERT_TRUE(anns->session->store().get(u"tasks"_s, bobTask));
    await(anns->session->flush());

    EXPECT_EQ(anns->session->pendingCount(), 0);
    EXPECT_FALSE(anns->session->store().get(u"tasks"_s, bobTask));
    EXPECT_TRUE(anns->session->store().get(u"tasks"_s, own));
    EXPECT_EQ(anns->reloads, 1);
    EXPECT_EQ(anns->service.cursor(), std::nullopt);
    await(anns->session->settled());
    // The removal must reach the stored copy as well; otherwise the refused row would return with
    // the next load.
    EXPECT_EQ(disk->cache().rows.value(u"tasks"_s).size(), 1);
    EXPECT_EQ(backend.sql(u"select title || ' ' || created_by from tasks where id = '%1'"_s.arg(bobTask)),
              u"Bobs Aufgabe "_s + bob);
}

// 86,400,000 ms; the tests below use two and three of these as clock offsets.
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

TEST_F(FlushE2e, AComputerWhoseClockRunsDaysAheadSyncsWithoutWinningLaterEditsElsewhere)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const auto ahead =
        run(backend.baseUrl(), ann, u"ann@example.com"_s, std::make_shared<MemoryPersistence>(), 2 * kDayMs);
    const QString task = ahead->dispatch(u"task.create", {{u"title"_s, u"Angebot"_s}}).entityIds.first();
    ahead->dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"Angebot v2"_s}}}});
    await(ahead->session->flush());

    // Refused for their stamps, stamped afresh and applied: nothing taken back.
    EXPECT_EQ(ahead->session->pendingCount(), 0);
    // Unlike the refusal of another user's row, which asks for one reload, a refusal for the stamp
    // must not ask for any.
    EXPECT_EQ(ahead->reloads, 0);
    EXPECT_EQ(backend.sql(u"select title from tasks where id = '%1'"_s.arg(task)), u"Angebot v2");
    EXPECT_LE(stampAheadMs(task), sync::kHlcMaxAheadMs);

    // A later edit on a computer with a right clock wins over the earlier one.
    const auto right = run(backend.baseUrl(), ann, u"ann@example.com"_s, std::make_shared<MemoryPersistence>());
    // This run starts with an empty store and loads nothing first, so the edit names the task by
    // its id alone.
    right->dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"Angebot final"_s}}}});
    await(right->session->flush());
    EXPECT_EQ(right->session->pendingCount(), 0);
    EXPECT_EQ(backend.sql(u"select title from tasks where id = '%1'"_s.arg(task)), u"Angebot final");

    // The computer running ahead goes on syncing.
    ahead->dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"priority"_s, 2}}}});
    await(ahead->session->flush());
    EXPECT_EQ(ahead->session->pendingCount(), 0);
    // Fields merge one by one: the late priority is applied while the title from the right clock
    // stays, although this computer last wrote "Angebot v2" itself.
    EXPECT_EQ(backend.sql(u"select title || ' ' || priority from tasks where id = '%1'"_s.arg(task)),
              u"Angebot final 2");
    EXPECT_LE(stampAheadMs(task), sync::kHlcMaxAheadMs);
}

TEST_F(FlushE2e, WorkStampedWhileTheClockRanAheadReachesTheDatabaseInOrderOnceItIsRight)
{
    const QString ann = backend.createUser(u"ann@example.com"_s);
    const auto disk = std::make_shared<MemoryPersistence>();
    QString task;
    {
        // Both mutations are stamped three days, 259,200,000 ms, ahead and stored that way; the
        // next run uses the same persistence with no offset.
        const auto offline = run(closedAddress(), ann, u"ann@example.com"_s, disk, 3 * kDayMs);
        task = offline->dispatch(u"task.create", {{u"title"_s, u"Rechnung"_s}}).entityIds.first();
        offline->dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"Rechnung v2"_s}}}});
        ASSERT_TRUE(spinUntil([&] { return !offline->service.isOnline(); }));
        await(offline->session->settled());
    }
    ASSERT_EQ(disk->cache().outbox.size(), 2);

    const auto online = run(backend.baseUrl(), ann, u"ann@example.com"_s, disk);
    std::optional<services::LocalCache> loaded = await(disk->load());
    online->session->restore(*loaded);
    await(online->session->flush());

    EXPECT_EQ(online->session->pendingCount(), 0);
    EXPECT_EQ(online->reloads, 0);
    // The second title shows that the order of the two mutations was kept when they were sent
    // after the restart.
    EXPECT_EQ(backend.sql(u"select title from tasks where id = '%1'"_s.arg(task)), u"Rechnung v2");
    // At most one minute ahead of the database: the stored stamps can no longer be those made
    // three days ahead.
    EXPECT_LE(stampAheadMs(task), 60 * 1000);
    await(online->session->settled());
    EXPECT_TRUE(disk->cache().outbox.isEmpty());
}

} // namespace
} // namespace kelu::test
