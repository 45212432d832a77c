#include "sync/flush/FlushTestSupport.h"
#include "sync/store/StoreTestSupport.h"

#include "sync/engine/DataService.h"
#include "sync/engine/Pull.h"
#include "sync/wire/ReloadReads.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using sync::CannedReply;
using sync::HttpRequest;
using sync::SnapshotStatus;

const QString kOtherUser = u"0190a000-0000-7000-8000-0000000000bb"_s;

// Pads the number with zeros to the twelve digits of a UUID's last group, so 1 ends in
// 000000000001.
QString taskId(int n)
{
    return u"0190a000-0000-7000-8000-%1"_s.arg(n, 12, 10, QLatin1Char('0'));
}

// The local database in memory: what it holds, and every call made to it in order.
class MemoryPersistence final : public services::LocalPersistence
{
public:
    // Without a value, load returns nothing, which the service takes as a failed load. The writes
    // then leave it empty but are still listed in calls.
    std::optional<services::LocalCache> cache = services::LocalCache{};
    QStringList calls;

    QCoro::Task<std::optional<services::LocalCache>> load() override
    {
        calls.append(u"load"_s);
        // A copy: QCoro moves from what co_return names, and the stored cache must stay.
        co_return std::optional(cache);
    }
    // Adds to the rows already held without comparing ids, so a row saved twice is held twice. The
    // tests therefore go by the list of calls and not by the number of rows.
    QCoro::Task<services::WriteError> saveRows(QString table, QJsonArray rows) override
    {
        calls.append(u"saveRows "_s + table);
        if (cache)
            for (const QJsonValue& row : rows)
                cache->rows[table].append(row);
        co_return std::nullopt;
    }
    // Only noted; the rows stay in the cache.
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList) override
    {
        calls.append(u"deleteRows "_s + table);
        co_return std::nullopt;
    }
    // The list that comes in replaces the stored one, so an empty array clears the outbox.
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray mutations) override
    {
        calls.append(u"saveOutbox"_s);
        if (cache)
            cache->outbox = mutations;
        co_return std::nullopt;
    }
    // A cleared cursor is noted as "setCursor null", which keeps it apart from a cursor of 0.
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64> cursor) override
    {
        calls.append(u"setCursor "_s + (cursor ? QString::number(*cursor) : u"null"_s));
        if (cache)
            cache->cursor = cursor;
        co_return std::nullopt;
    }
    // Drops rows, outbox and cursor together and then records the new owner, or none after a
    // sign-out. It also puts a cache in place where there was none.
    QCoro::Task<services::WriteError> reset(std::optional<QString> userId) override
    {
        calls.append(u"reset "_s + userId.value_or(u"null"_s));
        cache = services::LocalCache{};
        cache->userId = userId;
        co_return std::nullopt;
    }
};

// A feed the test fires by hand; it records the tokens it was given.
struct FeedLog {
    int started = 0;
    QStringList tokens;
    std::function<void()> changed;
};
// Writes to a log owned by the fixture, because the service owns the feed and may destroy it while
// a test still wants to see what happened.
class ManualFeed final : public sync::ChangeFeed
{
public:
    explicit ManualFeed(FeedLog& log) : m_log(log) {}
    // Clearing the callback shows a test that the feed is gone, and leaves nothing that could be
    // fired on behalf of a destroyed feed.
    ~ManualFeed() override { m_log.changed = nullptr; }
    // The first token goes into the same list as later ones from setAccessToken; the started count
    // tells a new connection from a refreshed token.
    void start(const QString& token, std::function<void()> changed) override
    {
        ++m_log.started;
        m_log.tokens.append(token);
        m_log.changed = std::move(changed);
    }
    void setAccessToken(const QString& token) override { m_log.tokens.append(token); }

private:
    FeedLog& m_log;
};

// The backend's read side: the profile, notifications, no Google integration, and task rows
// with their sequence numbers; any path can be made to fail.
struct ReadSide {
    QJsonObject profile = validProfileRow(kUser);
    QList<QJsonObject> tasks;
    // Keyed by the full request path, for example /rest/v1/tasks, and not by the table name.
    QMap<QString, int> failing; // path → status
    QStringList reads;          // "<table> <query>" of every read, in order

