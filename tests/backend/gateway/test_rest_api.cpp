/*
 * Sends requests to a running gateway backed by a real database and checks the status, the JSON
 * and which rows each user gets to see. One fixture serves the whole suite and nothing is cleaned
 * up between tests; they stay apart because each gets two newly created users and fresh ids. Data
 * enters either as mutations through the apply_mutations procedure, under the user's own token, or
 * as direct SQL where a test needs rows it does not create through the API. Reads then go through
 * the table endpoints, often once as each user, so that visibility is tested together with
 * content.
 */
#include "auth/Jwt.h"
#include "rest/RestSchema.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/BackendFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelu::backend;
using kelu::test::BackendFixture;
using kelu::test::HttpReply;

namespace
{

// The form without braces is also how PostgreSQL prints a uuid, so these texts can be compared
// directly with ids read back from a reply.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Time and device are fixed, so only the counter orders two clocks. It is padded to four digits,
// which makes text order agree with number order up to 9999: hlc(1) gives
// "1735689600000:0001:device1".
QString hlc(int counter = 0)
{
    return QStringLiteral("1735689600000:%1:device1").arg(counter, 4, 10, QLatin1Char('0'));
}

// One row change inside a mutation. Operations that touch the same row at different times should
// get rising counters, as their clocks are otherwise identical.
QJsonObject op(const QString& table, const QString& id, const QString& kind, const QJsonObject& values,
               int counter = 0)
{
    return {{"table", table}, {"id", id}, {"kind", kind}, {"values", values}, {"hlc", hlc(counter)}};
}

// Each call draws a new client_id, so two calls with equal arguments are two different mutations.
// To send the same one again, keep the returned object and reuse it.
QJsonObject mutation(const QString& action, const QStringList& entityIds, const QJsonArray& ops)
{
    return {{"client_id", newId()},
            {"action", action},
            {"actor", "user"},
            {"payload", QJsonObject{}},
            {"inverse", QJsonValue::Null},
            {"entity_ids", QJsonArray::fromStringList(entityIds)},
            {"ops", ops}};
}

// The procedure takes a single parameter named batch, so the list is wrapped in an object with
// that key.
QByteArray batchOf(const QJsonArray& mutations)
{
    return QJsonDocument(QJsonObject{{"batch", mutations}}).toJson(QJsonDocument::Compact);
}

// Two people, each with a token, in the shared database of the suite.
struct User {
    QString id;
    QString email;
    QByteArray token;
};

// The fixture is static because googletest builds a new RestApiTest object for each test, while
// the gateway and its database are set up once for them all. The two users are ordinary members
// and so differ from test to test.
class RestApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { fixture = new BackendFixture; }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    // Checked here and not in the suite setup, so that each test reports the fixture's error and
    // skips its body instead of working with a fixture that failed.
    void SetUp() override
    {
        ASSERT_TRUE(fixture->ok()) << fixture->error().toStdString();
        alice = newUser(QStringLiteral("alice"));
        bob = newUser(QStringLiteral("bob"));
    }

    static User newUser(const QString& name)
    {
        // Keeps counting across tests, since the database keeps earlier users: the first test gets
        // alice.1 and bob.2, the next alice.3 and bob.4, and no address comes up twice.
        static int counter = 0;
        User user;
        user.email = QStringLiteral("%1.%2@example.com").arg(name).arg(++counter);
        user.id = fixture->createUser(user.email);
        user.token = fixture->accessTokenFor(user.id, user.email);
        return user;
    }

    // Applies mutations as the user; answers the per-mutation statuses.
    static QStringList apply(const User& user, const QJsonArray& mutations)
    {
        const HttpReply reply =
            fixture->post(QStringLiteral("/rest/v1/rpc/apply_mutations"), batchOf(mutations), user.token);
        // The status covers the request as a whole. A mutation the database rejects still comes
        // back inside a 200 reply, so callers have to compare the returned statuses.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QStringList statuses;
        // One status for each result in the order of the reply. A body that is not an array yields
        // an empty list, which then fails the caller's comparison.
        for (const QJsonValue& result : reply.json().array())
            statuses.append(result.toObject().value("status").toString());
        return statuses;
    }

