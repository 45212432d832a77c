/*
 * Drives a sync session against a fake backend and checks how its outbox is sent, retried and
 * emptied. A dispatch puts a mutation in the outbox and tries to send it at once, so tests that
 * need a fuller outbox clear the token first and flush later. The backend's answer callback
 * decides each reply and can call back into the session while a request is out. Time moves only
 * through the manual clock and scheduler, so a retry runs when a test advances to it. The later
 * tests cover stamps that the backend refuses for being too far ahead.
 */
#include "FlushTestSupport.h"

#include "sync/engine/FlushBackoff.h"
#include "sync/engine/SyncSession.h"
#include "sync/actions/Catalogue.h"
#include "sync/domain/Hlc.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using sync::CannedReply;
using sync::HttpRequest;
using sync::Mutation;

// One session over the fake backend, recording what it reports.
class Flush : public ::testing::Test
{
protected:
    // The callbacks read the fixture's members when they are called, so a test can change the
    // token or the random value midway and the next send or retry uses it.
    Flush()
    {
        sync::SyncSession::Options options{
            kUser, u"dev"_s, &clock, &sync::standardCatalogue(), sync::makeIdSource(clock), {}};
        options.backend = &backend.client;
        options.accessToken = [this] { return backend.token; };
        options.scheduler = &scheduler;
        options.random = [this] { return random; };
        options.connectivity = [this](bool online) { connectivity.append(online); };
        // Recorded as the client id, a blank and the code, which is the form the tests compare
        // with.
        options.rejection = [this](const Mutation& m, const QString& code) {
            rejected.append(m.clientId + u' ' + code);
        };
        session = std::make_shared<sync::SyncSession>(std::move(options));
    }
    // The body runs before any member is destroyed, so the session is closed while the clock,
    // scheduler and backend it points to still exist. Tests that close the session themselves
    // close it a second time here.
    ~Flush() override { session->close(); }

    // With a token set, the request goes out and is answered before this returns, which is why
    // several tests check the batches without a flush.
    QString create(const QString& title)
    {
        return session->dispatch(u"task.create", QJsonObject{{u"title"_s, title}}).clientId;
    }
    QStringList pendingIds() const
    {
        QStringList ids;
        for (const Mutation& m : session->pending())
            ids.append(m.clientId);
        return ids;
    }
    // How long the scheduled retry waits from now.
    qint64 retryDelay() const { return scheduler.nextDueMs().value_or(-1) - clock.nowMs(); }

    core::ManualClock clock{kNow};
    core::ManualScheduler scheduler{clock};
    FakeBackend backend;
    // The middle of the jitter range: the first retry then waits exactly 2000 ms.
    double random = 0.5;
    QList<bool> connectivity;
    QStringList rejected;
    std::shared_ptr<sync::SyncSession> session;
};

