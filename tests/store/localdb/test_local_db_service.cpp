#include "LocalDbTestSupport.h"
#include "store/CommandTable.h"
#include "store/LocalDatabase.h"
#include "store/LocalDbService.h"
#include "store/MemoryCredentialStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

using kelu::store::CommandResult;
using kelu::store::CommandTable;
using kelu::store::LocalDatabase;
using kelu::store::LocalDbService;
using kelu::store::MemoryCredentialStore;
using kelu::test::await;
using kelu::test::fileHead;
using kelu::test::jsonArray;
using kelu::test::jsonObject;
using kelu::test::kEmptyLoad;
using kelu::test::kPlainSqliteHeader;
using kelu::test::RawConnection;

namespace
{

const QString kKeyUser = QStringLiteral("local-db-key");
const QString kClosed = QStringLiteral("lokale Datenbank geschlossen");

bool isKey(const QString& text)
{
    return QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(text).hasMatch();
}

// Collects the results of commands started without waiting for each, so several can be
// in flight at once.
class InFlight
{
public:
    void start(QCoro::Task<CommandResult> task)
    {
        m_results->emplace_back();
        m_tasks.push_back(collect(std::move(task), m_results, m_results->size() - 1));
    }
    // The limit only guards against a hang: key derivations under the sanitizers on a
    // busy machine take seconds.
    bool waitAll()
    {
        return kelu::test::spinUntil(
            [this] {
                for (const auto& r : *m_results)
                    if (!r)
                        return false;
                return true;
            },
            120'000);
    }
    const CommandResult& operator[](size_t i) const { return *(*m_results)[i]; }
    size_t size() const { return m_results->size(); }

private:
    using Results = std::vector<std::optional<CommandResult>>;
    static QCoro::Task<> collect(QCoro::Task<CommandResult> task, std::shared_ptr<Results> out, size_t i)
    {
        CommandResult r = co_await std::move(task);
        (*out)[i] = std::move(r);
    }
    std::shared_ptr<Results> m_results = std::make_shared<Results>();
    std::vector<QCoro::Task<>> m_tasks;
};

class LocalDbServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        restart();
    }

    // A new process: a new service over the same file and credential store.
    void restart()
    {
        table = std::make_unique<CommandTable>();
        service.reset();
        service = std::make_unique<LocalDbService>(path, credentials);
        service->registerCommands(*table);
    }

    CommandResult call(const QString& name, const char* args = "{}")
    {
        return await(table->call(name, jsonObject(args)));
    }
    void callOk(const QString& name, const char* args = "{}")
    {
        const CommandResult r = call(name, args);
        EXPECT_TRUE(r.ok()) << name.toStdString() << ": " << r.error.toStdString();
    }
    QJsonObject load()
    {
        const CommandResult r = call(QStringLiteral("local_db_load"));
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.value.toObject();
    }

    QTemporaryDir dir;
    // Folders that do not exist yet, as on a first start.
    QString path = LocalDbService::databasePathIn(dir.filePath(QStringLiteral("local-app-data")));
    MemoryCredentialStore credentials;
    std::unique_ptr<CommandTable> table;
    std::unique_ptr<LocalDbService> service;
};

} // namespace

TEST(LocalDbServicePath, IsTheApplicationFolderInLocalAppData)
{
    EXPECT_EQ(LocalDbService::databasePathIn(QStringLiteral("/home/u/.local/share")),
              QStringLiteral("/home/u/.local/share/app.kelu.widget/local.db"));
}

TEST_F(LocalDbServiceTest, FirstStartCreatesKeyFolderAndEmptyEncryptedFile)
{
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(load(), kEmptyLoad);

    const QString key = credentials.entries.value(kKeyUser);
    EXPECT_TRUE(isKey(key)) << key.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_NE(fileHead(path), kPlainSqliteHeader);
    EXPECT_TRUE(RawConnection(path, key.toUtf8()).readable());
}

