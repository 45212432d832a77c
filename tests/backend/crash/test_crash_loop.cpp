// The program killed (SIGKILL) at random moments while it makes changes, saves them to the
// encrypted local database and sends them to the real gateway, and started again, many
// times. After every kill the database must pass SQLite's integrity check, and every change
// the program confirmed ("acked": the local database held it) must be on the server or still
// in the local outbox; at the end, after one run that only sends what is left, every
// confirmed change is on the server, none twice.
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include "kelu/buildconfig.h"
#include "store/credentials/KeychainCredentialStore.h"
#include "store/localdb/LocalDatabase.h"
#include "store/localdb/LocalDbService.h"
#include "store/localdb/LocalDbTestSupport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <random>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

const QString kDevice = QStringLiteral(KELU_CRASH_DEVICE);
// KELU_CRASH_ROUNDS and KELU_CRASH_WAIT_MS (a fixed time before each kill) help when
// looking into a failure.
int setting(const char* name, int otherwise)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : otherwise;
}
const int kRounds = setting("KELU_CRASH_ROUNDS", 25);

class CrashLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ASSERT_TRUE(folder.isValid());
        user = backend.createUser(u"crash@example.com"_s);
        token = QString::fromLatin1(backend.accessTokenFor(user, u"crash@example.com"_s));
    }

    // Starts the device; its output lines are collected as they come.
    std::unique_ptr<QProcess> launch(quint64 seed, bool drain)
    {
        auto device = std::make_unique<QProcess>();
        QStringList args{folder.path(), backend.baseUrl(),    backend.publishableKey(), user,
                         token,         QString::number(seed)};
        if (drain)
            args << u"--drain"_s;
        device->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        device->start(kDevice, args);
        return device;
    }

    // Reads what the device printed so far into `acked`; answers whether `line` came.
    bool read(QProcess& device, const QString& line = {})
    {
        bool seen = false;
        while (device.canReadLine()) {
            const QString text = QString::fromUtf8(device.readLine()).trimmed();
            if (text.startsWith(u"acked "_s))
                acked.insert(text.mid(6));
            if (!line.isEmpty() && text.startsWith(line))
                seen = true;
        }
        return seen;
    }

    // The database file as the next start finds it: its integrity and the client ids of the
    // outbox it holds.
    QSet<QString> checkDatabase()
    {
        store::KeychainCredentialStore credentials(QString::fromLatin1(build::kAppId));
        const store::CredentialStore::Result key =
            QCoro::waitFor(credentials.read(store::LocalDbService::keyUser()));
        EXPECT_TRUE(key.ok()) << "no database key in the Secret Service: " << key.error.toStdString();
        store::LocalDatabase db;
        const QString path = store::LocalDbService::databasePathIn(folder.path());
        const auto opened = db.open(path, key.secret);
        EXPECT_TRUE(opened.ok()) << opened.error().toStdString();
        {
            RawConnection raw(path, key.secret.toUtf8());
            EXPECT_EQ(raw.scalar(u"pragma integrity_check"_s), u"ok"_s);
        }
        const auto loaded = db.load();
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().toStdString());
        QSet<QString> outbox;
        if (loaded.ok())
            for (const QJsonValue& m : loaded.value().outbox)
                outbox.insert(m[u"client_id"].toString());
        return outbox;
    }

    QSet<QString> onServer() const
    {
        const QStringList ids =
            backend.sql(u"select client_id from public.action_log"_s).split(u'\n', Qt::SkipEmptyParts);
        return QSet<QString>(ids.begin(), ids.end());
    }

    BackendFixture backend;
    QTemporaryDir folder;
    QString user;
    QString token;
    QSet<QString> acked;
};

TEST_F(CrashLoop, ConfirmedChangesSurviveKillsAndArriveOnce)
{
    std::mt19937 random(20261215);
    int kills = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto device = launch(quint64(round) + 1, false);
        // Killed some time after it is up and working: while it dispatches, saves or sends.
        ASSERT_TRUE(spinUntil([&] { return read(*device, u"ready"_s); }, 30000))
            << "the device did not start";
        const int after = setting("KELU_CRASH_WAIT_MS", std::uniform_int_distribution<int>(0, 600)(random));
        spinUntil([] { return false; }, after);
        read(*device);
        // It must still be working when the kill comes: a device that ended on its own
        // crashed (a sanitizer report ends it too).
        EXPECT_EQ(device->state(), QProcess::Running) << "the device ended by itself";
        device->kill();
        device->waitForFinished(5000);
        read(*device);
        ++kills;

        const QSet<QString> outbox = checkDatabase();
        const QSet<QString> server = onServer();
        for (const QString& id : std::as_const(acked))
            EXPECT_TRUE(server.contains(id) || outbox.contains(id))
                << "confirmed change lost: " << id.toStdString();
    }

    // One last run sends what is left.
    auto device = launch(0, true);
    ASSERT_TRUE(spinUntil([&] { return read(*device, u"drained"_s); }, 60000)) << "the outbox did not drain";
    ASSERT_TRUE(device->waitForFinished(10000));
    EXPECT_EQ(device->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(device->exitCode(), 0) << "the device's shut-down failed";
    EXPECT_TRUE(checkDatabase().isEmpty());
    const QSet<QString> server = onServer();
    for (const QString& id : std::as_const(acked))
        EXPECT_TRUE(server.contains(id)) << "confirmed change never arrived: " << id.toStdString();
    // Each change applied once: one log entry per client id, one task per create.
    EXPECT_EQ(backend.sql(u"select count(*) - count(distinct client_id) from public.action_log"_s), u"0"_s);
    EXPECT_EQ(backend.sql(u"select count(*) from (select title from public.tasks where title like 'crash %' "
                          u"group by title having count(*) > 1) twice"_s),
              u"0"_s);
    std::printf("crash loop: %d kills, %lld confirmed changes, %lld on the server\n", kills,
                static_cast<long long>(acked.size()), static_cast<long long>(server.size()));
    EXPECT_GT(acked.size(), kRounds) << "too few changes to tell anything";
}

} // namespace
} // namespace kelu::test
