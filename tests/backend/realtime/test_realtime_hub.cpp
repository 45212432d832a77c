/*
 * Runs realtime clients over real WebSockets against a live database, and follows changes from the
 * committed row to the frame a client receives. One fixture goes through the whole gateway. The
 * one derived from it adds a hub with a settable clock, for expiry, session and limit tests. The
 * usual path is to open, join with a token, write rows by SQL and wait for the frames. To show
 * that a frame did not come, a test first waits for a later one, because the absence checks look
 * only at frames already received.
 */
#include "RealtimeHubHarness.h"
#include "RealtimeTestClient.h"

#include "support/BackendFixture.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace kelu::backend::test
{
namespace
{

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using kelu::test::spinUntil;
using Client = std::unique_ptr<RealtimeTestClient>;

// The part after "realtime:" is the channel's own name, which the confirmation reports as "sync".
const QString kSync = u"realtime:sync"_s;

// The placeholder equals neither "ok" nor "error", so a reply that timed out fails either
// comparison and is named in the output.
QString status(const std::optional<QJsonObject>& reply)
{
    return reply ? reply->value(u"status"_s).toString() : u"<no reply>"_s;
}

// Empty both when no reply came and when the reply gives no reason, so tests compare it with a
// definite text or check that it is not empty.
QString reason(const std::optional<QJsonObject>& reply)
{
    return reply ? reply->value(u"response"_s).toObject().value(u"reason"_s).toString() : QString();
}

// How the server ended the client's channel on the sync topic: the message of its system
// error, once phx_close has followed it.
QString closedWith(RealtimeTestClient& client)
{
    // Each wait that fails returns a text of its own, so a failed comparison tells which of the
    // two frames was lacking.
    const auto error = client.waitForSystemError(kSync);
    if (!error)
        return u"<no system error>"_s;
    if (!client.waitForEvent(kSync, u"phx_close"_s))
        return u"<not closed>"_s;
    return error->value(u"payload"_s).toObject().value(u"message"_s).toString();
}

// A missing level on the way down gives an empty object, so a frame of another shape fails the
// comparison that follows.
QJsonObject changeData(const QJsonObject& frame)
{
    return frame.value(u"payload"_s).toObject().value(u"data"_s).toObject();
}

// Users, rows and clients over a fresh database with the whole gateway in front of it.
class RealtimeGateway : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a backend that
    // did not come up.
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ada = backend.createUser(u"ada@example.com"_s);
        bob = backend.createUser(u"bob@example.com"_s);
    }

    // A client of the gateway, joined to the sync channel on every realtime table.
    Client syncClient(const QString& userId, const QString& email)
    {
        auto client = std::make_unique<RealtimeTestClient>(backend.baseUrl(), backend.publishableKey());
        // These checks are not fatal because gtest's ASSERT macros need a function that returns
        // void. After a failed join the client is still returned, and the test goes on.
        EXPECT_TRUE(client->open());
        const auto reply = client->join(kSync, QString::fromLatin1(backend.accessTokenFor(userId, email)));
        EXPECT_EQ(status(reply), u"ok"_s) << reason(reply).toStdString();
        return client;
    }

    // Rows are written as the superuser, as another device's accepted change would be; the
    // triggers announce them all the same.
    QString insertReturningId(const QString& insert)
    {
        // The insert is pasted in as text and must not have a returning clause of its own.
        // Trimming takes off the line end around the single id.
        return backend.sql(u"with inserted as (%1 returning id) select id from inserted"_s.arg(insert))
            .trimmed();
    }
    QString newTask(const QString& creator, const QString& projectId = {})
    {
        // The quotes are added here and not in the statement, because a quoted 'null' would be
        // text that cannot be read as an id.
        const QString project = projectId.isEmpty() ? u"null"_s : u"'%1'"_s.arg(projectId);
        return insertReturningId(
            u"insert into public.tasks (id, created_by, project_id, title) values (gen_random_uuid(), '%1', %2, 'T')"_s
                .arg(creator, project));
    }
    // Waits until every change committed so far has been judged for this user's client: a
    // change of the user's own, committed last, arrives only after all earlier ones were
    // decided, since each user's changes go out in commit order.
    bool judged(RealtimeTestClient& client, const QString& userId)
    {
        // Each call adds a task of the user's own and uses up its frame. The client must be joined
        // with tasks among its tables, or the wait runs into its timeout.
        return client.waitForChange(u"tasks"_s, newTask(userId)).has_value();
    }
    QString newProject(const QString& owner)
    {
        return insertReturningId(
            u"insert into public.projects (id, owner_id, name) values (gen_random_uuid(), '%1', 'P')"_s.arg(
                owner));
    }

    kelu::test::BackendFixture backend;
    QString ada;
    QString bob;
};