TEST_F(LocalDbServiceTest, EveryCommandReachesItsOperation)
{
    callOk(QStringLiteral("local_db_save_rows"), R"({"table": "tasks", "rows": [{"id": "a"}, {"id": "b"}]})");
    callOk(QStringLiteral("local_db_save_rows"), R"({"table": "lists", "rows": [{"id": "x"}]})");
    callOk(QStringLiteral("local_db_delete_rows"), R"({"table": "tasks", "ids": ["a"]})");
    callOk(QStringLiteral("local_db_replace_table"), R"({"table": "lists", "rows": [{"id": "y", "n": 1}]})");
    callOk(QStringLiteral("local_db_save_outbox"), R"({"mutations": [{"m": 1}, {"m": 2}]})");
    // 2^53 + 1: a cursor the server counts up to must survive exactly.
    callOk(QStringLiteral("local_db_set_cursor"), R"({"cursor": 9007199254740993})");

    const QJsonObject loaded = load();
    EXPECT_EQ(loaded[u"rows"].toObject(),
              jsonObject(R"({"lists": [{"id": "y", "n": 1}], "tasks": [{"id": "b"}]})"));
    EXPECT_EQ(loaded[u"outbox"].toArray(), jsonArray(R"([{"m": 1}, {"m": 2}])"));
    EXPECT_EQ(loaded[u"cursor"].toInteger(), Q_INT64_C(9007199254740993));

    callOk(QStringLiteral("local_db_set_cursor"), R"({"cursor": null})");
    EXPECT_TRUE(load()[u"cursor"].isNull());

    callOk(QStringLiteral("local_db_reset"), R"({"userId": "user-1"})");
    EXPECT_EQ(load(), jsonObject(R"({"rows": {}, "outbox": [], "cursor": null, "userId": "user-1"})"));
    callOk(QStringLiteral("local_db_reset"), R"({"userId": null})");
    EXPECT_EQ(load(), kEmptyLoad);
}

TEST_F(LocalDbServiceTest, ArgumentErrorsNameTheArgumentAndTheCommand)
{
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"local_db_save_rows", R"({"rows": []})", "Befehl local_db_save_rows: Argument „table“ fehlt"},
        {"local_db_save_rows", R"({"table": "tasks", "rows": {"id": "a"}})",
         "Befehl local_db_save_rows: Argument „rows“ muss eine Liste sein"},
        {"local_db_save_rows", R"({"table": "tasks", "rows": [{"id": "a"}, 1]})",
         "Befehl local_db_save_rows: Argument „rows“ muss eine Liste von Objekten sein"},
        {"local_db_delete_rows", R"({"table": "tasks", "ids": ["a", 2]})",
         "Befehl local_db_delete_rows: Argument „ids“ muss eine Liste von Texten sein"},
        {"local_db_replace_table", R"({"table": 5, "rows": []})",
         "Befehl local_db_replace_table: Argument „table“ muss ein Text sein"},
        {"local_db_save_outbox", R"({})", "Befehl local_db_save_outbox: Argument „mutations“ fehlt"},
        {"local_db_save_outbox", R"({"mutations": ["m"]})",
         "Befehl local_db_save_outbox: Argument „mutations“ muss eine Liste von Objekten sein"},
        {"local_db_set_cursor", R"({"cursor": "12"})",
         "Befehl local_db_set_cursor: Argument „cursor“ muss eine ganze Zahl oder null sein"},
        {"local_db_set_cursor", R"({"cursor": 1.5})",
         "Befehl local_db_set_cursor: Argument „cursor“ muss eine ganze Zahl oder null sein"},
        {"local_db_reset", R"({"userId": 7})",
         "Befehl local_db_reset: Argument „userId“ muss ein Text oder null sein"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const CommandResult r = call(QString::fromUtf8(c.command), c.args);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
    EXPECT_EQ(load(), kEmptyLoad);
}

