// The data service following a signed-in user against the real gateway and PostgreSQL: two
// devices of one person converging field by field, work done while the server is down,
// refusals taken back, shared projects coming and going, realtime bursts.
#include "support/BackendFixture.h"
#include "support/DeviceNetwork.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "core/Clock.h"
#include "core/Listeners.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "sync/wire/ChangeFeed.h"
#include "sync/engine/DataService.h"
#include "sync/engine/Sharing.h"
#include "sync/wire/DetailReads.h"
#include "features/sharing/Invitations.h"
#include "features/sharing/SharingRules.h"
#include "features/tasks/TasksViewActions.h"
#include "features/time/ProjectTimeSection.h"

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

// A team as it forms: Ann invites Bob by mail, Bob's program takes the link from the mail and
// accepts once its data is ready, and Bob has the project's rows; the same link again is used
// up, an old one has expired. Ann sees Bob among the members and makes him a viewer (his
// rename of the project is refused and taken back), then removes him: the project leaves
// Bob's store and his assignments are gone.
TEST_F(SyncE2e, AnInvitationByMailBringsTheProjectAndRemovalTakesItAway)
{
    backend.sql(u"update public.profiles set display_name = 'Ann' where id = '%1'"_s.arg(ann));
    Device annDevice(backend, ann, u"ann@example.com"_s);
    Device bobDevice(backend, bob, u"bob@example.com"_s);
    ASSERT_TRUE(annDevice.ready());
    ASSERT_TRUE(bobDevice.ready());
    sync::SharingService annSharing(*annDevice.service, annDevice.client, annDevice.clock);
    sync::SharingService bobSharing(*bobDevice.service, bobDevice.client, bobDevice.clock);

    const QString project = annDevice.dispatch(u"project.create", {{u"name"_s, u"Relaunch"_s}});
    ASSERT_TRUE(annDevice.sent());
    const sync::ShareTarget target{sync::ShareTarget::Kind::Project, project};
    const sync::InviteResult invited =
        await(annSharing.invite(target, u"bob@example.com"_s, u"editor"_s, u"de"_s));
    ASSERT_TRUE(invited.ok()) << invited.error.toStdString();
    const auto pending = await(annSharing.shareInvites(target));
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->size(), 1);
    EXPECT_EQ(pending->first().id, *invited.inviteId);

    const QString token = backend.invitationToken(u"bob@example.com"_s);
    ASSERT_EQ(token.size(), 64);
    QList<sharing::Message> shown;
    QStringList opened;
    sharing::InviteLinks links(bobSharing, {[&shown](sharing::Message m) { shown << m; },
                                            [&opened](const QString& id) { opened << id; }});
    const auto unsubscribe =
        bobDevice.service->subscribe([&links](const sync::SnapshotPtr& s) { links.dataChanged(s); });
    links.dataChanged(bobDevice.service->getState());
    links.linkOpened(u"kelu-widget://invite?token="_s + token);
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }, 15000));
    EXPECT_EQ(shown.last(), (sharing::Message{u"notifications.accepted"_s, {{u"name"_s, u"Relaunch"_s}}, false}));
    EXPECT_EQ(opened, QStringList{project});
    EXPECT_TRUE(bobDevice.row(u"projects"_s, project));

    links.linkOpened(u"kelu-widget://invite?token="_s + token);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }, 15000));
    EXPECT_EQ(shown.last(), (sharing::Message{u"notifications.acceptError.used"_s, {}, true}));

    // An invitation past its date.
    ASSERT_TRUE(await(annSharing.invite(target, u"cem@example.com"_s, u"viewer"_s, u"en"_s)).ok());
    backend.sql(u"update public.project_invites set expires_at = now() - interval '1 minute' "
                "where email = 'cem@example.com'"_s);
    backend.createUser(u"cem@example.com"_s);
    links.linkOpened(u"kelu-widget://invite?token="_s + backend.invitationToken(u"cem@example.com"_s));
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 3; }, 15000));
    EXPECT_EQ(shown.last().key, u"notifications.acceptError.expired"_s);
    unsubscribe();

    // Ann's view of the members; Bob becomes a viewer and may no longer change the project.
    const auto members = await(annSharing.shareMembers(target));
    ASSERT_TRUE(members);
    QStringList seen;
    for (const sync::ShareMember& m : *members)
        seen << m.userId + u' ' + m.role + u' ' + m.name;
    EXPECT_EQ(seen, (QStringList{ann + u" owner Ann"_s, bob + u" editor bob"_s}));
    const QJsonObject who{{u"project_id"_s, project}, {u"user_id"_s, bob}};
    QJsonObject toViewer = who;
    toViewer.insert(u"role"_s, u"viewer"_s);
    toViewer.insert(u"previous_role"_s, u"editor"_s);
    ASSERT_TRUE(await(annDevice.service->runOnline(u"member.set_role"_s, toViewer)).ok());
    ASSERT_TRUE(bobDevice.reload());
    bobDevice.dispatch(u"project.update", {{u"id"_s, project}, {u"patch"_s, QJsonObject{{u"name"_s, u"Meins"_s}}}});
    ASSERT_TRUE(bobDevice.sent());
    EXPECT_EQ(serverField(u"projects"_s, project, u"name"_s), u"Relaunch"_s);
    ASSERT_TRUE(spinUntil([&] { return bobDevice.field(u"projects"_s, project, u"name"_s) == u"Relaunch"_s; }, 15000))
        << "the refused rename was not taken back";

    // Removed, Bob loses the project's rows and the task Ann gave him is nobody's.
    const QString task =
        annDevice.dispatch(u"task.create", {{u"title"_s, u"Texte"_s}, {u"project_id"_s, project}});
    annDevice.dispatch(u"task.assign", {{u"id"_s, task}, {u"assignee_id"_s, bob}});
    ASSERT_TRUE(annDevice.sent());
    ASSERT_TRUE(bobDevice.reload());
    ASSERT_TRUE(bobDevice.row(u"tasks"_s, task));
    // Bob sees the task's history, Ann's entries included, newest first.
    const auto history = await(sync::readTaskHistory(bobDevice.client, task));
    ASSERT_TRUE(history);
    QStringList actions;
    for (const sync::ActionLogEntry& entry : *history)
        actions << entry.action + u' ' + (entry.userId == ann ? u"ann"_s : entry.userId);
    EXPECT_EQ(actions, (QStringList{u"task.assign ann"_s, u"task.create ann"_s}));
    ASSERT_TRUE(await(annDevice.service->runOnline(u"member.remove"_s, who)).ok());
    ASSERT_TRUE(bobDevice.reload());
    EXPECT_FALSE(bobDevice.row(u"projects"_s, project));
    EXPECT_FALSE(bobDevice.row(u"tasks"_s, task));
    EXPECT_EQ(serverField(u"tasks"_s, task, u"assignee_id"_s), u""_s);
    const auto gone = await(sync::readTaskHistory(bobDevice.client, task));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isEmpty()) << "a former member still reads the history";
}