    // These expectations do not stop the test: an error reply is recorded as a failure and comes
    // back as an empty array. Callers that index into the result therefore assert its size first
    // where a missing row is likely.
    static QJsonArray rows(const QString& pathAndQuery, const User& user)
    {
        const HttpReply reply = fixture->get(pathAndQuery, user.token);
        EXPECT_EQ(reply.status, 200) << pathAndQuery.toStdString() << " " << reply.body.toStdString();
        EXPECT_TRUE(reply.json().isArray()) << reply.body.toStdString();
        return reply.json().array();
    }

    // A row without the key adds an empty text instead of being skipped, so the list is as long as
    // the array.
    static QStringList idsOf(const QJsonArray& array, const char* key = "id")
    {
        QStringList ids;
        for (const QJsonValue& row : array)
            ids.append(row.toObject().value(QLatin1String(key)).toString());
        return ids;
    }

    // Goes through the API as the owner, not through SQL, so whatever the database does when a
    // project is created happens here too. The project test relies on this for the owner's
    // membership.
    QString createProject(const User& owner, const QString& name)
    {
        const QString id = newId();
        const QStringList statuses = apply(
            owner, {mutation("project.create", {id},
                             {op("projects", id, "insert", {{"name", name}, {"owner_id", owner.id}})})});
        EXPECT_EQ(statuses, QStringList{"applied"});
        return id;
    }

    static BackendFixture* fixture;
    User alice;
    User bob;
};

BackendFixture* RestApiTest::fixture = nullptr;

} // namespace