// The same database with a hub of the test's own, whose clock and idle limit the test sets.
class RealtimeHubTest : public RealtimeGateway
{
protected:
    void SetUp() override
    {
        // The base comes first, since the harness needs the connection details of the database it
        // sets up.
        RealtimeGateway::SetUp();
        // The virtual call reaches the derived class's limit because SetUp runs on the finished
        // object. In a constructor it would give this class's 60 s.
        harness = std::make_unique<RealtimeHubHarness>(backend.database().conninfo(), idleLimit());
        ASSERT_TRUE(harness->start());
    }
    virtual std::chrono::milliseconds idleLimit() const { return 60s; }

    // An empty key stands for the harness's own. The open is expected to succeed even with a wrong
    // key or version, because the server refuses those only after the handshake.
    Client client(const QString& apiKey = {}, const QString& vsn = u"1.0.0"_s)
    {
        auto client = std::make_unique<RealtimeTestClient>(
            harness->baseUrl(), apiKey.isEmpty() ? harness->apiKey() : apiKey, vsn);
        EXPECT_TRUE(client->open());
        return client;
    }
    // Asks for a token on each call. Tests that need the same token twice fetch it themselves and
    // join by hand.
    Client joined(const QString& userId, const QString& topic = kSync)
    {
        auto c = client();
        const auto reply = c->join(topic, harness->tokenFor(userId));
        EXPECT_EQ(status(reply), u"ok"_s) << reason(reply).toStdString();
        return c;
    }

    // Declared in the derived class, so it is destroyed before the backend whose database it uses.
    std::unique_ptr<RealtimeHubHarness> harness;
};

// In either frame encoding a client asks for with `vsn`.
TEST_F(RealtimeGateway, JoinAnswersEverySubscriptionWithAnIdAndConfirms)
{
    // The client keeps frames of both encodings as objects, so the same checks serve for either
    // version.
    for (const QString& vsn : {u"1.0.0"_s, u"2.0.0"_s}) {
        SCOPED_TRACE(vsn.toStdString());
        RealtimeTestClient client(backend.baseUrl(), backend.publishableKey(), vsn);
        ASSERT_TRUE(client.open());
        const auto reply =
            client.join(kSync, QString::fromLatin1(backend.accessTokenFor(ada, u"ada@example.com"_s)));
        ASSERT_EQ(status(reply), u"ok"_s) << reason(reply).toStdString();

        const QJsonArray subscriptions =
            reply->value(u"response"_s).toObject().value(u"postgres_changes"_s).toArray();
        // Fatal, because the loop below indexes the table list by the position of the answer.
        ASSERT_EQ(subscriptions.size(), RealtimeTestClient::kSyncTables.size());
        std::set<qint64> ids;
        for (qsizetype i = 0; i < subscriptions.size(); ++i) {
            const QJsonObject entry = subscriptions.at(i).toObject();
            SCOPED_TRACE(entry.value(u"table"_s).toString().toStdString());
            // Answers are expected in the order of the request, since a client matches ids to its
            // subscriptions by position.
            EXPECT_EQ(entry.value(u"table"_s), RealtimeTestClient::kSyncTables.at(i));
            EXPECT_EQ(entry.value(u"event"_s), u"*"_s);
            EXPECT_EQ(entry.value(u"schema"_s), u"public"_s);
            // Checked before the conversion, because toInteger would quietly turn a value that is
            // no number into 0.
            ASSERT_TRUE(entry.value(u"id"_s).isDouble());
            ids.insert(entry.value(u"id"_s).toInteger());
        }
        // The set drops duplicates, so equal sizes mean that no two subscriptions share an id.
        EXPECT_EQ(ids.size(), size_t(subscriptions.size()));

        const auto system = client.waitForEvent(kSync, u"system"_s);
        ASSERT_TRUE(system.has_value());
        EXPECT_EQ(system->value(u"payload"_s).toObject(),
                  (QJsonObject{{u"status"_s, u"ok"_s},
                               {u"message"_s, u"Subscribed to PostgreSQL"_s},
                               {u"extension"_s, u"postgres_changes"_s},
                               {u"channel"_s, u"sync"_s}}));
        EXPECT_EQ(system->value(u"ref"_s), QJsonValue::Null);
    }
}

