// The data service following a signed-in user against the real gateway and PostgreSQL: two
// devices of one person converging field by field, work done while the server is down,
// refusals taken back, shared projects coming and going, realtime bursts.
#include "support/BackendFixture.h"
#include "support/DeviceNetwork.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"

#include "core/Clock.h"
#include "core/Listeners.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "sync/wire/ChangeFeed.h"
#include "sync/engine/DataService.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

// One computer of a user: the program's data service over its own network, local database
// (in memory) and realtime feed, signed in as soon as it starts.
struct Device {
    Device(BackendFixture& backend, const QString& userId, const QString& email, bool realtime = false)
        : client(network, {backend.baseUrl(), backend.publishableKey(), 10000}),
          token(QString::fromLatin1(backend.accessTokenFor(userId, email)))
    {
        client.setAccessTokenSource([this] { return token; });
        sync::DataService::Options options;
        options.clock = &clock;
        options.persistence = disk;
        options.backend = &client;
        options.accessToken = [this] { return token; };
        options.random = [] { return 0.5; };
        if (realtime)
            options.changeFeed = sync::realtimeChangeFeed(client.config());
        service = std::make_unique<sync::DataService>(std::move(options));
        service->onReloaded([this](bool ok) { ok ? ++reloads : ++failedReloads; });
        user = userId;
        stop = service->start(
            sync::SignInSource{[this] { return user; },
                               [this](std::function<void()> fn) { return authChanged.add(std::move(fn)); }},
            [this](sync::NetworkListener listener) {
                networkNotice = std::move(listener);
                return std::function<void()>([] {});
            });
    }
    ~Device() { stop(); }

    bool ready() const
    {
        return spinUntil(
            [this] { return reloads > 0 && service->getState()->status == sync::SnapshotStatus::Ready; },
            15000);
    }
    QString dispatch(QStringView name, const QJsonObject& payload)
    {
        const std::optional<sync::Mutation> m = service->dispatch(name, payload);
        return m && !m->entityIds.isEmpty() ? m->entityIds.first() : QString();
    }
    bool sent() const
    {
        return spinUntil([this] { return service->session()->pendingCount() == 0; }, 30000);
    }
    std::optional<QJsonObject> row(const QString& table, const QString& id) const
    {
        return service->session()->store().get(table, id);
    }
    QJsonValue field(const QString& table, const QString& id, const QString& name) const
    {
        const std::optional<QJsonObject> r = row(table, id);
        return r ? r->value(name) : QJsonValue(QJsonValue::Undefined);
    }
    bool reload() { return await(service->reload()); }

    core::SystemClock clock;
    DeviceNetwork network;
    sync::BackendClient client;
    std::shared_ptr<MemoryPersistence> disk = std::make_shared<MemoryPersistence>();
    QString token;
    std::optional<QString> user;
    core::Listeners<> authChanged;
    sync::NetworkListener networkNotice;
    std::unique_ptr<sync::DataService> service;
    std::function<void()> stop;
    int reloads = 0;
    int failedReloads = 0;
};

class SyncE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ann = backend.createUser(u"ann@example.com"_s);
        bob = backend.createUser(u"bob@example.com"_s);
    }

    QString insertProject(const QString& owner, const QString& name)
    {
        return backend
            .sql(u"insert into public.projects (id, owner_id, name) values (gen_random_uuid(), '%1', '%2') "
                 "returning id"_s.arg(owner, name))
            .section(u'\n', 0, 0);
    }
    QString insertTask(const QString& owner, const QString& title, const QString& projectId = {})
    {
        const QString project = projectId.isEmpty() ? u"null"_s : u"'%1'"_s.arg(projectId);
        return backend
            .sql(u"insert into public.tasks (id, created_by, title, project_id) "
                 "values (gen_random_uuid(), '%1', '%2', %3) returning id"_s.arg(owner, title, project))
            .section(u'\n', 0, 0);
    }
    // Waits until the device's realtime subscription delivers: a change of the user's own
    // made on the server must bring a reload. (Changes made before the channel is joined
    // are not announced, so it asks again until one is.)
    bool subscribed(Device& device, const QString& userId)
    {
        const int before = device.reloads;
        for (int attempt = 0; attempt < 15; ++attempt) {
            insertTask(userId, u"Probe"_s);
            if (spinUntil([&] { return device.reloads > before; }, 1000))
                return true;
        }
        return false;
    }
    void addMember(const QString& project, const QString& user, const QString& role)
    {
        backend.sql(
            u"insert into public.project_members (project_id, user_id, role) values ('%1', '%2', '%3')"_s.arg(
                project, user, role));
    }
    QString serverField(const QString& table, const QString& id, const QString& field)
    {
        return backend.sql(u"select %1 from public.%2 where id = '%3'"_s.arg(field, table, id));
    }

    BackendFixture backend;
    QString ann;
    QString bob;
};