TEST_F(RestApiTest, EachUserReadsOwnRowsOnly)
{
    const QString taskId = newId();
    // Kept in a variable because the repeat below must carry the same client_id to be recognised
    // as a duplicate.
    const QJsonObject create =
        mutation("task.create", {taskId},
                 {op("tasks", taskId, "insert",
                     {{"title", "Buy milk"}, {"created_by", alice.id}, {"status", "todo"}})});
    EXPECT_EQ(apply(alice, {create}), QStringList{"applied"});
    // The same mutation arriving again changes nothing.
    EXPECT_EQ(apply(alice, {create}), QStringList{"duplicate"});

    // The query of a client catching up on changes: rows above a known server_seq, in that order,
    // up to a limit. Starting from 0 asks for everything the user may see.
    const QString changes =
        QStringLiteral("/rest/v1/tasks?select=id,title,status,due_time,field_clock,server_seq"
                       "&server_seq=gt.0&order=server_seq&limit=1000");
    const QJsonArray own = rows(changes, alice);
    // A single row also shows that the duplicate did not insert a second task.
    ASSERT_EQ(own.size(), 1);
    const QJsonObject task = own[0].toObject();
    EXPECT_EQ(task.value("id").toString(), taskId);
    EXPECT_EQ(task.value("title").toString(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(task.value("due_time").isNull());
    EXPECT_TRUE(task.value("server_seq").isDouble()); // a number, not a text
    EXPECT_TRUE(task.value("field_clock").isObject());

    // Rows of other people are filtered out, not refused: bob gets status 200 and an empty array
    // for the same query.
    EXPECT_EQ(rows(changes, bob), QJsonArray());
    EXPECT_EQ(rows(QStringLiteral("/rest/v1/tasks?select=id"), alice).size(), 1);

    // Without a token the caller is anonymous, who may read none of it.
    const HttpReply anonymous = fixture->get(changes);
    // 42501 is PostgreSQL's code for insufficient privilege. Here it comes with 401, while a known
    // user's rejected change further down carries it inside a 200 reply.
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.json().object().value("code").toString(), QStringLiteral("42501"));
}

TEST_F(RestApiTest, AProjectBecomesVisibleToItsMembersAndOnlyReadableToViewers)
{
    const QString projectId = createProject(alice, QStringLiteral("Launch"));
    const QString taskId = newId();
    EXPECT_EQ(
        apply(alice,
              {mutation("task.create", {taskId},
                        {op("tasks", taskId, "insert",
                            {{"title", "Plan"}, {"created_by", alice.id}, {"project_id", projectId}})})}),
        QStringList{"applied"});

    // Asks for both profiles at once, so the same query can be compared before and after sharing.
    // At first bob gets only his own, although alice's id is in the list.
    const QString profiles =
        QStringLiteral("/rest/v1/public_profiles?select=id,display_name&id=in.(%1,%2)").arg(alice.id, bob.id);
    EXPECT_EQ(rows(QStringLiteral("/rest/v1/projects?select=id"), bob), QJsonArray());
    EXPECT_EQ(idsOf(rows(profiles, bob)), QStringList{bob.id});

    // Adds the membership directly in the database, with no invitation involved. The reads that
    // follow use bob's existing token, so the new access must take effect without a new sign-in.
    fixture->sql(
        QStringLiteral("insert into public.project_members (project_id, user_id, role) values ('%1', '%2', "
                       "'viewer')")
            .arg(projectId, bob.id));

    EXPECT_EQ(idsOf(rows(QStringLiteral("/rest/v1/projects?select=id,name"), bob)), QStringList{projectId});
    EXPECT_EQ(idsOf(rows(QStringLiteral("/rest/v1/tasks?select=id&project_id=eq.") + projectId, bob)),
              QStringList{taskId});
    QStringList visible = idsOf(rows(profiles, bob));
    // The query names no order, so both lists are sorted before they are compared.
    visible.sort();
    QStringList both{alice.id, bob.id};
    both.sort();
    EXPECT_EQ(visible, both);
    const QJsonArray members =
        rows(QStringLiteral("/rest/v1/project_members?select=user_id,role&project_id=eq.") + projectId, bob);
    QStringList roles;
    for (const QJsonValue& member : members)
        roles.append(member.toObject().value("role").toString());
    roles.sort();
    // The test inserted only the viewer. The owner's row came into being with the project itself.
    EXPECT_EQ(roles, (QStringList{"owner", "viewer"}));

    // A viewer's change is refused by the database's rules, through the same endpoint.
    const HttpReply refused =
        fixture->post(QStringLiteral("/rest/v1/rpc/apply_mutations"),
                      batchOf({mutation("task.update", {taskId},
                                        {op("tasks", taskId, "update", {{"title", "Mine now"}}, 1)})}),
                      bob.token);
    ASSERT_EQ(refused.status, 200);
    const QJsonObject result = refused.json().array().at(0).toObject();
    EXPECT_EQ(result.value("status").toString(), QStringLiteral("rejected"));
    EXPECT_EQ(result.value("code").toString(), QStringLiteral("42501"));
    // Read back as alice, who may see the task in any case, to show that the rejected title was
    // not stored.
    EXPECT_EQ(
        rows(QStringLiteral("/rest/v1/tasks?select=title&id=eq.") + taskId, alice).at(0)["title"].toString(),
        QStringLiteral("Plan"));
}

TEST_F(RestApiTest, OnDemandReadsFilterOrderAndShapeTheirRows)
{
    // Notifications: unread only, newest first, timestamps as ISO texts with offset.
    fixture->sql(QStringLiteral(
                     "insert into public.notifications (user_id, kind, payload, read_at, created_at) values "
                     "('%1', 'invite', '{\"name\":\"Launch\"}', null, '2025-01-01T10:00:00Z'), "
                     "('%1', 'task_assigned', '{}', null, '2025-01-02T10:00:00Z'), "
                     "('%1', 'invite', '{}', '2025-01-03T00:00:00Z', '2025-01-03T10:00:00Z')")
                     .arg(alice.id));
    const QString unread = QStringLiteral("/rest/v1/notifications?select=id,kind,payload,read_at,created_at"
                                          "&read_at=is.null&order=created_at.desc&limit=50");
    const QJsonArray notifications = rows(unread, alice);
    // Three rows were inserted, but the one from 3 January has a read_at and drops out. Newest
    // first then puts 2 January at index 0 and 1 January at index 1.
    ASSERT_EQ(notifications.size(), 2);
    EXPECT_EQ(notifications[0]["kind"].toString(), QStringLiteral("task_assigned"));
    EXPECT_EQ(notifications[0]["created_at"].toString(), QStringLiteral("2025-01-02T10:00:00+00:00"));
    EXPECT_EQ(notifications[1]["payload"].toObject(), QJsonObject({{"name", "Launch"}}));
    EXPECT_EQ(rows(unread, bob), QJsonArray());

    // Integrations: two fields picked out of the stored settings, under their aliases.
    const QJsonArray tasklists{QJsonObject{{"id", "l1"}, {"title", "Work"}, {"isDefault", true}}};
    // The settings hold a third entry, "token", which the select below does not ask for. It is
    // there to show that picking two paths does not bring the rest along.
    fixture->sql(
        QStringLiteral(
            "insert into public.integrations (id, user_id, provider, status, settings, tasks_config) "
            "values (gen_random_uuid(), '%1', 'google', 'active', "
            "'{\"availableTasklists\":%2,\"tasklists\":{\"l1\":{\"status\":\"ok\"}},\"token\":\"x\"}', "
            "'{\"enabled\":true}')")
            .arg(alice.id, QString::fromUtf8(QJsonDocument(tasklists).toJson(QJsonDocument::Compact))));
    const QJsonArray integrations =
        rows(QStringLiteral(
                 "/rest/v1/integrations?select=id,status,account_email,last_sync_at,last_error,tasks_config,"
                 "google_tasklists:settings->availableTasklists,google_tasklist_state:settings->tasklists"
                 "&provider=eq.google"),
             alice);
    ASSERT_EQ(integrations.size(), 1);
    const QJsonObject integration = integrations[0].toObject();
    EXPECT_EQ(integration["google_tasklists"].toArray(), tasklists);
    EXPECT_EQ(integration["google_tasklist_state"].toObject(),
              QJsonObject({{"l1", QJsonObject{{"status", "ok"}}}}));
    // The paths must appear under their aliases only, never with the whole settings object beside
    // them.
    EXPECT_FALSE(integration.contains("settings"));
    EXPECT_EQ(integration["tasks_config"].toObject(), QJsonObject({{"enabled", true}}));

    // Pending invitations: a time bound sent URL-encoded, with its "+" offset intact.
    const QString projectId = createProject(alice, QStringLiteral("Invites"));
    // Only the first row passes both filters: "late" has an expiry in the past and "done" has been
    // accepted. The margins of a day and a minute leave room for a small difference between the
    // database's clock and the test's.
    fixture->sql(QStringLiteral(
                     "insert into public.project_invites (project_id, email, role, invited_by, expires_at, "
                     "accepted_at, created_at) values "
                     "('%1', 'live@example.com', 'editor', '%2', now() + interval '1 day', null, now()), "
                     "('%1', 'late@example.com', 'editor', '%2', now() - interval '1 minute', null, now()), "
                     "('%1', 'done@example.com', 'viewer', '%2', now() + interval '1 day', now(), now())")
                     .arg(projectId, alice.id));
    const QString now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz+00:00"));
    // Encoding turns ":" into %3A and "+" into %2B. Both values go into one arg call, which
    // replaces the markers in a single pass; in chained calls, the %3 of an encoded colon could be
    // taken for a marker.
    const QJsonArray invites = rows(
        QStringLiteral("/rest/v1/project_invites?select=id,email,role,expires_at,created_at&project_id=eq.%1"
                       "&accepted_at=is.null&expires_at=gt.%2&order=created_at")
            .arg(projectId, QString::fromLatin1(QUrl::toPercentEncoding(now))),
        alice);
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0]["email"].toString(), QStringLiteral("live@example.com"));

    // The action log entries that name one task, found by array containment.
    const QString taskId = newId();
    apply(alice,
          {mutation("task.create", {taskId},
                    {op("tasks", taskId, "insert", {{"title", "Logged"}, {"created_by", alice.id}})})});
    // "cs" asks for rows whose array contains all the listed elements, written as a PostgreSQL
    // array literal, so a list of one id finds each entry that names the task.
    const QString history =
        QStringLiteral("/rest/v1/action_log?select=id,user_id,actor,action,payload,created_at,"
                       "undone_at&entity_ids=cs.{%1}&order=created_at.desc&limit=30")
            .arg(taskId);
    const QJsonArray entries = rows(history, alice);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0]["id"].isDouble());
    EXPECT_EQ(entries[0]["action"].toString(), QStringLiteral("task.create"));
    EXPECT_EQ(rows(history, bob), QJsonArray());

    // A pending account deletion, readable by its owner only.
    const QString deletion = QStringLiteral("/rest/v1/account_deletions?select=due_at,requested_at");
    // Reading before the insert shows that having no pending deletion is an empty list and not an
    // error.
    EXPECT_EQ(rows(deletion, alice), QJsonArray());
    fixture->sql(QStringLiteral("insert into public.account_deletions (user_id, requested_at, due_at) values "
                                "('%1', '2025-03-01T00:00:00Z', '2025-03-31T00:00:00Z')")
                     .arg(alice.id));
    const QJsonArray pending = rows(deletion, alice);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0]["due_at"].toString(), QStringLiteral("2025-03-31T00:00:00+00:00"));
    EXPECT_EQ(rows(deletion, bob), QJsonArray());
}