TEST_F(RealtimeGateway, OwnChangesArriveWithTheirKindNamingOnlyTheRow)
{
    RealtimeTestClient client(backend.baseUrl(), backend.publishableKey());
    ASSERT_TRUE(client.open());
    // Joining with tasks alone means the reply holds one subscription, and each frame must then
    // list exactly that id.
    const auto reply = client.join(
        kSync, QString::fromLatin1(backend.accessTokenFor(ada, u"ada@example.com"_s)), {u"tasks"_s});
    ASSERT_EQ(status(reply), u"ok"_s);
    const QJsonValue tasksId = reply->value(u"response"_s)
                                   .toObject()
                                   .value(u"postgres_changes"_s)
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(u"id"_s);

    // Visibility is judged when a change is delivered, so each change is awaited before the
    // next: an insert judged after the row was deleted again would rightly not be shown.
    const QString task = newTask(ada);
    const QJsonObject identity{{u"id"_s, task}};
    struct Step {
        // The order of the steps matters, as each builds on the row the last one left. The first
        // does nothing, because newTask has already made the insert it waits for.
        QString kind;
        std::function<void()> change;
        QJsonObject newRow;
        QJsonObject oldRow;
    };
    const Step steps[] = {
        {u"INSERT"_s, [] {}, identity, {}},
        {u"UPDATE"_s,
         [&] { backend.sql(u"update public.tasks set title = 'Renamed' where id = '%1'"_s.arg(task)); },
         identity, identity},
        {u"DELETE"_s,
         [&] { backend.sql(u"delete from public.tasks where id = '%1'"_s.arg(task)); },
         {},
         identity},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.kind.toStdString());
        step.change();
        const auto frame = client.waitForChange(u"tasks"_s, task);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->value(u"topic"_s), kSync);
        EXPECT_EQ(frame->value(u"ref"_s), QJsonValue::Null);
        EXPECT_EQ(frame->value(u"payload"_s).toObject().value(u"ids"_s), QJsonArray{tasksId});
        const QJsonObject data = changeData(*frame);
        EXPECT_EQ(data.value(u"type"_s), step.kind);
        EXPECT_EQ(data.value(u"schema"_s), u"public"_s);
        // A record the server left out reads as an empty object, which is what the steps give for
        // the side that does not apply.
        EXPECT_EQ(data.value(u"record"_s).toObject(), step.newRow);
        EXPECT_EQ(data.value(u"old_record"_s).toObject(), step.oldRow);
        EXPECT_FALSE(data.value(u"commit_timestamp"_s).toString().isEmpty());
    }
}

TEST_F(RealtimeGateway, ChangesReachOnlyTheUsersAllowedToSeeTheRow)
{
    // Both clients join before any row is written, so each change is made while both are
    // subscribed.
    auto adaClient = syncClient(ada, u"ada@example.com"_s);
    auto bobClient = syncClient(bob, u"bob@example.com"_s);

    const QString adasTask = newTask(ada);
    const QString bobsTask = newTask(bob);

    EXPECT_TRUE(adaClient->waitForChange(u"tasks"_s, adasTask).has_value());
    // Bob's own change comes after Ada's, so by now Ada's has been judged for Bob.
    ASSERT_TRUE(bobClient->waitForChange(u"tasks"_s, bobsTask).has_value());
    EXPECT_FALSE(bobClient->sawChange(u"tasks"_s, adasTask));
    EXPECT_FALSE(adaClient->sawChange(u"tasks"_s, bobsTask));
}