TEST_F(Flush, LongOutboxGoesOutInBatchesOf200InDispatchOrder)
{
    backend.token.clear(); // collect offline first
    QStringList dispatched;
    for (int i = 0; i < 450; ++i)
        dispatched.append(create(u"T"_s + QString::number(i)));
    ASSERT_TRUE(backend.batches.isEmpty());

    backend.token = u"token-1"_s;
    // One flush sends 200, 200 and the remaining 50, and it also clears the retry left over from
    // the dispatches without a token.
    await(session->flush());

    ASSERT_EQ(backend.batches.size(), 3);
    EXPECT_EQ(backend.batches[0], dispatched.mid(0, 200));
    EXPECT_EQ(backend.batches[1], dispatched.mid(200, 200));
    EXPECT_EQ(backend.batches[2], dispatched.mid(400));
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(Flush, OnlyDecidedMutationsLeaveAndTheRestGoAgainInTheSameFlush)
{
    backend.token.clear();
    const QString a = create(u"A"_s), b = create(u"B"_s), c = create(u"C"_s);
    backend.token = u"token-1"_s;
    // The first reply applies a, reports b as already applied and leaves c out.
    backend.answer = [&](const HttpRequest& request) {
        // The backend adds a batch to its list before it asks for an answer, so the size is 1
        // during the first request. A duplicate counts as decided just like an applied one, so
        // only c is sent again.
        return backend.batches.size() == 1 ? decide(request, {{b, u"duplicate"_s}, {c, QString()}})
                                           : decide(request);
    };
    await(session->flush());

    EXPECT_EQ(backend.batches, (QList<QStringList>{{a, b, c}, {c}}));
    EXPECT_TRUE(session->pendingCount() == 0);
    EXPECT_TRUE(rejected.isEmpty());
}

TEST_F(Flush, DispatchWhileABatchIsOnItsWayGoesInTheNextBatchOnce)
{
    backend.token.clear();
    const QString first = create(u"First"_s);
    backend.token = u"token-1"_s;
    QString late;
    backend.answer = [&](const HttpRequest& request) {
        // late stays empty until create returns. The session must therefore not start a second
        // send from in here, or this branch would be entered again and dispatch once more.
        if (late.isEmpty())
            late = create(u"Late"_s);
        return decide(request);
    };
    await(session->flush());

    EXPECT_EQ(backend.batches, (QList<QStringList>{{first}, {late}}));
    EXPECT_EQ(session->pendingCount(), 0);
}

// A refusal with this code is final: the mutation is reported once and dropped, and b, applied in
// the same reply, is not held up by it.
TEST_F(Flush, ARejectionIsReportedWithItsCodeAndLeavesTheOutbox)
{
    backend.token.clear();
    const QString a = create(u"A"_s), b = create(u"B"_s);
    backend.token = u"token-1"_s;
    backend.answer = [&](const HttpRequest& request) {
        return decide(request, {{a, u"rejected"_s}}, {{a, u"42501"_s}});
    };
    await(session->flush());

    EXPECT_EQ(rejected, QStringList{a + u" 42501"_s});
    EXPECT_EQ(backend.batches, (QList<QStringList>{{a, b}}));
    EXPECT_EQ(session->pendingCount(), 0);
}

TEST_F(Flush, NoAnswerReportsOfflineAndBacksOffExponentially)
{
    backend.answer = [](const HttpRequest&) { return CannedReply::networkError(); };
    struct Case {
        double random;
        qint64 fifth;
        qint64 tenth;
    };
    // The fifth wait is attempt 4, counted from 0: 2000 ms doubled four times is 32000, which the
    // jitter turns into 25600 at the low end and 38400 at the high end. By the tenth wait the base
    // is held at 300000, so the low end is 240000 and the high end is cut to 300000.
    for (const Case& c : {Case{0.0, 25600, 240000}, Case{0.999999, 38400, 300000}}) {
        SCOPED_TRACE(c.random);
        random = c.random;
        backend.batches.clear();
        session->online(); // starts over at attempt 0
        // In the second round the mutation of the first is still waiting, and online() has already
        // sent it, so no other is needed.
        if (session->pendingCount() == 0)
            create(u"Offline"_s);
        QList<qint64> waits;
        for (int failure = 1; failure <= 10; ++failure) {
            ASSERT_EQ(scheduler.pendingCount(), 1u);
            waits.append(retryDelay());
            // Advancing by exactly the delay fires the retry, which fails and schedules the next
            // one within this call.
            scheduler.advance(retryDelay());
        }
        EXPECT_EQ(waits[4], c.fifth);
        EXPECT_EQ(waits[9], c.tenth);
        // Each wait is at least the one before: the back-off never shrinks while offline.
        EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
        // The first send plus ten retries.
        EXPECT_EQ(backend.batches.size(), 11);
        EXPECT_EQ(session->pendingCount(), 1);
        EXPECT_FALSE(connectivity.isEmpty());
        EXPECT_TRUE(
            std::all_of(connectivity.begin(), connectivity.end(), [](bool online) { return !online; }));
    }
}

TEST(Backoff, DelayDoublesFromTwoSecondsWithinJitterUpToFiveMinutes)
{
    struct Case {
        int attempt;
        qint64 low;  // random 0
        qint64 mid;  // random 0.5
        qint64 high; // random just below 1
    };
    // The limit applies twice. At attempt 7 the base is 256000 and its high end of 307200 is cut
    // to 300000; at attempt 8 the base of 512000 is cut first, so the low end is 80 percent of
    // 300000. A negative attempt counts as 0, and attempt 100 must not overflow while doubling.
    const Case cases[] = {
        {-3, 1600, 2000, 2400},      {0, 1600, 2000, 2400},       {1, 3200, 4000, 4800},
        {7, 204800, 256000, 300000}, {8, 240000, 300000, 300000}, {100, 240000, 300000, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(sync::backoffDelayMs(c.attempt, 0.0), c.low);
        EXPECT_EQ(sync::backoffDelayMs(c.attempt, 0.5), c.mid);
        // The jitter falls just short of 1.2, about 2399.9999 ms at attempt 0, so 2400 is met only
        // if the delay is rounded and not cut off.
        EXPECT_EQ(sync::backoffDelayMs(c.attempt, 0.9999999), c.high);
    }
}

TEST_F(Flush, RefusalsRetryWithTheCurrentTokenAndNoConnectivityReport)
{
    struct Case {
        const char* name;
        CannedReply reply;
    };
    // In each case a reply did arrive, so the device is not reported as offline, but the reply is
    // not usable, so it is not reported as online either.
    const Case cases[] = {
        {"expired token", CannedReply::json(401, QJsonValue(u"invalid_jwt"_s))},
        {"server error", CannedReply::json(500, QJsonValue(u"boom"_s))},
        {"not a list", CannedReply::json(200, QJsonObject{{u"ok"_s, true}})},
        {"not JSON", CannedReply::text(200, "<html>")},
        {"unknown status", CannedReply::json(200, QJsonArray{QJsonObject{{u"client_id"_s, u"x"_s},
                                                                         {u"status"_s, u"maybe"_s}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.answer = [&c](const HttpRequest&) { return c.reply; };
        backend.transport.clearRequests();
        backend.token = u"token-old"_s;
        connectivity.clear();
        session->online();
        if (session->pendingCount() == 0)
            create(u"Refused"_s);

        ASSERT_EQ(backend.transport.requests().size(), 1);
        EXPECT_EQ(scheduler.pendingCount(), 1u);
        EXPECT_TRUE(connectivity.isEmpty());

        // The retry goes out with whatever token is current by then.
        backend.token = u"token-new"_s;
        // Without an answer callback the fake backend applies whatever it is sent.
        backend.answer = nullptr;
        scheduler.advance(retryDelay());
        ASSERT_EQ(backend.transport.requests().size(), 2);
        EXPECT_EQ(backend.transport.requests().last().header("authorization"), "Bearer token-new");
        EXPECT_EQ(session->pendingCount(), 0);
        EXPECT_EQ(connectivity, QList<bool>{true});
    }
}

// Undecided mutations normally go again in the same flush. If a reply decides none of them, doing
// so would resend the same batch without end, so the session has to wait instead.
TEST_F(Flush, AReplyThatDecidesNothingBacksOffInsteadOfResending)
{
    const QString stranger = u"0190a000-0000-7000-8000-00000000ffff"_s;
    const QList<QJsonArray> replies = {
        QJsonArray{},
        QJsonArray{QJsonObject{{u"client_id"_s, stranger}, {u"status"_s, u"applied"_s}}},
    };
    for (const QJsonArray& reply : replies) {
        SCOPED_TRACE(QJsonDocument(reply).toJson().toStdString());
        backend.answer = [&reply](const HttpRequest&) { return CannedReply::json(200, reply); };
        backend.batches.clear();
        // Sets the attempts back to 0, which is why each round ends at 1. In the second round this
        // call also sends the mutation left over from the first.
        session->online();
        if (session->pendingCount() == 0)
            create(u"Stuck"_s);

        EXPECT_EQ(backend.batches.size(), 1);
        EXPECT_EQ(session->pendingCount(), 1);
        EXPECT_EQ(scheduler.pendingCount(), 1u);
        EXPECT_EQ(session->attempts(), 1);
    }
}

// A missing token is handled like a failed send: the mutation stays and one retry is scheduled,
// without a request going out.
TEST_F(Flush, WithoutATokenNothingIsSentAndARetryWaits)
{
    backend.token.clear();
    create(u"A"_s);
    EXPECT_TRUE(backend.transport.requests().isEmpty());
    ASSERT_EQ(scheduler.pendingCount(), 1u);

    backend.token = u"token-1"_s;
    scheduler.advance(retryDelay());
    EXPECT_EQ(backend.batches.size(), 1);
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(Flush, OnlineNoticeStartsOverAndSendsAtOnce)
{
    backend.answer = [](const HttpRequest&) { return CannedReply::networkError(); };
    create(u"A"_s);
    scheduler.advance(retryDelay());
    scheduler.advance(retryDelay());
    ASSERT_EQ(session->attempts(), 3);
    // After three failures the wait is 2000 doubled twice, 8000 ms at the middle of the jitter, so
    // the send below cannot come from a retry that was due anyway.
    ASSERT_GT(retryDelay(), 6000);

    backend.answer = nullptr;
    session->online();

    EXPECT_EQ(backend.batches.size(), 4);
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_EQ(session->attempts(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(connectivity.last(), true);
}

// The failed request alone would lead to a back-off. The notice that came in meanwhile has to be
// remembered and cause a second send at once, with no retry left behind.
TEST_F(Flush, OnlineNoticeDuringASendFlushesAgainAfterIt)
{
    backend.token.clear();
    create(u"A"_s);
    backend.token = u"token-1"_s;
    // The notice arrives while the request is out and the request then finds no network.
    backend.answer = [&](const HttpRequest&) {
        if (backend.batches.size() == 1) {
            session->online();
            return CannedReply::networkError();
        }
        return decide(backend.transport.requests().last());
    };
    await(session->flush());

    EXPECT_EQ(backend.batches.size(), 2);
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The reply to a request already out still counts after closing, otherwise a would stay in the
// outbox although the backend has applied it. The later mutation is kept unsent, and the session
// stops reporting and scheduling.
TEST_F(Flush, CloseDuringASendStillTakesOutTheAcknowledgedAndSendsNothingMore)
{
    backend.token.clear();
    const QString a = create(u"A"_s);
    backend.token = u"token-1"_s;
    QString late;
    backend.answer = [&](const HttpRequest& request) {
        late = create(u"Late"_s);
        session->close();
        return decide(request);
    };
    await(session->flush());

    EXPECT_EQ(backend.batches, (QList<QStringList>{{a}}));
    EXPECT_EQ(pendingIds(), QStringList{late});
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_TRUE(connectivity.isEmpty());
}

TEST_F(Flush, CloseCancelsTheRetry)
{
    backend.answer = [](const HttpRequest&) { return CannedReply::networkError(); };
    create(u"A"_s);
    ASSERT_EQ(scheduler.pendingCount(), 1u);
    session->close();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Ten minutes is twice the longest back-off, so a retry still alive would have fired.
    scheduler.advance(600000);
    EXPECT_EQ(backend.batches.size(), 1);
}

// A reply as apply_mutations gives it with its clock at `backendMs`: each mutation with a
// stamp further ahead than the bound is refused with KL001, the others are applied, and
// `applied` collects the stamps of their operations in the order they arrived.
CannedReply boundedByClock(const HttpRequest& request, qint64 backendMs, QStringList& applied)
{
    QJsonArray results;
    const QJsonArray batch = QJsonDocument::fromJson(request.body).object().value(u"batch").toArray();
    for (const QJsonValue& m : batch) {
        QStringList stamps;
        bool ahead = false;
        for (const QJsonValue& op : m[u"ops"].toArray()) {
            stamps.append(op[u"hlc"].toString());
            // A stamp exactly at the bound is accepted. One operation too far ahead refuses the
            // whole mutation, and its stamps are then left out of applied.
            ahead = ahead || sync::HlcStamp::parse(stamps.last())->ms > backendMs + sync::kHlcMaxAheadMs;
        }
        QJsonObject result{{u"client_id"_s, m[u"client_id"]}, {u"status"_s, u"applied"_s}};
        if (ahead)
            result = QJsonObject{{u"client_id"_s, m[u"client_id"]}, {u"status"_s, u"rejected"_s}, {u"code"_s, u"KL001"_s}};
        else
            applied.append(stamps);
        results.append(result);
    }
    return CannedReply::json(200, results);
}

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

TEST_F(Flush, AWallClockRunningAheadIsStampedAfreshAfterTheLastAppliedChange)
{
    QStringList applied;
    // The backend's time stays at kNow while the device's clock moves on, and that gap is what
    // gets B and C refused.
    backend.answer = [&](const HttpRequest& request) { return boundedByClock(request, kNow, applied); };
    backend.token.clear();
    const QString a = create(u"A"_s);
    const QString task = session->pending().first().entityIds.first();
    // The wall clock jumps two days ahead, past the backend's bound.
    clock.advance(2 * kDayMs);
    const QString b =
        session->dispatch(u"task.update", QJsonObject{{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"B"_s}}}})
            .clientId;
    const QString c = create(u"C"_s);
    backend.token = u"token-1"_s;
    await(session->flush());

    // A goes through, B and C are refused, stamped afresh and go through: nothing is lost,
    // nothing is reported as refused.
    EXPECT_EQ(backend.batches, (QList<QStringList>{{a, b, c}, {b, c}}));
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_TRUE(rejected.isEmpty());
    // The fresh stamps follow A's and each other in outbox order, within the bound.
    ASSERT_EQ(applied.size(), 3);
    // Stamps are compared as text, which gives their order because the time and the counter have a
    // fixed width.
    EXPECT_LT(applied[0], applied[1]);
    EXPECT_LT(applied[1], applied[2]);
    EXPECT_LE(sync::HlcStamp::parse(applied[2])->ms, kNow + sync::kHlcMaxAheadMs);
    // The row carries B's fresh stamp, so the next local edit of it still shows.
    EXPECT_EQ(session->store().get(u"tasks"_s, task)->value(u"field_clock").toObject().value(u"title").toString(),
              applied[1]);

    // Later changes count on from there and go out without another refusal.
    const QString d = create(u"D"_s);
    await(session->flush());
    EXPECT_EQ(backend.batches.last(), QStringList{d});
    ASSERT_EQ(applied.size(), 4);
    EXPECT_LT(applied[2], applied[3]);
    // The device's clock is still two days ahead, so D's stamp must follow the last applied one
    // and not the wall clock.
    EXPECT_LE(sync::HlcStamp::parse(applied[3])->ms, kNow + sync::kHlcMaxAheadMs);
}

TEST_F(Flush, AnOutboxStampedAheadInAnEarlierRunIsStampedAfreshFromTheWallClock)
{
    QStringList applied;
    backend.answer = [&](const HttpRequest& request) { return boundedByClock(request, kNow, applied); };
    const QString task = u"0190a000-0000-7000-8000-0000000000b1"_s;
    const QString old = u"1700259200000:0003:old"_s; // three days ahead of kNow
    sync::Mutation stored;
    stored.clientId = u"0190a000-0000-7000-8000-0000000000c1"_s;
    stored.action = u"task.update"_s;
    stored.ops = {sync::Operation{u"tasks"_s, task, sync::OpKind::Update, QJsonObject{{u"title"_s, u"Unsent"_s}}, old}};
    services::LocalCache cache;
    // The cached row already shows the unsent change under the same stamp as the outbox entry, so
    // both have to receive the fresh one.
    cache.rows[u"tasks"_s] = QJsonArray{QJsonObject{
        {u"id"_s, task},
        {u"title"_s, u"Unsent"_s},
        {u"field_clock"_s, QJsonObject{{u"title"_s, old}, {u"notes"_s, u"1699999999000:0000:aa"_s}}}}};
    cache.outbox = QJsonArray{stored.toJsonObject()};

    session->restore(cache);
    await(session->flush());

    // The client id stays the same when a mutation is stamped afresh; only its stamps change.
    EXPECT_EQ(backend.batches, (QList<QStringList>{{stored.clientId}, {stored.clientId}}));
    // The time is kNow, the counter starts at 0 and the device is this session's. The stamp does
    // not count on from the old one, which would be refused again.
    EXPECT_EQ(applied, QStringList{u"1700000000000:0000:dev"_s});
    EXPECT_EQ(session->pendingCount(), 0);
    EXPECT_TRUE(rejected.isEmpty());
    const QJsonObject row = *session->store().get(u"tasks"_s, task);
    EXPECT_EQ(row.value(u"title").toString(), u"Unsent");
    // The fresh stamp is three days lower than the one it replaces in the row, so here a lower
    // stamp has to take the place of a higher one.
    EXPECT_EQ(row.value(u"field_clock").toObject().value(u"title").toString(), applied.first());
}

// KL001 is not final, unlike other codes: the mutation stays and is not reported as rejected. The
// number of immediate attempts must be limited, as a backend that keeps refusing would otherwise
// hold the flush in a loop.
TEST_F(Flush, StampsRefusedAgainAndAgainStayInTheOutboxAndBackOff)
{
    backend.answer = [&](const HttpRequest& request) {
        const QString id = batchIds(request).first();
        return decide(request, {{id, u"rejected"_s}}, {{id, u"KL001"_s}});
    };
    const QString a = create(u"A"_s);

    // Sent, then stamped afresh twice at once; after that the back-off waits.
    EXPECT_EQ(backend.batches, (QList<QStringList>{{a}, {a}, {a}}));
    EXPECT_EQ(pendingIds(), QStringList{a});
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_TRUE(rejected.isEmpty());

    backend.answer = nullptr;
    scheduler.advance(retryDelay());
    EXPECT_EQ(backend.batches.size(), 4);
    EXPECT_EQ(session->pendingCount(), 0);
}

TEST_F(Flush, RestoreLearnsStampsAppliesTheOutboxAndSendsIt)
{
    const QString task = u"0190a000-0000-7000-8000-0000000000b1"_s;
    const QString ahead = u"1800000000000:0007:zz"_s; // a device whose clock runs ahead
    sync::Mutation stored;
    stored.clientId = u"0190a000-0000-7000-8000-0000000000c1"_s;
    stored.action = u"task.update"_s;
    stored.ops = {sync::Operation{u"tasks"_s, task, sync::OpKind::Update,
                                  QJsonObject{{u"title"_s, u"Unsent"_s}}, u"1700000000000:0001:dev"_s}};
    services::LocalCache cache;
    cache.rows[u"tasks"_s] = QJsonArray{QJsonObject{
        {u"id"_s, task},
        {u"title"_s, u"Stored"_s},
        {u"field_clock"_s, QJsonObject{{u"title"_s, u"1699999999999:0000:aa"_s}, {u"priority"_s, ahead}}}}};
    // An entry that is not an object must not keep the valid one before it from being restored and
    // sent.
    cache.outbox = QJsonArray{stored.toJsonObject(), QJsonValue(u"garbage"_s)};

    session->restore(cache);

    // The outbox change is stamped 1700000000000, just after the stored title's 1699999999999, so
    // it wins.
    EXPECT_EQ(session->store().get(u"tasks"_s, task)->value(u"title"_s).toString(), u"Unsent");
    EXPECT_EQ(backend.batches, (QList<QStringList>{{stored.clientId}}));
    // The wall clock is far behind the stamp found on priority, yet the next local stamp has to
    // come after it. The clock must therefore take in the stamps of the cached rows during
    // restore.
    EXPECT_GT(session->clock().tick(), ahead);
}

} // namespace
} // namespace kelu::test
