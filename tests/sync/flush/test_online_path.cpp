/*
 * Runs the data service against a fake backend and a stub of local storage to check two ways of
 * writing. Actions given to dispatch change the store first and wait in the session's outbox for a
 * flush, while those given to runOnline need the server's answer and leave store, outbox and undo
 * history alone. The fixture owns the service and everything it is built from, and a test steers
 * the outcome through the backend's token and answer function. A session has to be opened with
 * signIn before either path can work.
 */
#include "FlushTestSupport.h"
#include "sync/store/StoreTestSupport.h"

#include "sync/engine/DataService.h"
#include "sync/actions/Catalogue.h"

#include <QSet>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using sync::CannedReply;
using sync::HttpRequest;
using sync::OnlineResult;
using Reason = sync::OnlineResult::Reason;

const QString kClient = u"0190a000-0000-7000-8000-0000000000c1"_s;
const QString kOther = u"0190a000-0000-7000-8000-0000000000d1"_s;

// Records the deletes it is asked for; every other write succeeds.
class DeletesOnly final : public services::LocalPersistence
{
public:
    // One entry per deleted row, written as table, slash, id, in the order of the calls.
    QStringList deleted;

    QCoro::Task<std::optional<services::LocalCache>> load() override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> saveRows(QString, QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList ids) override
    {
        for (const QString& id : ids)
            deleted.append(table + u'/' + id);
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64>) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> reset(std::optional<QString>) override { co_return std::nullopt; }
};

QJsonObject profileRow()
{
    return test::validProfileRow(kUser);
}

class DataServiceOnline : public ::testing::Test
{
protected:
    // The service's request for a full reload is merely counted here, so no reload runs and the
    // state after a rejection can be looked at undisturbed.
    DataServiceOnline()
    {
        service.setReloadRequested([this] { ++reloads; });
        service.onAction([this](const QString& action, const QJsonObject&) { actions.append(action); });
    }

    // Puts the profile straight into the store, so the snapshot has to be rebuilt by hand before
    // getState can show it. The cursor gets a value so that a test can tell when it has been
    // dropped.
    void signIn()
    {
        const auto session = service.openSession(kUser);
        session->store().put(u"profiles"_s, profileRow());
        service.rebuildSnapshot();
        service.setCursor(4711);
    }
    // Gives back the id of the new row, which the service picks. The result is used without a
    // check, so a session must be open.
    QString createTask(const QString& title)
    {
        return service.dispatch(u"task.create", QJsonObject{{u"title"_s, title}})->entityIds.first();
    }
    QSet<QString> taskIds() const
    {
        QSet<QString> ids;
        for (const sync::Task& t : service.getState()->tasks)
            ids.insert(t.id);
        return ids;
    }
    // Waits for the online action to end, so the caller gets the finished result and can look at
    // the service straight away.
    OnlineResult removeMember()
    {
        return await(service.runOnline(u"member.remove"_s,
                                       QJsonObject{{u"client_id"_s, kClient}, {u"user_id"_s, kOther}}));
    }

    // The order of these members matters: the scheduler is built on the clock, and the service
    // takes pointers to clock, backend client and scheduler, so they must be built before it and
    // outlive it.
    core::ManualClock clock{kNow};
    core::ManualScheduler scheduler{clock};
    FakeBackend backend;
    std::shared_ptr<DeletesOnly> persistence = std::make_shared<DeletesOnly>();
    // The token is read through a function each time it is asked for, so a test can change
    // backend.token after the service is built. The random source is a constant, which keeps
    // whatever depends on it the same in each run.
    sync::DataService service{{&clock, &sync::standardCatalogue(), sync::makeIdSource(clock),
                               [] { return u"dev"_s; }, persistence, &backend.client,
                               [this] { return backend.token; }, &scheduler, [] { return 0.5; }}};
    int reloads = 0;
    QStringList actions;
};

TEST_F(DataServiceOnline, ConnectivityAndPendingReachTheSnapshot)
{
    signIn();
    backend.answer = [](const HttpRequest&) { return CannedReply::networkError(); };
    createTask(u"A"_s);
    createTask(u"B"_s);
    EXPECT_FALSE(service.getState()->online);
    EXPECT_EQ(service.getState()->pending, 2);

    backend.answer = nullptr;
    service.session()->online();
    EXPECT_TRUE(service.getState()->online);
    EXPECT_EQ(service.getState()->pending, 0);
}

TEST_F(DataServiceOnline, RejectedCreateVanishesAtOnceAndAFullReloadIsAsked)
{
    signIn();
    // Without a token nothing is sent, so all three mutations gather in the outbox and their ids
    // can be read before an answer is made up for them.
    backend.token.clear();
    const QString lone = createTask(u"Lone"_s);
    const QString kept = createTask(u"Kept"_s);
    service.dispatch(u"task.update",
                     QJsonObject{{u"id"_s, kept}, {u"patch"_s, QJsonObject{{u"priority"_s, 2}}}});
    const QList<sync::Mutation> outbox = service.session()->pending();
    // The answer below picks mutations by position: 0 is the create of the lone task, 1 the create
    // of the kept one, 2 its update. A different size would make those indexes wrong, so the test
    // stops here.
    ASSERT_EQ(outbox.size(), 3);
    ASSERT_EQ(taskIds(), (QSet<QString>{lone, kept}));

    // Both creates are refused; the update of the second still needs its row.
    backend.answer = [&](const HttpRequest& request) {
        return decide(request, {{outbox[0].clientId, u"rejected"_s}, {outbox[1].clientId, u"rejected"_s}},
                      {{outbox[0].clientId, u"42501"_s}, {outbox[1].clientId, u"42501"_s}});
    };
    backend.token = u"token-1"_s;
    await(service.session()->flush());

    // Looked at before waiting for the local writes: the row has to be gone from the snapshot as
    // soon as the flush ends.
    EXPECT_EQ(taskIds(), QSet<QString>{kept});
    EXPECT_FALSE(service.session()->store().get(u"tasks"_s, lone));
    // The delete in the local database may still be under way after the flush, so the record is
    // read after the session has settled.
    await(service.session()->settled());
    EXPECT_EQ(persistence->deleted, QStringList{u"tasks/"_s + lone});
    // The 4711 from signIn is gone, so the next reload can't carry on from there and miss the
    // server's state of the refused rows.
    EXPECT_EQ(service.cursor(), std::nullopt);
    EXPECT_EQ(reloads, 2); // one per rejected mutation
    EXPECT_EQ(service.getState()->pending, 0);
}