TEST_F(RealtimeGateway, SharingAProjectExtendsWhatAMemberSeesAndRemovalIsAnnouncedToTheRemoved)
{
    auto bobClient = syncClient(bob, u"bob@example.com"_s);
    const QString project = newProject(ada);
    const QString before = newTask(ada, project);
    // Without this wait the two checks below could pass merely because the frames had not arrived
    // yet.
    ASSERT_TRUE(judged(*bobClient, bob));
    EXPECT_FALSE(bobClient->sawChange(u"projects"_s, project));
    EXPECT_FALSE(bobClient->sawChange(u"tasks"_s, before));

    backend.sql(
        u"insert into public.project_members (project_id, user_id, role) values ('%1', '%2', 'editor')"_s.arg(
            project, bob));
    // The membership is looked up by the project's id, which is what the frame is expected to give
    // as the id of the row.
    const auto added = bobClient->waitForChange(u"project_members"_s, project);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(changeData(*added).value(u"type"_s), u"INSERT"_s);

    const QString shared = newTask(ada, project);
    EXPECT_TRUE(bobClient->waitForChange(u"tasks"_s, shared).has_value());

    backend.sql(
        u"delete from public.project_members where project_id = '%1' and user_id = '%2'"_s.arg(project, bob));
    // Bob is no longer a member once this delete is committed, yet he has to hear of it, or his
    // device would never learn that the project is gone.
    const auto removed = bobClient->waitForChange(u"project_members"_s, project);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(changeData(*removed).value(u"type"_s), u"DELETE"_s);

    const QString after = newTask(ada, project);
    ASSERT_TRUE(judged(*bobClient, bob));
    // Ada's task was committed before the one judged waited for, so a frame for it would be here
    // by now.
    EXPECT_FALSE(bobClient->sawChange(u"tasks"_s, after));
}

TEST_F(RealtimeGateway, ChangesFlowAgainAfterTheListeningConnectionIsKilled)
{
    auto client = syncClient(ada, u"ada@example.com"_s);
    // PostgreSQL shows the latest statement of each connection, so an idle listener still appears
    // with its LISTEN. The filter on the database leaves listeners of other databases on the same
    // server alone, and coalesce gives empty text and not null when there are none.
    const QString listeners =
        u"select coalesce(string_agg(pid::text, ',' order by pid), '') from pg_stat_activity "
        u"where query like 'LISTEN%' and datname = current_database()"_s;
    const QString killed = backend.sql(listeners).trimmed();
    ASSERT_FALSE(killed.isEmpty());
    backend.sql(u"select pg_terminate_backend(pid) from pg_stat_activity "
                u"where query like 'LISTEN%' and datname = current_database()"_s);

    // Listening again means a new backend has run LISTEN.
    const QStringList killedPids = killed.split(u',');
    const std::set<QString> old(killedPids.cbegin(), killedPids.cend());
    ASSERT_TRUE(spinUntil(
        [&] {
            // Empty parts are skipped because splitting an empty answer would otherwise give one
            // blank entry, which matches no old pid and would pass for a new listener. For the
            // same reason an empty list must not count, as none_of holds for it.
            const QStringList now = backend.sql(listeners).trimmed().split(u',', Qt::SkipEmptyParts);
            return !now.isEmpty() && std::none_of(now.cbegin(), now.cend(),
                                                  [&](const QString& pid) { return old.count(pid) > 0; });
        },
        15000));

    // Written only once a listener is back, since PostgreSQL does not keep notifications for a
    // session that was not listening when they were sent.
    const QString task = newTask(ada);
    EXPECT_TRUE(client->waitForChange(u"tasks"_s, task).has_value());
}

