// The panel's session as the program runs it: signed in through the sign-in site, the data in
// the encrypted local database file and the tokens in the desktop's Secret Service. Runs in
// a D-Bus session with its own keyring; each "run" of the program is a new set of process
// services over the same folder and keyring, as after a restart.
#include "support/BackendFixture.h"
#include "support/BrowserSignIn.h"
#include "support/DeviceNetwork.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"

#include "core/Clock.h"
#include "connection/PanelConnection.h"
#include "store/credentials/KeychainCredentialStore.h"
#include "store/credentials/RefreshTokenSecrets.h"
#include "store/localdb/LocalDbService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using sync::SnapshotStatus;

// Entries of this test keyring only.
const QString kService = u"app.kelu.widget.e2e"_s;

// One run of the program on this computer: the process's local database and refresh token
// over the data folder and the keyring, a browser that only records, and the panel's session
// over them.
struct ProgramRun {
    ProgramRun(BackendFixture& backend, const QString& dataDir, sync::Transport& network)
        : credentials(kService), localDb(store::LocalDbService::databasePathIn(dataDir), credentials),
          secrets(credentials)
    {
        connection::PanelConnection::Options options;
        options.backend = {backend.baseUrl(), backend.publishableKey(), 10000};
        options.auth.webUrl = backend.baseUrl();
        options.transport = &network;
        options.changeFeed = sync::ChangeFeedFactory{};
        options.networkNotices = sync::NetworkNotices{};
        session = std::make_unique<connection::PanelConnection>(secrets, links, localDb, clock, std::move(options));
        session->start();
    }
    ~ProgramRun()
    {
        session.reset();
        drainEvents();
    }

    sync::DataService& data() { return session->data(); }
    bool signedIn() const
    {
        return spinUntil([this] { return session->auth().state().status == account::AuthStatus::SignedIn; },
                         15000);
    }
    bool signedOut() const
    {
        return spinUntil([this] { return session->auth().state().status == account::AuthStatus::SignedOut; });
    }
    // As a person does it: once the program shows the signed-out view, the sign-in button,
    // the browser, the mailed code, and the browser's way back to the program.
    bool signInAt(BackendFixture& backend, const QString& email)
    {
        if (!signedOut())
            return false;
        session->auth().signIn(u"de"_s);
        if (links.opened.isEmpty())
            return false;
        BrowserSignIn browser(backend);
        const BrowserOutcome outcome = browser.signIn(links.opened.last(), email);
        EXPECT_TRUE(outcome.ok()) << outcome.failure.toStdString();
        links.callback(outcome.callback);
        return signedIn();
    }
    bool ready()
    {
        return spinUntil(
            [this] { return data().getState()->status == SnapshotStatus::Ready && data().loadedAtMs(); },
            15000);
    }
    QStringList taskTitles()
    {
        QStringList titles;
        for (const sync::Task& task : data().getState()->tasks)
            titles.append(task.title);
        titles.sort();
        return titles;
    }

    store::KeychainCredentialStore credentials;
    store::LocalDbService localDb;
    store::RefreshTokenSecrets secrets;
    FakeLinks links;
    core::SystemClock clock;
    std::unique_ptr<connection::PanelConnection> session;
};

class PanelSessionE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ASSERT_TRUE(dataDir.isValid());
        ann = backend.createUser(u"ann@example.com"_s);
        bob = backend.createUser(u"bob@example.com"_s);
    }
    void TearDown() override
    {
        // The keyring outlives the test; its entries must not.
        store::KeychainCredentialStore credentials(kService);
        await(credentials.remove(u"refresh-token"_s));
        await(credentials.remove(u"local-db-key"_s));
    }

    BackendFixture backend;
    QTemporaryDir dataDir;
    DeviceNetwork network;
    QString ann;
    QString bob;
};

TEST_F(PanelSessionE2e, UnsentWorkSurvivesARestartAndIsSentThen)
{
    {
        ProgramRun first(backend, dataDir.path(), network);
        ASSERT_TRUE(first.signInAt(backend, u"ann@example.com"_s));
        ASSERT_TRUE(first.ready());
        network.refuseSends = true;
        for (const QString& title : {u"Angebot"_s, u"Rechnung"_s, u"Steuer"_s})
            ASSERT_TRUE(first.data().dispatch(u"task.create", {{u"title"_s, title}}));
        ASSERT_TRUE(spinUntil([&] { return !first.data().isOnline(); }));
        await(first.data().session()->settled());
    }
    ASSERT_EQ(backend.sql(u"select count(*) from public.tasks"_s), u"0"_s);

    // Next start: signed in from the keyring, the tasks come from the encrypted file and go
    // out in the order they were made.
    network.refuseSends = false;
    ProgramRun second(backend, dataDir.path(), network);
    ASSERT_TRUE(second.signedIn());
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.taskTitles(), (QStringList{u"Angebot"_s, u"Rechnung"_s, u"Steuer"_s}));
    ASSERT_TRUE(spinUntil([&] { return second.data().session()->pendingCount() == 0; }, 15000));
    EXPECT_EQ(backend.sql(u"select string_agg(t.title, ',' order by a.id) from public.action_log a "
                          "join public.tasks t on t.id = a.entity_ids[1] where a.user_id = '%1'"_s.arg(ann)),
              u"Angebot,Rechnung,Steuer"_s);
}

TEST_F(PanelSessionE2e, TheNextPersonAtThisComputerNeverSeesThePreviousOnesData)
{
    {
        ProgramRun first(backend, dataDir.path(), network);
        ASSERT_TRUE(first.signInAt(backend, u"ann@example.com"_s));
        ASSERT_TRUE(first.ready());
        network.refuseSends = true;
        ASSERT_TRUE(first.data().dispatch(u"task.create", {{u"title"_s, u"Anns Geheimnis"_s}}));
        await(first.data().session()->settled());
    }
    // Ann's sign-in is gone from this computer (her keyring entry was removed), her data is
    // still in the file.
    {
        store::KeychainCredentialStore credentials(kService);
        ASSERT_TRUE(await(credentials.remove(u"refresh-token"_s)).ok());
    }
    network.refuseSends = false;

    ProgramRun second(backend, dataDir.path(), network);
    QStringList shownTitles;
    const auto watch = second.data().subscribe([&](const sync::SnapshotPtr& snapshot) {
        for (const sync::Task& task : snapshot->tasks)
            shownTitles.append(task.title);
    });
    ASSERT_TRUE(
        spinUntil([&] { return second.session->auth().state().status == account::AuthStatus::SignedOut; }));
    ASSERT_TRUE(second.signInAt(backend, u"bob@example.com"_s));
    ASSERT_TRUE(second.ready());
    await(second.data().session()->settled());
    watch();

    EXPECT_FALSE(shownTitles.contains(u"Anns Geheimnis"_s));
    EXPECT_EQ(second.data().session()->pendingCount(), 0);
    EXPECT_EQ(backend.sql(u"select count(*) from public.tasks"_s), u"0"_s);
    const std::optional<services::LocalCache> stored = await(second.localDb.load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, bob);
    EXPECT_TRUE(stored->outbox.isEmpty());
    for (const QJsonArray& rows : stored->rows)
        EXPECT_FALSE(QJsonDocument(rows).toJson().contains("Anns Geheimnis"));
}

} // namespace
} // namespace kelu::test