    // Returns nothing for paths that aren't table reads, remote procedure calls among them. A read
    // is noted before the check for failures, so reads that fail are in the list too.
    std::optional<CannedReply> answer(const HttpRequest& request)
    {
        const QString path = request.path();
        if (!path.startsWith(u"/rest/v1/") || path.startsWith(u"/rest/v1/rpc/"))
            return std::nullopt;
        // Cuts off the nine characters of /rest/v1/, which leaves the table name.
        const QString table = path.mid(9);
        const QUrlQuery query(request.url);
        reads.append(table + u' ' + query.queryItemValue(u"server_seq"_s));
        if (failing.contains(path))
            return CannedReply::json(failing.value(path), QJsonObject{{u"message"_s, u"kaputt"_s}});
        if (table == u"profiles")
            return CannedReply::json(200, QJsonArray{profile});
        if (table != u"tasks")
            return CannedReply::json(200, QJsonArray{});
        QJsonArray rows;
        // A read of ids alone gets all tasks, whatever their sequence number; a change read gets
        // just the newer ones.
        if (query.queryItemValue(u"select"_s) == u"id") {
            for (const QJsonObject& row : tasks)
                rows.append(QJsonObject{{u"id"_s, row[u"id"]}});
        } else {
            // The filter has the form gt.4000; without its first three characters the number 4000
            // is left, and rows strictly above it are returned. A missing filter gives 0, which
            // lets through each row with a positive number.
            const qint64 after = query.queryItemValue(u"server_seq"_s).mid(3).toLongLong();
            for (const QJsonObject& row : tasks)
                if (row[u"server_seq"].toInteger() > after)
                    rows.append(row);
        }
        return CannedReply::json(200, rows);
    }
    // The start values of the task change reads, in order.
    QStringList taskReads() const
    {
        // A noted read looks like "tasks gt.4000", and nine characters are cut to leave "4000".
        // Reads of tasks without such a filter are skipped.
        QStringList starts;
        for (const QString& read : reads)
            if (read.startsWith(u"tasks gt."))
                starts.append(read.mid(9));
        return starts;
    }
};

// A task as the server would send it. Its title was stamped one second before the test's start
// time by another device, so a local edit made now is the later one.
QJsonObject taskRow(int n, qint64 seq, const QString& title)
{
    return QJsonObject{{u"id"_s, taskId(n)},
                       {u"user_id"_s, kUser},
                       {u"title"_s, title},
                       {u"status"_s, u"open"_s},
                       {u"server_seq"_s, seq},
                       {u"created_at"_s, u"2023-11-14T22:13:20.000Z"_s},
                       {u"field_clock"_s, QJsonObject{{u"title"_s, stamp(kNow - 1000, 0, u"other"_s)}}}};
}

class Lifecycle : public ::testing::Test
{
protected:
    Lifecycle()
    {
        // Batches of mutations are noted and answered by decide, everything else goes to the read
        // side. Tests that need failing or slow replies set another handler in its place.
        backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
            if (request.path() == kApplyPath) {
                backend.batches.append(batchIds(request));
                return decide(request);
            }
            return server.answer(request);
        });
        sync::DataService::Options options;
        options.clock = &clock;
        options.persistence = persistence;
        options.backend = &backend.client;
        options.accessToken = [this] { return backend.token; };
        options.scheduler = &scheduler;
        options.random = [] { return 0.5; };
        // A factory, so the service can make a new feed when it needs one; all of them write to
        // the same log.
        options.changeFeed = [this] { return std::make_unique<ManualFeed>(feed); };
        service = std::make_unique<sync::DataService>(std::move(options));
        service->onReloaded([this](bool ok) { reloads.append(ok ? u"ok"_s : u"failed"_s); });
    }
    ~Lifecycle() override
    {
        // Ends the following while the members its callbacks use are still alive. Tests that have
        // called stop themselves set it to null, so it isn't called twice.
        if (stop)
            stop();
    }

    // Follows `user` (nothing: signed out) and tells the service at once, as the auth store does.
    void signIn(std::optional<QString> user)
    {
        // Set before the notice, because the service learns the user by calling back into the
        // getter and would otherwise see the old one.
        signedIn = std::move(user);
        notifyAuth.notify();
    }
    void startFollowing()
    {
        // Gives the service a getter and a subscription for the user, and keeps the network
        // listener it hands over so that tests can call it. The function returned for the network
        // drops that listener again when the service stops.
        stop = service->start(
            sync::SignInSource{[this] { return signedIn; },
                               [this](std::function<void()> fn) { return notifyAuth.add(std::move(fn)); }},
            [this](sync::NetworkListener listener) {
                network = std::move(listener);
                return std::function<void()>([this] { network = nullptr; });
            });
    }
    // Lets every canned reply and local write through.
    void settle() { drainEvents(); }
    SnapshotStatus status() const { return service->getState()->status; }

    core::ManualClock clock{kNow};
    core::ManualScheduler scheduler{clock};
    FakeBackend backend;
    ReadSide server;
    std::shared_ptr<MemoryPersistence> persistence = std::make_shared<MemoryPersistence>();
    FeedLog feed;
    std::unique_ptr<sync::DataService> service;
    std::optional<QString> signedIn;
    core::Listeners<> notifyAuth;
    sync::NetworkListener network;
    std::function<void()> stop;
    // Filled by the service's reload callback; tests clear it to look at just the reloads that
    // come after.
    QStringList reloads; // "ok" or "failed" for each reload that ended
};