TEST_F(RealtimeHubTest, EventsKeepTheOrderOfTheirCommits)
{
    auto c = joined(ada);
    // One statement writes all twenty rows, ordered by g, and returns their ids, so the expected
    // order comes from the insert itself and not from timestamps.
    const QStringList ids = backend
                                .sql(u"with inserted as (insert into public.tasks (id, created_by, title) "
                                     u"select gen_random_uuid(), '%1', 'T' || g from generate_series(1, 20) "
                                     u"g order by g returning id) "
                                     u"select id from inserted"_s.arg(ada))
                                .trimmed()
                                .split(u'\n');
    ASSERT_EQ(ids.size(), 20);
    QStringList received;
    for (int i = 0; i < ids.size(); ++i) {
        // Takes the next change whatever its row. Waiting for a given id would find it anywhere
        // among the frames and hide a wrong order.
        const auto frame = c->waitForEvent(kSync, u"postgres_changes"_s);
        ASSERT_TRUE(frame.has_value()) << "after " << i << " events";
        received.append(changeData(*frame).value(u"record"_s).toObject().value(u"id"_s).toString());
    }
    EXPECT_EQ(received, ids);
}

TEST_F(RealtimeHubTest, HeartbeatsAreAnsweredAndStrayMessagesRefused)
{
    auto c = joined(ada);
    const QString heartbeat = c->send(u"phoenix"_s, u"heartbeat"_s);
    const auto answer = c->replyTo(heartbeat);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, (QJsonObject{{u"status"_s, u"ok"_s}, {u"response"_s, QJsonObject{}}}));

    struct Case {
        QString topic;
        QString event;
        QString reason;
    };
    // The two reasons tell apart what was wrong. On a topic the socket has joined, or on
    // "phoenix", the event is unknown. On a topic not joined, outside "realtime:" or with no name
    // after it, the topic itself is unmatched, even for a join.
    const Case cases[] = {
        {u"phoenix"_s, u"ping"_s, u"unknown event"_s},
        {u"phoenix"_s, u"phx_join"_s, u"unknown event"_s},
        {kSync, u"broadcast"_s, u"unknown event"_s},
        {u"realtime:other"_s, u"phx_leave"_s, u"unmatched topic"_s},
        {u"realtime:other"_s, u"access_token"_s, u"unmatched topic"_s},
        {u"room:lobby"_s, u"phx_join"_s, u"unmatched topic"_s},
        {u"realtime:"_s, u"phx_join"_s, u"unmatched topic"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.topic + u' ' + k.event).toStdString());
        const auto reply = c->replyTo(c->send(k.topic, k.event));
        EXPECT_EQ(status(reply), u"error"_s);
        EXPECT_EQ(reason(reply), k.reason);
    }
    // A refused message costs the client an error reply and not its connection.
    EXPECT_TRUE(c->isOpen());
}

TEST_F(RealtimeHubTest, JoinRefusesBadTokensAndConfigurations)
{
    RealtimeHubHarness stranger(backend.database().conninfo(), 60s); // signs with another secret
    const QJsonArray tasks{
        QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"tasks"_s}}};
    struct Case {
        const char* name;
        QJsonValue token;
        QJsonArray changes;
    };
    // Each case spoils either the token or the configuration and keeps the other valid. The
    // lifetime is in seconds, so -10 gives a token that has already run out when it is issued.
    const Case cases[] = {
        {"no token", QJsonValue::Undefined, tasks},
        {"not a token", u"not.a.token"_s, tasks},
        {"another secret's token", stranger.tokenFor(ada), tasks},
        {"expired token", harness->tokenFor(ada, -10), tasks},
        {"anonymous token", harness->tokenFor(ada, 3600, u"anon"_s), tasks},
        {"token without a user", harness->tokenFor(QString()), tasks},
        {"table outside the realtime tables",
         harness->tokenFor(ada),
         {QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"auth"_s}, {u"table"_s, u"users"_s}}}},
        {"row filter",
         harness->tokenFor(ada),
         {QJsonObject{{u"event"_s, u"*"_s},
                      {u"schema"_s, u"public"_s},
                      {u"table"_s, u"tasks"_s},
                      {u"filter"_s, u"created_by=eq.%1"_s.arg(bob)}}}},
    };
    // All cases share one socket, which shows that a refused join leaves it usable for the next.
    auto c = client();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QJsonObject payload{{u"config"_s, QJsonObject{{u"postgres_changes"_s, k.changes}}}};
        // The case without a token leaves the key out altogether and does not send a null.
        if (!k.token.isUndefined())
            payload.insert(u"access_token"_s, k.token);
        const auto reply = c->replyTo(c->send(kSync, u"phx_join"_s, payload));
        EXPECT_EQ(status(reply), u"error"_s);
        EXPECT_FALSE(reason(reply).isEmpty());
        // Not joined: the topic is still unknown on this socket.
        EXPECT_EQ(reason(c->replyTo(c->send(kSync, u"phx_leave"_s))), u"unmatched topic"_s);
    }
    // A timeout of 0 looks only at what has already arrived. A confirmation among those frames
    // would mean that a refused join had subscribed after all.
    EXPECT_FALSE(c->waitForEvent(kSync, u"system"_s, 0).has_value());
}