TEST_F(DataServiceOnline, SuccessReturnsTheMutationAndTellsTheListenersButChangesNothingLocally)
{
    signIn();
    const OnlineResult result = removeMember();

    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    ASSERT_TRUE(result.mutation);
    EXPECT_EQ(result.mutation->action, u"member.remove");
    // One batch with this single mutation: it travels alone and not along with an outbox.
    EXPECT_EQ(backend.batches, (QList<QStringList>{{result.mutation->clientId}}));
    EXPECT_EQ(actions, QStringList{u"member.remove"_s});
    EXPECT_EQ(service.getState()->pending, 0);
    EXPECT_FALSE(service.session()->store().get(u"client_members"_s, kClient));
    EXPECT_TRUE(service.undoHistory().isEmpty());
}

TEST_F(DataServiceOnline, FailuresAreReportedNotThrown)
{
    // What the server answers, and what the caller must get for it. The status is normally that of
    // the HTTP reply, and 0 when there was none. A reply of 200 that doesn't mention the mutation
    // is reported as 502, since success can't be read from it.
    struct Case {
        const char* name;
        std::function<CannedReply(const HttpRequest&)> answer;
        Reason reason;
        QString code;
        int status;
        bool online;
    };
    const Case cases[] = {
        {"no answer",
         [](const HttpRequest&) { return CannedReply::networkError(); },
         Reason::Offline,
         {},
         0,
         false},
        {"rejected",
         [](const HttpRequest& r) {
             const QString id = batchIds(r).first();
             return decide(r, {{id, u"rejected"_s}}, {{id, u"42501"_s}});
         },
         Reason::Rejected, u"42501"_s, 200, true},
        {"refused", [](const HttpRequest&) { return CannedReply::json(500, QJsonValue(u"boom"_s)); },
         Reason::Error, u"boom"_s, 500, true},
        {"reply without this mutation",
         [](const HttpRequest&) { return CannedReply::json(200, QJsonArray{}); },
         Reason::Error,
         {},
         502,
         true},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row leaves the service offline; this keeps that from carrying over into the
        // next one.
        service.setOnline(true);
        backend.answer = c.answer;
        const OnlineResult result = removeMember();
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.mutation);
        EXPECT_EQ(service.getState()->online, c.online);
    }
    // Checked once after the loop, so it covers each of the four failures: no listener was told.
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_EQ(service.getState()->pending, 0);
    EXPECT_TRUE(service.session()->store().allIncludingDeleted(u"client_members"_s).isEmpty());
}

TEST_F(DataServiceOnline, RefusedBeforeSending)
{
    // Each row lacks one thing that an online action needs; the rest of the row is in order, so
    // the refusal can be put down to that one thing.
    struct Case {
        const char* name;
        bool signedIn;
        QString token;
        QString action;
    };
    const Case cases[] = {
        {"no user", false, u"token-1"_s, u"member.remove"_s},
        {"no token", true, QString(), u"member.remove"_s},
        {"not an online action", true, u"token-1"_s, u"task.create"_s},
        {"unknown action", true, u"token-1"_s, u"member.vanish"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            signIn();
        else
            service.resetSession();
        backend.token = c.token;
        // All rows send the same parameters. The title is there for task.create, so that a missing
        // title can't be the reason for its refusal.
        const OnlineResult result = await(service.runOnline(
            c.action, QJsonObject{{u"client_id"_s, kClient}, {u"user_id"_s, kOther}, {u"title"_s, u"X"_s}}));
        EXPECT_EQ(result.reason, Reason::Error);
        EXPECT_FALSE(result.message.isEmpty());
    }
    EXPECT_TRUE(backend.transport.requests().isEmpty());
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(DataServiceOnline, AClosedSessionNoLongerReports)
{
    signIn();
    // Keeps the create in the outbox until the flush below, which needs something to send.
    backend.token.clear();
    createTask(u"A"_s);
    // Held here because resetSession makes the service let go of it while its flush is still
    // running.
    const std::shared_ptr<sync::SyncSession> old = service.session();
    backend.token = u"token-1"_s;
    backend.answer = [&](const HttpRequest&) {
        service.resetSession(); // signed out while the batch is out
        return CannedReply::networkError();
    };
    await(old->flush());
    // In an open session a network error switches the service offline, as the first test shows.
    // Here the answer comes after the session was closed, so neither the online flag nor a retry
    // timer may come of it.
    EXPECT_TRUE(service.isOnline());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace kelu::test