TEST_F(Lifecycle, OpeningTakesTheLocalDatabaseOnlyWhenItBelongsToTheUser)
{
    struct Case {
        const char* name;
        std::optional<QString> owner; // nothing: the load fails
        bool loads;
        QString firstTaskRead;  // start of the first change read of tasks
        bool resetsForTheUser;  // the database is emptied and taken over first
        bool restoresStoredRow; // the stored row is there before the first reload
    };
    const Case cases[] = {
        {"own database", kUser, true, u"4000"_s, false, true},
        {"another user's database", kOtherUser, true, u"0"_s, true, false},
        {"a database of nobody", std::nullopt, true, u"0"_s, true, false},
        {"a failed load", std::nullopt, false, u"0"_s, false, false},
    };
    // One service goes through all rows, so each row first puts back the records, the cache and
    // the server's answers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistence->calls.clear();
        server.reads.clear();
        persistence->cache = services::LocalCache{};
        persistence->cache->userId = c.owner;
        // For the user's own database the first read starts at 4000, which is 1000 below this
        // cursor, so the stored row at 4990 is read once more. In the other rows the cursor isn't
        // used and reading starts at 0.
        persistence->cache->cursor = 5000;
        persistence->cache->rows[u"profiles"_s].append(validProfileRow(kUser));
        persistence->cache->rows[u"tasks"_s].append(taskRow(1, 4990, u"Gespeichert"_s));
        // Takes away the whole cache, not just its content, which is what makes load fail.
        if (!c.loads)
            persistence->cache.reset();
        server.tasks = {taskRow(1, 4990, u"Gespeichert"_s), taskRow(2, 6000, u"Neu"_s)};
        server.failing.clear();
        // Stays without a value if the callback never runs, so that case can't pass for "row not
        // there".
        std::optional<bool> heldAtOpen;
        // Looks into the store at the moment of opening. After settle the first reload has brought
        // the row in any case, and its origin could no longer be told.
        const auto unsubscribe = service->onOpened(
            [&] { heldAtOpen = service->session()->store().get(u"tasks"_s, taskId(1)).has_value(); });
        startFollowing();
        QList<SnapshotStatus> statuses;
        // Subscribed before signing in, so the first status noted is the one the sign-in causes.
        const auto unwatch =
            service->subscribe([&](const sync::SnapshotPtr& s) { statuses.append(s->status); });
        signIn(kUser);
        settle();
        unwatch();
        EXPECT_EQ(statuses.value(0), SnapshotStatus::Loading);

        ASSERT_EQ(status(), SnapshotStatus::Ready);
        EXPECT_EQ(server.taskReads().value(0), c.firstTaskRead);
        EXPECT_EQ(persistence->calls.contains(u"reset "_s + kUser), c.resetsForTheUser);
        if (c.resetsForTheUser) {
            // The other way round, the reset would wipe the rows just saved for the new user.
            EXPECT_LT(persistence->calls.indexOf(u"reset "_s + kUser),
                      persistence->calls.indexOf(u"saveRows profiles"_s));
        }
        EXPECT_EQ(heldAtOpen, c.restoresStoredRow);
        EXPECT_TRUE(service->session()->store().get(u"tasks"_s, taskId(2)).has_value());
        // The new cursor is stored after the rows it stands for.
        EXPECT_EQ(persistence->calls.last(), u"setCursor 6000"_s);
        // The highest sequence number among the rows read, here that of the second task.
        EXPECT_EQ(service->cursor(), 6000);
        unsubscribe();
        // Back to signed out and not following, so that startFollowing in the next row begins from
        // the same point as in the first.
        stop();
        stop = nullptr;
        signedIn.reset();
    }
}