TEST_F(SyncE2e, TwoDevicesOfOnePersonConvergeFieldByField)
{
    Device laptop(backend, ann, u"ann@example.com"_s);
    Device desktop(backend, ann, u"ann@example.com"_s);
    ASSERT_TRUE(laptop.ready());
    ASSERT_TRUE(desktop.ready());

    const QString task = laptop.dispatch(u"task.create", {{u"title"_s, u"Angebot"_s}});
    ASSERT_TRUE(laptop.sent());
    ASSERT_TRUE(desktop.reload());
    ASSERT_EQ(desktop.field(u"tasks"_s, task, u"title"_s), u"Angebot"_s);

    // The laptop loses its connection with two edits unsent; the desktop edits afterwards.
    laptop.network.refuseSends = true;
    laptop.dispatch(u"task.update",
                    {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"Angebot schreiben"_s}}}});
    laptop.dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"priority"_s, 1}}}});
    ASSERT_TRUE(spinUntil([&] { return !laptop.service->isOnline(); }));
    await(delay(5));
    desktop.dispatch(u"task.update",
                     {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"notes"_s, u"bis Freitag"_s}}}});
    desktop.dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"priority"_s, 3}}}});
    ASSERT_TRUE(desktop.sent());

    // Reading works again before sending does: the remote edit of another field shows next
    // to the unsent title, and the newer remote priority wins over the older local one.
    ASSERT_TRUE(laptop.reload());
    EXPECT_EQ(laptop.field(u"tasks"_s, task, u"title"_s), u"Angebot schreiben"_s);
    EXPECT_EQ(laptop.field(u"tasks"_s, task, u"notes"_s), u"bis Freitag"_s);
    EXPECT_EQ(laptop.field(u"tasks"_s, task, u"priority"_s), 3);
    EXPECT_EQ(laptop.service->session()->pendingCount(), 2);

    laptop.network.refuseSends = false;
    laptop.networkNotice(true);
    ASSERT_TRUE(laptop.sent());
    ASSERT_TRUE(desktop.reload());
    ASSERT_TRUE(laptop.reload());
    EXPECT_EQ(serverField(u"tasks"_s, task, u"title || ' / ' || notes || ' / ' || priority"_s),
              u"Angebot schreiben / bis Freitag / 3"_s);
    for (const Device* device : {&laptop, &desktop}) {
        EXPECT_EQ(device->field(u"tasks"_s, task, u"title"_s), u"Angebot schreiben"_s);
        EXPECT_EQ(device->field(u"tasks"_s, task, u"notes"_s), u"bis Freitag"_s);
        EXPECT_EQ(device->field(u"tasks"_s, task, u"priority"_s), 3);
        EXPECT_EQ(device->row(u"tasks"_s, task)->value(u"field_clock"_s),
                  QJsonDocument::fromJson(serverField(u"tasks"_s, task, u"field_clock"_s).toUtf8()).object());
    }
}

TEST_F(SyncE2e, WorkDoneWhileTheServerIsDownArrivesInOrderInBatchesOf200)
{
    Device laptop(backend, ann, u"ann@example.com"_s);
    ASSERT_TRUE(laptop.ready());

    backend.stopGateway();
    QStringList dispatched;
    for (int i = 0; i < 450; ++i) {
        const std::optional<sync::Mutation> m = laptop.service->dispatch(
            u"task.create", {{u"title"_s, u"T%1"_s.arg(i, 3, 10, QLatin1Char('0'))}});
        ASSERT_TRUE(m);
        dispatched.append(m->clientId);
    }
    ASSERT_TRUE(spinUntil([&] { return !laptop.service->isOnline(); }));
    EXPECT_FALSE(laptop.service->getState()->online);
    EXPECT_EQ(laptop.service->getState()->pending, 450);

    ASSERT_TRUE(backend.startGateway()) << backend.error().toStdString();
    laptop.networkNotice(true);
    ASSERT_TRUE(laptop.sent());

    EXPECT_EQ(laptop.network.answeredBatches, (QList<int>{200, 200, 50}));
    EXPECT_EQ(backend.sql(u"select string_agg(client_id::text, ',' order by id) from public.action_log"_s),
              dispatched.join(u','));
    EXPECT_TRUE(spinUntil([&] { return laptop.service->isOnline(); }));
}