TEST_F(RestApiTest, RefusalsComeWithTheirStatusAndTheApiErrorShape)
{
    const GatewayContext& context = fixture->gateway().context();
    // Uses the gateway's own clock, so the expiry times below are relative to the time it judges
    // them by. Token times are in seconds, hence the division by 1000.
    const qint64 now = context.nowMs() / 1000;
    // Subject and audience stay the same; only the signing secret, the role and the expiry vary.
    // Each token below departs from an acceptable one in just one of them, so its refusal has one
    // possible cause.
    const auto tokenWith = [&](const Jwt& jwt, const QString& role, qint64 exp) {
        return jwt.sign(
            {{"sub", alice.id}, {"role", role}, {"aud", "authenticated"}, {"exp", exp}, {"iat", now - 10}});
    };
    const QByteArray expired = tokenWith(context.jwt, "authenticated", now - 1);
    // The claims are in order and the expiry lies ten minutes ahead, which leaves the signature as
    // the only thing to object to.
    const QByteArray forged = tokenWith(Jwt("another secret of 32 bytes length"), "authenticated", now + 600);
    // Properly signed and unexpired, so it shows that a good signature alone does not let a caller
    // choose any role.
    const QByteArray serviceRole = tokenWith(context.jwt, "service_role", now + 600);
    const QByteArray rpc = "/rest/v1/rpc/apply_mutations";

    struct Case {
        const char* name;
        QByteArray method;
        QByteArray path;
        QByteArray body;
        QByteArray token;
        int status;
        const char* code;
        const char* message; // checked when given
    };
    // An empty token stands for an anonymous caller. The rows cover values and columns, unknown
    // names, wrong methods, unusable bodies and bad tokens. A forged token and one with the wrong
    // role share the same message, so the reply does not reveal which check failed.
    const Case cases[] = {
        {"value of the wrong type",
         "GET",
         "/rest/v1/tasks?select=id&id=eq.not-a-uuid",
         {},
         alice.token,
         400,
         "22P02",
         nullptr},
        {"column not exposed",
         "GET",
         "/rest/v1/project_invites?select=token_hash",
         {},
         alice.token,
         400,
         "42703",
         nullptr},
        {"unknown table", "GET", "/rest/v1/secrets?select=id", {}, alice.token, 404, "42P01", nullptr},
        {"write to a table", "POST", "/rest/v1/tasks", "{}", alice.token, 405, "PGRST117", nullptr},
        {"procedure read with GET", "GET", rpc, {}, alice.token, 405, "PGRST117", nullptr},
        {"malformed JSON", "POST", rpc, "{\"batch\": [", alice.token, 400, "PGRST102", nullptr},
        {"body not an object", "POST", rpc, "[1]", alice.token, 400, "PGRST102", nullptr},
        {"batch not a list", "POST", rpc, "{\"batch\": {}}", alice.token, 400, "22023", nullptr},
        {"unknown procedure", "POST", "/rest/v1/rpc/drop_all", "{}", alice.token, 404, "PGRST202", nullptr},
        {"anonymous procedure call", "POST", rpc, "{\"batch\": []}", {}, 401, "42501", nullptr},
        {"expired token", "GET", "/rest/v1/tasks?select=id", {}, expired, 401, "PGRST301", "JWT expired"},
        {"forged token", "GET", "/rest/v1/tasks?select=id", {}, forged, 401, "PGRST301", "invalid JWT"},
        {"token of another role",
         "GET",
         "/rest/v1/tasks?select=id",
         {},
         serviceRole,
         401,
         "PGRST301",
         "invalid JWT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = fixture->request(c.method, QString::fromUtf8(c.path), c.body, c.token);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        const QJsonObject error = reply.json().object();
        EXPECT_EQ(error.value("code").toString(), QString::fromLatin1(c.code)) << reply.body.toStdString();
        EXPECT_TRUE(error.value("message").isString());
        // Both keys must be present with an explicit null, so a client can rely on the same four
        // fields in each error.
        EXPECT_TRUE(error.contains("details") && error.value("details").isNull());
        EXPECT_TRUE(error.contains("hint") && error.value("hint").isNull());
        if (c.message) {
            EXPECT_EQ(error.value("message").toString(), QString::fromLatin1(c.message));
        }
    }
}

TEST_F(RestApiTest, TheWhitelistMatchesTheDatabase)
{
    // Casts of bound values use the whitelist's types; a type that drifted from the schema
    // would make every filter on that column fail.
    const QHash<QByteArray, QString> spelled{
        {"timestamptz", "timestamp with time zone"},
        {"time", "time without time zone"},
    };
    QStringList expected;
    for (const RestTable& table : RestSchema::standard().tables()) {
        // Builds one row for each exposed column, for example
        // ('calendar_events','starts_at','timestamp with time zone'). Together the rows form the
        // values list of the query below.
        for (const RestColumn& column : table.columns)
            expected.append(QStringLiteral("('%1','%2','%3')")
                                .arg(table.name, column.name,
                                     spelled.value(column.type, QString::fromLatin1(column.type))));
    }
    // The left join keeps whitelist entries that have no matching column. Their type is null,
    // which "is distinct from" counts as a difference, where "<>" would drop the row, and they are
    // reported as 'missing'. to_regclass gives null for an unknown table instead of raising an
    // error. The check runs one way only: a database column absent from the whitelist is not
    // reported.
    const QString mismatches = fixture->sql(
        QStringLiteral(
            "select string_agg(e.t || '.' || e.c || ' ' || e.type || ' vs ' || "
            "coalesce(format_type(a.atttypid, a.atttypmod), 'missing'), '; ') "
            "from (values %1) as e(t, c, type) "
            "left join pg_attribute a on a.attrelid = to_regclass('public.' || e.t) and a.attname = e.c "
            "and not a.attisdropped "
            "where format_type(a.atttypid, a.atttypmod) is distinct from e.type")
            .arg(expected.join(u',')));
    // string_agg over no rows gives null, which arrives here as an empty text. Otherwise the text
    // lists each mismatch with both types.
    EXPECT_EQ(mismatches, QString());
}