TEST_F(Lifecycle, SigningOutEmptiesTheLocalDatabaseAndATokenRefreshChangesNothing)
{
    startFollowing();
    signIn(kUser);
    settle();
    ASSERT_EQ(status(), SnapshotStatus::Ready);
    // Kept so that the session can still be compared and asked whether it is closed once the
    // service has let go of it.
    const auto session = service->session();
    service->dispatch(u"task.create", QJsonObject{{u"title"_s, u"Offen"_s}});

    // The auth store also reports refreshed tokens: same user, same session.
    notifyAuth.notify();
    EXPECT_EQ(service->session(), session);
    EXPECT_FALSE(persistence->calls.contains(u"reset null"_s));

    signIn(std::nullopt);
    settle();
    EXPECT_EQ(status(), SnapshotStatus::SignedOut);
    EXPECT_TRUE(session->isClosed());
    EXPECT_EQ(persistence->calls.last(), u"reset null"_s);
    // The task was created without a settle before the sign-out, so this also covers a mutation
    // that was still on its way.
    EXPECT_TRUE(persistence->cache->outbox.isEmpty());
    EXPECT_TRUE(service->undoHistory().isEmpty());
}

TEST_F(Lifecycle, AChangeOfUserShowsNothingOfThePreviousOne)
{
    startFollowing();
    signIn(kUser);
    settle();
    backend.token.clear(); // the outbox stays unsent
    service->dispatch(u"task.create", QJsonObject{{u"title"_s, u"Von Ada"_s}});
    settle();
    ASSERT_EQ(service->session()->pendingCount(), 1);

    // The server's data changes before the sign-in does, so the first reload for the new user
    // already finds an empty task list.
    server.profile = validProfileRow(kOtherUser);
    server.tasks.clear();
    backend.token = u"token-2"_s;
    // The new user has no tasks and the previous one had a single task, so a count of 1 in a ready
    // snapshot could only come from the previous user.
    QList<int> tasksSeen;
    service->subscribe([&](const sync::SnapshotPtr& s) {
        if (s->status == SnapshotStatus::Ready)
            tasksSeen.append(int(s->tasks.size()));
    });
    signIn(kOtherUser);
    settle();

    ASSERT_EQ(status(), SnapshotStatus::Ready);
    EXPECT_EQ(service->session()->userId(), kOtherUser);
    EXPECT_FALSE(tasksSeen.contains(1));
    EXPECT_EQ(service->session()->pendingCount(), 0);
    EXPECT_TRUE(persistence->calls.contains(u"reset "_s + kOtherUser));
    // The waiting create must be dropped and not sent with the new user's token.
    EXPECT_TRUE(backend.batches.isEmpty());
}

TEST_F(Lifecycle, AReloadThatEndsAfterSignOutLeavesNoTrace)
{
    startFollowing();
    signIn(kUser);
    settle();
    ASSERT_EQ(status(), SnapshotStatus::Ready);

    server.tasks = {taskRow(3, 7000, u"Spät"_s)};
    backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
        std::optional<CannedReply> reply = server.answer(request);
        // The delay keeps the reads under way while the user signs out; with immediate replies the
        // reload could be over before that.
        if (reply)
            reply->delayMs = 50;
        return reply;
    });
    const auto session = service->session();
    // A QCoro task starts running when it is called, so the reads are already out when signIn is
    // called on the next line.
    auto pending = service->reload();
    signIn(std::nullopt);
    EXPECT_FALSE(await(std::move(pending)));
    settle();

    EXPECT_EQ(status(), SnapshotStatus::SignedOut);
    // Asked of the old session's store, since late rows would have landed there and not in the
    // service's present state.
    EXPECT_FALSE(session->store().get(u"tasks"_s, taskId(3)).has_value());
    EXPECT_FALSE(persistence->calls.contains(u"setCursor 7000"_s));
    // The feed's destructor clears this, so an empty callback means that signing out has ended the
    // feed.
    EXPECT_EQ(feed.changed, nullptr);
}

