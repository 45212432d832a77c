// The pull against the real gateway and PostgreSQL: pages, the cursor with its overlap, and
// the visible-id check when membership changes.
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "core/Clock.h"
#include "sync/domain/Ids.h"
#include "sync/engine/Pull.h"
#include "sync/engine/SyncSession.h"
#include "sync/actions/Catalogue.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using sync::Pull;

struct Reader {
    Reader(BackendFixture& backend, const QString& userId, const QString& email)
        : client(transport, {backend.baseUrl(), backend.publishableKey(), 10000}),
          session(std::make_shared<sync::SyncSession>(sync::SyncSession::Options{
              userId, u"pull"_s, &clock, &sync::standardCatalogue(), sync::makeIdSource(clock), {}}))
    {
        client.setAccessToken(QString::fromLatin1(backend.accessTokenFor(userId, email)));
    }

    Pull::Cursor pull(Pull::Cursor from)
    {
        Pull pull(client, session, [] { return true; });
        auto result = await(pull.run(from));
        EXPECT_TRUE(result.ok()) << result.status();
        return result.ok() ? result.value() : from;
    }

    core::SystemClock clock;
    sync::NetworkTransport transport;
    sync::BackendClient client;
    std::shared_ptr<sync::SyncSession> session;
};

class PullE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ann = backend.createUser(u"ann@example.com"_s);
        bob = backend.createUser(u"bob@example.com"_s);
    }

    // n tasks of `owner` straight into the database, optionally in a project.
    void insertTasks(const QString& owner, int n, const QString& projectId = {})
    {
        backend.sql(
            u"insert into public.tasks (id, created_by, title, project_id) "
            "select gen_random_uuid(), '%1', 'T' || g, %2 from generate_series(1, %3) g"_s.arg(
                owner, projectId.isEmpty() ? u"null"_s : u"'%1'"_s.arg(projectId), QString::number(n)));
    }

    QString insertProject(const QString& owner)
    {
        return backend
            .sql(u"insert into public.projects (id, owner_id, name) values (gen_random_uuid(), '%1', "
                 u"'Geteilt') "
                 "returning id"_s.arg(owner))
            .section(u'\n', 0, 0);
    }

    qint64 maxSeq(const QString& table)
    {
        return backend.sql(u"select coalesce(max(server_seq), 0) from public.%1"_s.arg(table)).toLongLong();
    }

    BackendFixture backend;
    QString ann;
    QString bob;
};

TEST_F(PullE2e, FirstPullReadsEverythingInPagesAndAnIncrementalPullOnlyTheOverlap)
{
    insertTasks(ann, 1000); // exactly one full page: a second, empty page must be read
    Reader reader(backend, ann, u"ann@example.com"_s);

    const Pull::Cursor cursor = reader.pull(std::nullopt);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(*cursor, maxSeq(u"tasks"_s));
    EXPECT_EQ(reader.session->store().size(u"tasks"), 1000);

    // Nothing changed: the cursor stays, and the rows read again change nothing.
    EXPECT_EQ(reader.pull(cursor), cursor);
    EXPECT_EQ(reader.session->store().size(u"tasks"), 1000);

    insertTasks(ann, 3);
    const Pull::Cursor next = reader.pull(cursor);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, *cursor);
    EXPECT_EQ(reader.session->store().size(u"tasks"), 1003);
}

TEST_F(PullE2e, JoiningAProjectFetchesItsOldRowsAndLeavingItForgetsThem)
{
    const QString project = insertProject(ann);
    insertTasks(ann, 5, project);
    insertTasks(ann, 1200); // Ann's private work moves the sequence far past the project's rows
    insertTasks(bob, 1);

    Reader bobReader(backend, bob, u"bob@example.com"_s);
    const Pull::Cursor cursor = bobReader.pull(std::nullopt);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(bobReader.session->store().size(u"tasks"), 1);

    // Bob joins: the project's rows changed long before his cursor, so only the visible-id
    // check can notice them; the second pass from the beginning brings them.
    backend.sql(
        u"insert into public.project_members (project_id, user_id, role) values ('%1', '%2', 'viewer')"_s.arg(
            project, bob));
    bobReader.pull(cursor);
    EXPECT_EQ(bobReader.session->store().size(u"tasks"), 6);
    EXPECT_TRUE(bobReader.session->store().contains(u"projects", project));

    // Bob leaves: every row of the project goes, except one with a change not yet sent.
    QString pendingId;
    for (const QJsonObject& row : bobReader.session->store().all(u"tasks"_s))
        if (row.value(u"project_id").toString() == project)
            pendingId = row.value(u"id").toString();
    bobReader.session->dispatch(
        u"task.update", QJsonObject{{u"id"_s, pendingId}, {u"patch"_s, QJsonObject{{u"priority"_s, 1}}}});
    backend.sql(u"delete from public.project_members where user_id = '%1'"_s.arg(bob));
    bobReader.pull(cursor);
    EXPECT_FALSE(bobReader.session->store().contains(u"projects", project));
    EXPECT_EQ(bobReader.session->store().size(u"tasks"), 2); // his own task and the pending one
    EXPECT_TRUE(bobReader.session->store().contains(u"tasks", pendingId));
}

} // namespace
} // namespace kelu::test