// Time on a shared project: each person's entries stay theirs, the project's time section
// shows everyone's sums while online (through project_time_totals), only one's own offline, and
// someone outside the project reads nothing.
TEST_F(SyncE2e, EveryonesTimeOnAProjectOnlyForMembersAndOnlyOnline)
{
    Device annDevice(backend, ann, u"ann@example.com"_s);
    Device bobDevice(backend, bob, u"bob@example.com"_s);
    ASSERT_TRUE(annDevice.ready());
    ASSERT_TRUE(bobDevice.ready());
    const QString project = annDevice.dispatch(u"project.create", {{u"name"_s, u"Relaunch"_s}});
    const QString task = annDevice.dispatch(u"task.create", {{u"title"_s, u"Texte"_s}, {u"project_id"_s, project}});
    ASSERT_TRUE(annDevice.sent());
    addMember(project, bob, u"editor"_s);
    ASSERT_TRUE(bobDevice.reload());

    // An hour of Ann's, half an hour of Bob's, each tracked on their own device.
    const auto track = [&](Device& device, int minutes) {
        const QString start =
            QDateTime::currentDateTimeUtc().addSecs(-60 * (minutes + 5)).toString(Qt::ISODateWithMs);
        const QString entry =
            device.dispatch(u"time.start", {{u"task_id"_s, task}, {u"started_at"_s, start}});
        device.dispatch(u"time.update",
                        {{u"id"_s, entry},
                         {u"patch"_s, QJsonObject{{u"ended_at"_s, QDateTime::fromString(start, Qt::ISODateWithMs)
                                                                      .addSecs(60 * minutes)
                                                                      .toString(Qt::ISODateWithMs)}}}});
        return device.sent();
    };
    ASSERT_TRUE(track(annDevice, 60));
    ASSERT_TRUE(track(bobDevice, 30));
    EXPECT_EQ(annDevice.service->getState()->timeEntries.size(), 1) << "someone else's entry reached Ann";

    sync::SharingService annSharing(*annDevice.service, annDevice.client, annDevice.clock);
    time::BackendProjectTimeReads reads(annDevice.client, annSharing);
    // The export is not part of this road.
    struct NoExports final : services::Exports {
        QCoro::Task<services::Result<QString>> exportSave(QString, QString) override
        {
            co_return services::Result<QString>::failure(u"nicht hier"_s);
        }
    } exports;
    tasks::DataServiceActions actions(*annDevice.service);
    core::QtScheduler scheduler;
    time::ProjectTimeSection section(actions, reads, exports, annDevice.clock, scheduler);
    section.setProjectId(project);
    ASSERT_TRUE(spinUntil([&] { return section.othersHaveTime(); }, 15000)) << "Bob's time never came";
    EXPECT_EQ(section.totalText(), u"Gesamt 1:30 h"_s);
    EXPECT_EQ(section.mineText(), u"Davon du: 1:00 h"_s);

    // Offline, Ann sees only her own hour.
    annDevice.service->setOnline(false);
    EXPECT_EQ(section.totalText(), u"Gesamt 1:00 h"_s);
    EXPECT_TRUE(section.offline());
    EXPECT_TRUE(section.mineText().isEmpty());

    // Someone outside the project gets no rows at all.
    const QString cem = backend.createUser(u"cem@example.com"_s);
    Device cemDevice(backend, cem, u"cem@example.com"_s);
    ASSERT_TRUE(cemDevice.ready());
    const auto outside = await(sync::readProjectTimeTotals(cemDevice.client, project));
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->isEmpty());
    const auto inside = await(sync::readProjectTimeTotals(bobDevice.client, project));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->size(), 2);
}