TEST_F(RealtimeHubTest, LeavingAChannelEndsItsEventsOnly)
{
    auto c = joined(ada);
    // A second channel on the same socket for the same user, so that the topic alone decides which
    // of them ends.
    ASSERT_EQ(status(c->join(u"realtime:other"_s, harness->tokenFor(ada))), u"ok"_s);

    const QString leave = c->send(kSync, u"phx_leave"_s);
    EXPECT_EQ(status(c->replyTo(leave)), u"ok"_s);
    EXPECT_TRUE(c->waitForEvent(kSync, u"phx_close"_s).has_value());

    const QString task = newTask(ada);
    auto onTopic = [&](const QString& topic) {
        // The topic is copied into the inner function because the parameter is gone when the outer
        // call returns. The task outlives both and can be held by reference.
        return [&, topic](const QJsonObject& f) {
            return f.value(u"topic"_s) == topic && isChangeOf(f, u"tasks"_s, task);
        };
    };
    EXPECT_TRUE(c->waitFor(onTopic(u"realtime:other"_s)).has_value());
    // The server writes in order: what was due to the left channel would precede this answer.
    ASSERT_TRUE(c->replyTo(c->send(u"phoenix"_s, u"heartbeat"_s)).has_value());
    EXPECT_FALSE(c->waitFor(onTopic(kSync), 0).has_value());
}