TEST_F(SyncE2e, RefusedChangesAreTakenBack)
{
    const QString project = insertProject(ann, u"Geteilt"_s);
    const QString task = insertTask(ann, u"Original"_s, project);
    addMember(project, bob, u"viewer"_s);
    Device bobs(backend, bob, u"bob@example.com"_s);
    ASSERT_TRUE(bobs.ready());
    ASSERT_EQ(bobs.field(u"tasks"_s, task, u"title"_s), u"Original"_s);

    // A viewer's edit: shown at once, refused by the server, put back by the full reload.
    bobs.dispatch(u"task.update", {{u"id"_s, task}, {u"patch"_s, QJsonObject{{u"title"_s, u"Von Bob"_s}}}});
    EXPECT_EQ(bobs.field(u"tasks"_s, task, u"title"_s), u"Von Bob"_s);
    EXPECT_TRUE(spinUntil([&] { return bobs.field(u"tasks"_s, task, u"title"_s) == u"Original"_s; }));

    // A new task in the project the viewer may not add to disappears as soon as it is refused.
    const QString created =
        bobs.dispatch(u"task.create", {{u"title"_s, u"Neu"_s}, {u"project_id"_s, project}});
    ASSERT_TRUE(bobs.row(u"tasks"_s, created));
    EXPECT_TRUE(spinUntil([&] { return !bobs.row(u"tasks"_s, created); }));
    EXPECT_EQ(backend.sql(u"select count(*) from public.tasks where id = '%1'"_s.arg(created)), u"0"_s);
    EXPECT_EQ(serverField(u"tasks"_s, task, u"title"_s), u"Original"_s);
    EXPECT_EQ(bobs.service->session()->pendingCount(), 0);
}

TEST_F(SyncE2e, SharedProjectsComeAndGoThroughRealtime)
{
    const QString project = insertProject(ann, u"Geteilt"_s);
    const QString task = insertTask(ann, u"Gemeinsam"_s, project);
    addMember(project, bob, u"editor"_s);
    Device bobs(backend, bob, u"bob@example.com"_s, true);
    ASSERT_TRUE(bobs.ready());
    ASSERT_TRUE(subscribed(bobs, bob));
    ASSERT_TRUE(bobs.row(u"projects"_s, project));
    ASSERT_TRUE(bobs.row(u"tasks"_s, task));

    // Removed: the membership change arrives by realtime; the reload forgets what he may no
    // longer see.
    backend.sql(
        u"delete from public.project_members where project_id = '%1' and user_id = '%2'"_s.arg(project, bob));
    EXPECT_TRUE(
        spinUntil([&] { return !bobs.row(u"tasks"_s, task) && !bobs.row(u"projects"_s, project); }, 15000));

    // His own work moves the sequence far past the project's rows; added again, only the
    // second pass from the beginning can bring them.
    backend.sql(u"select setval('public.server_seq_seq', nextval('public.server_seq_seq') + 5000)"_s);
    bobs.dispatch(u"task.create", {{u"title"_s, u"Eigenes"_s}});
    ASSERT_TRUE(bobs.sent());
    ASSERT_TRUE(bobs.reload());
    ASSERT_GT(*bobs.service->cursor(), serverField(u"tasks"_s, task, u"server_seq"_s).toLongLong() + 1000);
    addMember(project, bob, u"editor"_s);
    EXPECT_TRUE(
        spinUntil([&] { return bobs.row(u"tasks"_s, task) && bobs.row(u"projects"_s, project); }, 15000));
}

TEST_F(SyncE2e, ARealtimeBurstGivesOneReload)
{
    Device laptop(backend, ann, u"ann@example.com"_s, true);
    Device phone(backend, ann, u"ann@example.com"_s);
    ASSERT_TRUE(laptop.ready());
    ASSERT_TRUE(phone.ready());
    ASSERT_TRUE(subscribed(laptop, ann));

    // Ten changes from another device within about 200 ms, each sent as soon as it is made.
    const int before = laptop.reloads;
    for (int i = 0; i < 10; ++i) {
        phone.dispatch(u"task.create", {{u"title"_s, u"B%1"_s.arg(i)}});
        await(delay(20));
    }
    ASSERT_TRUE(phone.sent());
    ASSERT_TRUE(spinUntil([&] { return laptop.reloads > before; }, 15000));
    await(delay(1000));
    EXPECT_EQ(laptop.reloads, before + 1);
    qsizetype burst = 0;
    for (const sync::Task& task : laptop.service->getState()->tasks)
        burst += task.title.startsWith(u'B') ? 1 : 0;
    EXPECT_EQ(burst, 10);
}

} // namespace
} // namespace kelu::test