// A status page of a project: made by the owner, shown at its public address with the
// project and nothing private, and gone once revoked.
TEST_F(SyncE2e, AStatusPageShowsTheProjectUntilItIsRevoked)
{
    Device annDevice(backend, ann, u"ann@example.com"_s);
    ASSERT_TRUE(annDevice.ready());
    sync::SharingService sharing(*annDevice.service, annDevice.client, annDevice.clock);
    const QString project = annDevice.dispatch(u"project.create", {{u"name"_s, u"Relaunch"_s}});
    annDevice.dispatch(u"task.create",
                       {{u"title"_s, u"Texte schreiben"_s}, {u"project_id"_s, project}, {u"notes"_s, u"geheim"_s}});
    ASSERT_TRUE(annDevice.sent());
    ASSERT_TRUE(await(annDevice.service->runOnline(u"share.create"_s, {{u"project_id"_s, project}})).ok());

    const auto links = await(sharing.shareLinks(project));
    ASSERT_TRUE(links);
    const std::optional<sync::ShareLink> current = sync::currentShareLink(*links, annDevice.clock.nowMs());
    ASSERT_TRUE(current);
    const QString address = sharing::statusPageAddress(backend.baseUrl(), true, current->token);
    const HttpReply page = backend.get(address.mid(backend.baseUrl().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Relaunch"));
    EXPECT_TRUE(page.body.contains("Texte schreiben"));
    EXPECT_FALSE(page.body.contains("geheim"));

    ASSERT_TRUE(await(annDevice.service->runOnline(u"share.revoke"_s, {{u"id"_s, current->id}})).ok());
    EXPECT_EQ(backend.get(address.mid(backend.baseUrl().size())).status, 404);
    const auto after = await(sharing.shareLinks(project));
    ASSERT_TRUE(after);
    EXPECT_FALSE(sync::currentShareLink(*after, annDevice.clock.nowMs()));
}

} // namespace
} // namespace kelu::test