TEST_F(LocalDbServiceTest, UnknownTableIsRefusedBeforeTheFileIsOpened)
{
    for (const char* command : {"local_db_save_rows", "local_db_replace_table"})
        EXPECT_EQ(call(QString::fromUtf8(command), R"({"table": "notes", "rows": [{"id": "a"}]})").error,
                  QStringLiteral("unknown_table"));
    EXPECT_EQ(call(QStringLiteral("local_db_delete_rows"), R"({"table": "notes", "ids": ["a"]})").error,
              QStringLiteral("unknown_table"));
    EXPECT_EQ(credentials.calls, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LocalDbServiceTest, RestartKeepsContentAndKey)
{
    callOk(QStringLiteral("local_db_reset"), R"({"userId": "user-1"})");
    callOk(QStringLiteral("local_db_save_rows"),
           R"({"table": "tasks", "rows": [{"id": "a", "title": "T"}]})");
    callOk(QStringLiteral("local_db_save_outbox"), R"({"mutations": [{"m": 1}]})");
    callOk(QStringLiteral("local_db_set_cursor"), R"({"cursor": 17})");
    const QJsonObject before = load();
    const QString key = credentials.entries.value(kKeyUser);

    restart();
    credentials.calls = 0;
    EXPECT_EQ(load(), before);
    EXPECT_EQ(credentials.entries.value(kKeyUser), key);
    EXPECT_EQ(credentials.calls, 1); // one read, no new key
}

// Without the old key the file cannot be read: the cache is lost, the panel still starts
// with an empty database under a new key that works from then on.
TEST_F(LocalDbServiceTest, LostKeyGivesAFreshEmptyDatabase)
{
    struct Case {
        const char* name;
        std::function<void(MemoryCredentialStore&)> loseKey;
    };
    const Case cases[] = {
        {"entry deleted", [](MemoryCredentialStore& c) { c.entries.remove(kKeyUser); }},
        {"entry holds another key",
         [](MemoryCredentialStore& c) { c.entries[kKeyUser] = LocalDatabase::newKey(); }},
        {"entry empty", [](MemoryCredentialStore& c) { c.entries[kKeyUser] = QString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        callOk(QStringLiteral("local_db_reset"), R"({"userId": "user-1"})");
        callOk(QStringLiteral("local_db_save_rows"), R"({"table": "tasks", "rows": [{"id": "a"}]})");
        const QString oldKey = credentials.entries.value(kKeyUser);

        c.loseKey(credentials);
        const QString lostKey = credentials.entries.value(kKeyUser);
        restart();
        EXPECT_EQ(load(), kEmptyLoad);
        const QString newKey = credentials.entries.value(kKeyUser);
        EXPECT_TRUE(isKey(newKey));
        EXPECT_NE(newKey, oldKey);
        if (!lostKey.isEmpty()) {
            EXPECT_EQ(newKey, lostKey);
        }
        EXPECT_NE(fileHead(path), kPlainSqliteHeader);

        callOk(QStringLiteral("local_db_save_rows"), R"({"table": "lists", "rows": [{"id": "l"}]})");
        restart();
        EXPECT_EQ(load()[u"rows"].toObject(), jsonObject(R"({"lists": [{"id": "l"}]})"));
    }
}

// A credential store that is locked or refuses must not cost the cache: nothing is
// opened or deleted, and a later command, once the store answers, finds everything.
TEST_F(LocalDbServiceTest, CredentialStoreErrorsOpenNothingAndAreRetried)
{
    callOk(QStringLiteral("local_db_save_rows"), R"({"table": "tasks", "rows": [{"id": "a"}]})");
    const QJsonObject before = load();

    restart();
    credentials.setFailure(QStringLiteral("Secret Service gesperrt"));
    EXPECT_EQ(call(QStringLiteral("local_db_load")).error, QStringLiteral("Secret Service gesperrt"));
    EXPECT_EQ(call(QStringLiteral("local_db_set_cursor"), R"({"cursor": 1})").error,
              QStringLiteral("Secret Service gesperrt"));
    credentials.setFailure(std::nullopt);
    EXPECT_EQ(load(), before);
}

TEST_F(LocalDbServiceTest, NewKeyThatCannotBeStoredOpensNothing)
{
    credentials.setWriteFailure(QStringLiteral("Schreiben verweigert"));
    EXPECT_EQ(call(QStringLiteral("local_db_load")).error, QStringLiteral("Schreiben verweigert"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(credentials.entries.contains(kKeyUser));

    credentials.setWriteFailure(std::nullopt);
    EXPECT_EQ(load(), kEmptyLoad);
    EXPECT_TRUE(credentials.entries.contains(kKeyUser));
}

TEST_F(LocalDbServiceTest, FolderThatCannotBeCreatedIsReportedBeforeAnyKeyIsMade)
{
    QFile blocker(dir.filePath(QStringLiteral("local-app-data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    EXPECT_EQ(call(QStringLiteral("local_db_load")).error,
              QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()));
    EXPECT_EQ(credentials.calls, 0);
}

// An open that fails for a reason other than the file's content leaves the file alone
// and no connection behind; the next command starts over.
TEST_F(LocalDbServiceTest, FailedOpenIsRetriedByTheNextCommand)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    const CommandResult failed = call(QStringLiteral("local_db_load"));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());

    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_EQ(load(), kEmptyLoad);
}

// The opening is inside the lock: two first commands make one key, not two.
TEST_F(LocalDbServiceTest, TwoFirstCommandsOpenTheFileOnce)
{
    InFlight flight;
    flight.start(table->call(QStringLiteral("local_db_save_rows"),
                             jsonObject(R"({"table": "tasks", "rows": [{"id": "a"}]})")));
    flight.start(table->call(QStringLiteral("local_db_load")));
    ASSERT_TRUE(flight.waitAll());

    EXPECT_TRUE(flight[0].ok()) << flight[0].error.toStdString();
    EXPECT_EQ(flight[1].value[u"rows"].toObject(), jsonObject(R"({"tasks": [{"id": "a"}]})"));
    EXPECT_EQ(credentials.calls, 2); // one read that found nothing, one write of the new key
}

TEST_F(LocalDbServiceTest, CommandsRunOneAtATimeInCallOrderOnOneWorkerThread)
{
    struct Probe {
        std::mutex mutex;
        std::vector<std::pair<QThread*, bool>> events;
    };
    // Shared with the worker, which may still run after a failed assertion ends the test.
    const auto probe = std::make_shared<Probe>();
    service->setWorkerProbe([probe](bool entering) {
        const std::lock_guard lock(probe->mutex);
        probe->events.emplace_back(QThread::currentThread(), entering);
    });

    InFlight flight;
    constexpr int kCommands = 24;
    for (int i = 0; i < kCommands; ++i) {
        if (i % 3 == 0)
            flight.start(
                service->saveRows(QStringLiteral("tasks"),
                                  QJsonArray{QJsonObject{{QStringLiteral("id"), QString::number(i)}}}));
        else
            flight.start(service->setCursor(i));
    }
    flight.start(service->load());
    ASSERT_TRUE(flight.waitAll());

    for (size_t i = 0; i < flight.size(); ++i)
        EXPECT_TRUE(flight[i].ok()) << i << ": " << flight[i].error.toStdString();
    // The last cursor written wins only if the commands ran in the order they were called.
    EXPECT_EQ(flight[kCommands].value[u"cursor"].toInteger(), kCommands - 1);
    EXPECT_EQ(flight[kCommands].value[u"rows"][u"tasks"].toArray().size(), kCommands / 3);

    const std::lock_guard lock(probe->mutex);
    ASSERT_FALSE(probe->events.empty());
    QThread* worker = probe->events.front().first;
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    for (size_t i = 0; i < probe->events.size(); ++i) {
        EXPECT_EQ(probe->events[i].first, worker) << i;
        EXPECT_EQ(probe->events[i].second, i % 2 == 0) << "work overlapped at event " << i;
    }
}

TEST_F(LocalDbServiceTest, DestroyingTheServiceFailsWaitingCommandsWithoutCrashing)
{
    InFlight flight;
    for (int i = 0; i < 4; ++i)
        flight.start(
            table->call(QStringLiteral("local_db_set_cursor"), QJsonObject{{QStringLiteral("cursor"), i}}));
    service.reset();
    ASSERT_TRUE(flight.waitAll());
    for (size_t i = 0; i < flight.size(); ++i)
        EXPECT_EQ(flight[i].error, kClosed) << i;

    // The table outlives the service.
    EXPECT_EQ(call(QStringLiteral("local_db_load")).error, kClosed);
}

// The write already running on the worker is finished, not cut short.
TEST_F(LocalDbServiceTest, DestroyingTheServiceLetsTheRunningWriteLand)
{
    EXPECT_EQ(load(), kEmptyLoad);
    InFlight flight;
    flight.start(table->call(QStringLiteral("local_db_save_rows"),
                             jsonObject(R"({"table": "tasks", "rows": [{"id": "a"}]})")));
    flight.start(table->call(QStringLiteral("local_db_save_rows"),
                             jsonObject(R"({"table": "tasks", "rows": [{"id": "b"}]})")));
    service.reset();
    ASSERT_TRUE(flight.waitAll());
    EXPECT_TRUE(flight[0].ok()) << flight[0].error.toStdString();
    EXPECT_EQ(flight[1].error, kClosed);

    restart();
    EXPECT_EQ(load()[u"rows"].toObject(), jsonObject(R"({"tasks": [{"id": "a"}]})"));
}