TEST_F(RealtimeHubTest, ARenewedTokenKeepsAChannelAndAnExpiredOrInvalidOneEndsIt)
{
    auto renewed = client();
    auto lapsed = client();
    auto refused = client();
    // Plain pointers, because a braced list would have to copy the unique_ptrs. The tokens last 60
    // seconds, short enough for the clock step below to outrun them.
    for (auto* c : {renewed.get(), lapsed.get(), refused.get()})
        ASSERT_EQ(status(c->join(kSync, harness->tokenFor(ada, 60))), u"ok"_s);

    refused->send(kSync, u"access_token"_s, {{u"access_token"_s, u"x.y.z"_s}});
    EXPECT_TRUE(refused->waitForSystemError(kSync).has_value());
    EXPECT_TRUE(refused->waitForEvent(kSync, u"phx_close"_s).has_value());

    // Two minutes later the first tokens have run out; one client has handed over a new one.
    harness->setNowMs(harness->nowMs() + 120'000);
    // The step of 120 s is twice the tokens' 60 s, so the renewal arrives after the old token ran
    // out, and the channel is still expected to be kept.
    const auto renewal = renewed->replyTo(
        renewed->send(kSync, u"access_token"_s, {{u"access_token"_s, harness->tokenFor(ada)}}));
    EXPECT_EQ(status(renewal), u"ok"_s);

    const QString task = newTask(ada);
    EXPECT_TRUE(renewed->waitForChange(u"tasks"_s, task).has_value());

    EXPECT_EQ(closedWith(*lapsed), u"token expired"_s);
    // Asked only after the close has been received, because sawChange does not wait.
    EXPECT_FALSE(lapsed->sawChange(u"tasks"_s, task));
    EXPECT_FALSE(refused->sawChange(u"tasks"_s, task));
}

TEST_F(RealtimeHubTest, AChannelLivesOnlyWhileItsSessionDoesAtTheAccountsLevel)
{
    // Kept so that the very same token can be tried again after its session was revoked.
    const QString firstToken = harness->tokenFor(ada);
    auto first = client();
    ASSERT_EQ(status(first->join(kSync, firstToken)), u"ok"_s);
    // The user signs out everywhere; what the hub remembered of the session runs out.
    backend.sql(u"update auth.sessions set revoked_at = now() where user_id = '%1'"_s.arg(ada));
    // One second past the time the guard remembers a session. Without the step the hub could still
    // go by what it knew before the sign-out.
    harness->setNowMs(harness->nowMs() + SessionGuard::CacheMs + 1000);

    auto second = joined(ada); // signed in again
    const QString task = newTask(ada);
    EXPECT_TRUE(second->waitForChange(u"tasks"_s, task).has_value());
    EXPECT_EQ(closedWith(*first), u"session ended"_s);
    EXPECT_FALSE(first->sawChange(u"tasks"_s, task));

    // Only the channel ended, so the socket can still ask. The token has not changed, and it is
    // refused for the state of its session.
    const auto rejoin = first->join(kSync, firstToken);
    EXPECT_EQ(status(rejoin), u"error"_s);
    EXPECT_EQ(reason(rejoin), u"session ended"_s);
    // Handing a working channel the token of a revoked session ends it, although the one it joined
    // with was still good.
    second->send(kSync, u"access_token"_s, {{u"access_token"_s, firstToken}});
    EXPECT_EQ(closedWith(*second), u"session ended"_s);

    // With a verified second factor, a session signed in by mail alone gets no channel.
    backend.sql(u"insert into auth.mfa_factors (user_id, factor_type, status, secret_sealed, created_at, updated_at) "
                "values ('%1', 'totp', 'verified', '00', now(), now())"_s.arg(bob));
    auto bobs = client();
    // The token is issued once and used for both joins. What changes in between is the session's
    // row, so the level must be read from there and not from the token.
    const QString bobsToken = harness->tokenFor(bob);
    const auto refused = bobs->join(kSync, bobsToken);
    EXPECT_EQ(status(refused), u"error"_s);
    EXPECT_EQ(reason(refused), u"second factor required"_s);
    // Once the session passed the factor, the same token joins.
    backend.sql(u"update auth.sessions set aal = 'aal2' where user_id = '%1'"_s.arg(bob));
    // The refusal also rested on a remembered session, so the clock has to pass the cache time
    // again before the new level counts.
    harness->setNowMs(harness->nowMs() + SessionGuard::CacheMs + 1000);
    EXPECT_EQ(status(bobs->join(kSync, bobsToken)), u"ok"_s);
}

TEST_F(RealtimeHubTest, AUserHasChannelsOnAFewSocketsAtMost)
{
    // With a limit of two, the third socket is the first to be refused.
    harness->hub().setMaxSocketsPerUser(2);
    auto first = joined(ada);
    auto second = joined(ada);
    // More channels on a socket the user has already are no new socket.
    EXPECT_EQ(status(second->join(u"realtime:other"_s, harness->tokenFor(ada))), u"ok"_s);
    auto third = client();
    const auto refused = third->join(kSync, harness->tokenFor(ada));
    EXPECT_EQ(status(refused), u"error"_s);
    EXPECT_EQ(reason(refused), u"too many connections"_s);

    // Other users are not held back, but a channel handed the full user's token ends.
    auto bobs = joined(bob);
    // The new token would move Bob's channel over to Ada, who already has her two sockets, so the
    // limit holds for a change of user as well as for a join.
    bobs->send(kSync, u"access_token"_s, {{u"access_token"_s, harness->tokenFor(ada)}});
    EXPECT_EQ(closedWith(*bobs), u"too many connections"_s);

    // Once one of the user's sockets is gone, another may join.
    first.reset();
    // Four sockets were open, and dropping the first leaves three: Ada's second, the refused third
    // and Bob's, whose channel ended but whose socket did not. The wait is needed because the hub
    // learns of the close only some time after the client is destroyed.
    ASSERT_TRUE(spinUntil([&] { return harness->hub().connectionCount() == 3; }));
    EXPECT_EQ(status(third->join(kSync, harness->tokenFor(ada))), u"ok"_s);
}

TEST_F(RealtimeHubTest, MisbehavingSocketsAreClosed)
{
    // An empty key means the harness's own, and the version defaults to "1.0.0", so a case names
    // only what it departs from.
    struct Case {
        const char* name;
        std::function<void(RealtimeTestClient&)> misbehave;
        QString apiKey;
        QWebSocketProtocol::CloseCode code;
        QString vsn = u"1.0.0"_s;
    };
    const Case cases[] = {
        {"malformed JSON",
         [](RealtimeTestClient& c) { c.sendRaw(u"{\"topic\":"_s); },
         {},
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"JSON but no frame",
         [](RealtimeTestClient& c) { c.sendRaw(u"[1,2,3]"_s); },
         {},
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"frame over 64 KiB",
         [](RealtimeTestClient& c) {
             // The padding alone is 64 * 1024 = 65536 characters, so the JSON around it takes the
             // frame over the limit.
             c.send(u"phoenix"_s, u"heartbeat"_s, {{u"pad"_s, QString(64 * 1024, u'x')}});
         },
         {},
         QWebSocketProtocol::CloseCodeTooMuchData},
        {"binary frame",
         [](RealtimeTestClient& c) { c.sendBinary("\x01\x02"); },
         {},
         QWebSocketProtocol::CloseCodeDatatypeNotSupported},
        {"wrong API key", [](RealtimeTestClient&) {}, u"sb_publishable_wrong"_s,
         QWebSocketProtocol::CloseCodePolicyViolated},
        {"a protocol version we do not speak",
         [](RealtimeTestClient&) {},
         {},
         QWebSocketProtocol::CloseCodeProtocolError,
         u"3.0.0"_s},
        {"a v1 frame on a v2 socket",
         [](RealtimeTestClient& c) {
             // A heartbeat that a version one socket would answer, so only the mismatch of
             // encodings can be the reason for closing.
             c.sendRaw(u"{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"1\"}"_s);
         },
         {},
         QWebSocketProtocol::CloseCodePolicyViolated,
         u"2.0.0"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = client(k.apiKey, k.vsn);
        // Does nothing in the cases of a wrong key or version, where opening the connection is
        // already enough for the server to close it.
        k.misbehave(*c);
        ASSERT_TRUE(c->waitClosed());
        EXPECT_EQ(c->closeCode(), k.code);
    }
    // Each client is destroyed at the end of its round, and the hub must not go on counting
    // sockets that it closed itself.
    EXPECT_TRUE(spinUntil([&] { return harness->hub().connectionCount() == 0; }));
}

class RealtimeHubIdle : public RealtimeHubTest
{
protected:
    // Short enough to wait out in a test, yet several times the 150 ms between heartbeats below.
    std::chrono::milliseconds idleLimit() const override { return 800ms; }
};

TEST_F(RealtimeHubIdle, SilentConnectionsAreClosedWhileHeartbeatsKeepOthersOpen)
{
    auto silent = client();
    auto beating = client();
    // Sends a heartbeat, then waits up to 150 ms for the condition, for at most the given number
    // of rounds. It stops early once the condition holds.
    auto beatFor = [&](int rounds, const std::function<bool()>& until) {
        for (int i = 0; i < rounds && !until(); ++i) {
            beating->send(u"phoenix"_s, u"heartbeat"_s);
            spinUntil(until, 150);
        }
    };

    // Forty rounds allow up to 6 s for the silent socket to be closed, against a limit of 800 ms,
    // and the other socket beats all the while.
    beatFor(40, [&] { return !silent->isOpen(); });
    ASSERT_FALSE(silent->isOpen());
    EXPECT_EQ(silent->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // Well past the limit since it connected, the beating connection lives on its heartbeats.
    beatFor(8, [] { return false; });
    // Eight rounds of 150 ms come to 1200 ms, so without its heartbeats this connection would have
    // passed the limit of 800 ms.
    EXPECT_TRUE(beating->isOpen());
    // No more heartbeats are sent from here on, so the same connection now falls silent and must
    // be closed in its turn.
    EXPECT_TRUE(beating->waitClosed());
    EXPECT_TRUE(spinUntil([&] { return harness->hub().connectionCount() == 0; }));
}

} // namespace
} // namespace kelu::backend::test