TEST_F(Lifecycle, AFailedReloadGoesOfflineAndTriesAgainAfterThirtySeconds)
{
    // A reload fails as a whole if the profile or the changes can't be read. Notifications and the
    // Google state are extras: without them the reload still succeeds and their old content stays.
    struct Case {
        const char* name;
        QString path;
        bool fails;
    };
    const Case cases[] = {
        {"profile read", u"/rest/v1/profiles"_s, true},
        {"change read", u"/rest/v1/tasks"_s, true},
        {"notifications (kept, not a failure)", u"/rest/v1/notifications"_s, false},
        {"Google state (kept, not a failure)", u"/rest/v1/integrations"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistence->cache = services::LocalCache{};
        server.tasks.clear();
        startFollowing();
        signIn(kUser);
        settle();
        ASSERT_EQ(reloads, QStringList{u"ok"_s});

        server.failing = {{c.path, 500}};
        server.tasks = {taskRow(4, 8000, u"Neu"_s)};
        const std::optional<qint64> cursorBefore = service->cursor();
        EXPECT_EQ(await(service->reload()), !c.fails);
        EXPECT_EQ(service->getState()->online, !c.fails);
        // The new task at 8000 moves the cursor when the reload succeeds. After a failure the
        // cursor must stay, or the next reload would start beyond rows that were never taken in.
        EXPECT_EQ(service->cursor() == cursorBefore, c.fails);

        server.failing.clear();
        // Drops the entry of the reload just awaited, so what follows can only be the retry.
        reloads.clear();
        // One millisecond short of the limit nothing may happen, and the single one added below
        // must set off the retry. For the rows that don't fail no retry was planned, so the list
        // stays empty.
        scheduler.advance(sync::kReloadRetryMs - 1);
        settle();
        EXPECT_TRUE(reloads.isEmpty());
        scheduler.advance(1);
        settle();
        EXPECT_EQ(reloads, c.fails ? QStringList{u"ok"_s} : QStringList{});
        EXPECT_TRUE(service->getState()->online);

        stop();
        stop = nullptr;
        reloads.clear();
        signedIn.reset();
    }
}

TEST_F(Lifecycle, ARealtimeBurstGivesOneReloadAfterTheQuietTime)
{
    // Makes the first reload fail, which leaves the service signed in but without a feed until the
    // retry succeeds.
    server.failing = {{u"/rest/v1/profiles"_s, 503}};
    startFollowing();
    signIn(kUser);
    settle();
    EXPECT_EQ(feed.started, 0); // not before the first successful reload
    server.failing.clear();
    scheduler.advance(sync::kReloadRetryMs);
    settle();
    ASSERT_EQ(feed.started, 1);
    ASSERT_TRUE(feed.changed);
    reloads.clear();

    // Ten changes, 20 ms apart. Each one starts the quiet time anew, so it counts from the tenth.
    for (int i = 0; i < 10; ++i) {
        feed.changed();
        scheduler.advance(20);
    }
    // The loop has already let 20 ms pass since the last change, so this stops one millisecond
    // before the quiet time is over.
    scheduler.advance(sync::kRealtimeQuietMs - 20 - 1);
    settle();
    EXPECT_TRUE(reloads.isEmpty());
    scheduler.advance(1);
    settle();
    EXPECT_EQ(reloads, QStringList{u"ok"_s});
    // The running feed gets the current token at each reload instead of a new connection.
    EXPECT_EQ(feed.started, 1);
    // The first token came with the start, the second from the reload that the burst set off.
    EXPECT_EQ(feed.tokens, (QStringList{u"token-1"_s, u"token-1"_s}));
}

TEST_F(Lifecycle, ShowingThePanelReloadsOnlyStaleData)
{
    startFollowing();
    signIn(kUser);
    settle();
    reloads.clear();

    // Moves the clock without going through the scheduler: the data gets older, and refreshIfStale
    // alone decides about a reload. An age of exactly kStaleAfterMs already counts as stale.
    clock.advance(sync::kStaleAfterMs - 1);
    service->refreshIfStale();
    settle();
    EXPECT_TRUE(reloads.isEmpty());

    clock.advance(1);
    service->refreshIfStale();
    settle();
    EXPECT_EQ(reloads, QStringList{u"ok"_s});
}

TEST_F(Lifecycle, NetworkNoticesSwitchTheOfflineLineAndBringTheOutboxBack)
{
    startFollowing();
    signIn(kUser);
    settle();
    ASSERT_TRUE(network);

    network(false);
    EXPECT_FALSE(service->getState()->online);

    // Sends failing meanwhile wait in the back-off; the network's return sends them at once.
    backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
        if (request.path() == kApplyPath)
            return CannedReply::networkError();
        return server.answer(request);
    });
    service->dispatch(u"task.create", QJsonObject{{u"title"_s, u"Offline"_s}});
    settle();
    ASSERT_EQ(service->session()->pendingCount(), 1);
    backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
        if (request.path() == kApplyPath) {
            backend.batches.append(batchIds(request));
            return decide(request);
        }
        return server.answer(request);
    });
    reloads.clear();
    // The scheduler isn't advanced here, so the outbox can't have gone out because its back-off
    // ran out. The same notice also brings exactly one reload.
    network(true);
    settle();
    EXPECT_EQ(service->session()->pendingCount(), 0);
    EXPECT_EQ(reloads, QStringList{u"ok"_s});
    EXPECT_TRUE(service->getState()->online);
}

TEST_F(Lifecycle, ASuccessfulReloadSendsAnOutboxWaitingOutItsBackOff)
{
    startFollowing();
    signIn(kUser);
    settle();
    backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
        if (request.path() == kApplyPath)
            return CannedReply::networkError();
        return server.answer(request);
    });
    // Settling after each create lets its send fail before the next one is added, so the failed
    // attempts add up and the back-off grows.
    for (int i = 0; i < 6; ++i) {
        service->dispatch(u"task.create", QJsonObject{{u"title"_s, u"Offline %1"_s.arg(i)}});
        settle();
    }
    ASSERT_GE(service->session()->attempts(), 6); // the next retry is minutes away
    backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
        if (request.path() == kApplyPath) {
            backend.batches.append(batchIds(request));
            return decide(request);
        }
        return server.answer(request);
    });

    // The backend is back but nobody said so; the next reload (realtime, retry, showing
    // the panel) finds out and the outbox goes at once.
    EXPECT_TRUE(await(service->reload()));
    settle();
    EXPECT_EQ(service->session()->pendingCount(), 0);
    // All six creates go out together. The failing handler noted no batches, so this one is the
    // first in the list.
    EXPECT_EQ(backend.batches.size(), 1);
}

TEST(ReachabilityEdges, OnlyLeavingAndEnteringTheDisconnectedStateGiveNotices)
{
    using Level = sync::ReachabilityEdges::Level;
    // A row lists the levels in the order they are reported and the notices expected from them; a
    // level that causes none leaves no entry.
    struct Case {
        const char* name;
        QList<Level> reports;
        QStringList notices;
    };
    const Case cases[] = {
        {"gone, then back",
         {Level::Connected, Level::Disconnected, Level::Connected},
         {u"gone"_s, u"back"_s}},
        {"disconnected at start counts as gone",
         {Level::Disconnected, Level::Connected},
         {u"gone"_s, u"back"_s}},
        {"repeated reports say nothing new",
         {Level::Disconnected, Level::Disconnected, Level::Connected, Level::Connected},
         {u"gone"_s, u"back"_s}},
        {"unknown in between changes nothing",
         {Level::Disconnected, Level::Unknown, Level::Connected},
         {u"gone"_s, u"back"_s}},
        {"connected from unknown is no return", {Level::Unknown, Level::Connected}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object remembers earlier reports, so each row needs a new one.
        sync::ReachabilityEdges edges;
        QStringList notices;
        // No value means nothing to tell, true means back and false means gone. For Disconnected,
        // Unknown, Connected the first report gives "gone", the second nothing and the third
        // "back", because Unknown doesn't end the disconnected state.
        for (Level level : c.reports)
            if (const std::optional<bool> notice = edges.report(level))
                notices.append(*notice ? u"back"_s : u"gone"_s);
        EXPECT_EQ(notices, c.notices);
    }
}

} // namespace
} // namespace kelu::test
