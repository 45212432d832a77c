#include "LocalDbTestSupport.h"
#include "store/credentials/MemoryCredentialStore.h"
#include "store/localdb/LocalDatabase.h"
#include "store/localdb/LocalDbService.h"
#include "support/QtPrinters.h"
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

using kelu::services::LocalCache;
using kelu::services::LocalPersistence;
using kelu::services::WriteError;
using kelu::store::LocalDatabase;
using kelu::store::LocalDbService;
using kelu::store::MemoryCredentialStore;
using kelu::test::asJson;
using kelu::test::await;
using kelu::test::fileHead;
using kelu::test::jsonArray;
using kelu::test::jsonObject;
using kelu::test::kEmptyLoad;
using kelu::test::kPlainSqliteHeader;
using kelu::test::RawConnection;
using kelu::test::rowsOf;

namespace
{

const QString kKeyUser = QStringLiteral("local-db-key");
const QString kClosed = QStringLiteral("lokale Datenbank geschlossen");
const QString kLoadFailed = QStringLiteral("loading the local database failed: ");

bool isKey(const QString& text)
{
    return QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(text).hasMatch();
}

std::string describe(const WriteError& error)
{
    return error ? error->toStdString() : "no error";
}

// Collects the warnings of the category kelu.localdb while it lives; they still reach the
// output as well.
class LocalDbWarnings
{
public:
    LocalDbWarnings() : m_previous(qInstallMessageHandler(&handle)) { s_current = this; }
    ~LocalDbWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LocalDbWarnings(const LocalDbWarnings&) = delete;
    LocalDbWarnings& operator=(const LocalDbWarnings&) = delete;

    QStringList messages() const
    {
        const std::lock_guard lock(s_mutex);
        return m_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            const std::lock_guard lock(s_mutex);
            if (s_current && type == QtWarningMsg && qstrcmp(context.category, "kelu.localdb") == 0)
                s_current->m_messages.append(message);
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline LocalDbWarnings* s_current = nullptr;
    static inline std::mutex s_mutex;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

// Collects the answers of operations started without waiting for each, so several can be
// in flight at once.
template <typename T> class InFlight
{
public:
    void start(QCoro::Task<T> task)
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
    const T& operator[](size_t i) const { return *(*m_results)[i]; }
    size_t size() const { return m_results->size(); }

private:
    using Results = std::vector<std::optional<T>>;
    static QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Results> out, size_t i)
    {
        T r = co_await std::move(task);
        (*out)[i] = std::move(r);
    }
    std::shared_ptr<Results> m_results = std::make_shared<Results>();
    std::vector<QCoro::Task<>> m_tasks;
};

QJsonArray oneRow(const QString& id)
{
    return QJsonArray{QJsonObject{{QStringLiteral("id"), id}}};
}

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
        service.reset();
        service = std::make_unique<LocalDbService>(path, credentials);
    }

    void expectWritten(QCoro::Task<WriteError> task)
    {
        const WriteError error = await(std::move(task));
        EXPECT_FALSE(error) << describe(error);
    }
    LocalCache load()
    {
        const std::optional<LocalCache> loaded = await(service->load());
        EXPECT_TRUE(loaded) << "the load failed";
        return loaded.value_or(LocalCache{});
    }
    // A load that must fail: the error text it logged.
    QString loadError()
    {
        const LocalDbWarnings warnings;
        const std::optional<LocalCache> loaded = await(service->load());
        EXPECT_FALSE(loaded) << "the load succeeded";
        const QStringList logged = warnings.messages().filter(kLoadFailed);
        EXPECT_EQ(logged.size(), 1) << logged.join(u"; ").toStdString();
        return logged.isEmpty() ? QString() : logged.last().mid(kLoadFailed.size());
    }

    QTemporaryDir dir;
    // Folders that do not exist yet, as on a first start.
    QString path = LocalDbService::databasePathIn(dir.filePath(QStringLiteral("local-app-data")));
    MemoryCredentialStore credentials;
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
    EXPECT_EQ(asJson(load()), kEmptyLoad);

    const QString key = credentials.entries.value(kKeyUser);
    EXPECT_TRUE(isKey(key)) << key.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_NE(fileHead(path), kPlainSqliteHeader);
    EXPECT_TRUE(RawConnection(path, key.toUtf8()).readable());
}

// Through the interface the data layer holds, and the one operation only the process uses.
TEST_F(LocalDbServiceTest, EveryOperationReachesTheFile)
{
    LocalPersistence& persistence = *service;
    expectWritten(persistence.saveRows(QStringLiteral("tasks"), jsonArray(R"([{"id": "a"}, {"id": "b"}])")));
    expectWritten(persistence.saveRows(QStringLiteral("lists"), jsonArray(R"([{"id": "x"}])")));
    expectWritten(persistence.deleteRows(QStringLiteral("tasks"), {QStringLiteral("a")}));
    expectWritten(service->replaceTable(QStringLiteral("lists"), jsonArray(R"([{"id": "y", "n": 1}])")));
    expectWritten(persistence.saveOutbox(jsonArray(R"([{"m": 1}, {"m": 2}])")));
    // 2^53 + 1: a cursor the server counts up to must survive exactly.
    expectWritten(persistence.setCursor(Q_INT64_C(9007199254740993)));

    const std::optional<LocalCache> loaded = await(persistence.load());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(rowsOf(*loaded), jsonObject(R"({"lists": [{"id": "y", "n": 1}], "tasks": [{"id": "b"}]})"));
    EXPECT_EQ(loaded->outbox, jsonArray(R"([{"m": 1}, {"m": 2}])"));
    EXPECT_EQ(loaded->cursor, Q_INT64_C(9007199254740993));

    expectWritten(persistence.setCursor(std::nullopt));
    EXPECT_FALSE(load().cursor);

    expectWritten(persistence.reset(QStringLiteral("user-1")));
    EXPECT_EQ(asJson(load()),
              jsonObject(R"({"rows": {}, "outbox": [], "cursor": null, "userId": "user-1"})"));
    expectWritten(persistence.reset(std::nullopt));
    EXPECT_EQ(asJson(load()), kEmptyLoad);
}

TEST_F(LocalDbServiceTest, UnknownTableIsRefusedBeforeTheFileIsOpened)
{
    const QString table = QStringLiteral("notes");
    EXPECT_EQ(await(service->saveRows(table, oneRow(QStringLiteral("a")))), QStringLiteral("unknown_table"));
    EXPECT_EQ(await(service->replaceTable(table, oneRow(QStringLiteral("a")))),
              QStringLiteral("unknown_table"));
    EXPECT_EQ(await(service->deleteRows(table, {QStringLiteral("a")})), QStringLiteral("unknown_table"));
    EXPECT_EQ(credentials.calls, 0);
    EXPECT_FALSE(QFile::exists(path));
}

// A refused write is reported as refused, not as the write's success.
TEST_F(LocalDbServiceTest, ErrorsOfTheDatabaseReachTheCaller)
{
    EXPECT_EQ(await(service->saveRows(QStringLiteral("tasks"), jsonArray(R"([{"id": 7}])"))),
              QStringLiteral("row_without_id"));
    EXPECT_EQ(await(service->saveOutbox(QJsonArray{QStringLiteral("m")})),
              QStringLiteral("mutation_not_object"));
    EXPECT_EQ(asJson(load()), kEmptyLoad);
}

TEST_F(LocalDbServiceTest, StoredTextThatIsNotJsonFailsTheLoadWithTheParserMessage)
{
    expectWritten(service->saveRows(QStringLiteral("tasks"), oneRow(QStringLiteral("a"))));
    RawConnection file(path, credentials.entries.value(kKeyUser).toUtf8());
    ASSERT_EQ(file.exec(QStringLiteral("update rows set data = '{\"id\":'")), SQLITE_OK);

    QJsonParseError expected;
    QJsonDocument::fromJson("{\"id\":", &expected);
    EXPECT_EQ(loadError(), expected.errorString());
}

TEST_F(LocalDbServiceTest, RestartKeepsContentAndKey)
{
    expectWritten(service->reset(QStringLiteral("user-1")));
    expectWritten(service->saveRows(QStringLiteral("tasks"), jsonArray(R"([{"id": "a", "title": "T"}])")));
    expectWritten(service->saveOutbox(jsonArray(R"([{"m": 1}])")));
    expectWritten(service->setCursor(17));
    const QJsonObject before = asJson(load());
    const QString key = credentials.entries.value(kKeyUser);

    restart();
    credentials.calls = 0;
    EXPECT_EQ(asJson(load()), before);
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
        expectWritten(service->reset(QStringLiteral("user-1")));
        expectWritten(service->saveRows(QStringLiteral("tasks"), oneRow(QStringLiteral("a"))));
        const QString oldKey = credentials.entries.value(kKeyUser);

        c.loseKey(credentials);
        const QString lostKey = credentials.entries.value(kKeyUser);
        restart();
        EXPECT_EQ(asJson(load()), kEmptyLoad);
        const QString newKey = credentials.entries.value(kKeyUser);
        EXPECT_TRUE(isKey(newKey));
        EXPECT_NE(newKey, oldKey);
        if (!lostKey.isEmpty()) {
            EXPECT_EQ(newKey, lostKey);
        }
        EXPECT_NE(fileHead(path), kPlainSqliteHeader);

        expectWritten(service->saveRows(QStringLiteral("lists"), oneRow(QStringLiteral("l"))));
        restart();
        EXPECT_EQ(rowsOf(load()), jsonObject(R"({"lists": [{"id": "l"}]})"));
    }
}

// A credential store that is locked or refuses must not cost the cache: nothing is
// opened or deleted, and a later operation, once the store answers, finds everything.
TEST_F(LocalDbServiceTest, CredentialStoreErrorsOpenNothingAndAreRetried)
{
    expectWritten(service->saveRows(QStringLiteral("tasks"), oneRow(QStringLiteral("a"))));
    const QJsonObject before = asJson(load());

    restart();
    credentials.setFailure(QStringLiteral("Secret Service gesperrt"));
    EXPECT_EQ(loadError(), QStringLiteral("Secret Service gesperrt"));
    EXPECT_EQ(await(service->setCursor(1)), QStringLiteral("Secret Service gesperrt"));
    credentials.setFailure(std::nullopt);
    EXPECT_EQ(asJson(load()), before);
}

TEST_F(LocalDbServiceTest, NewKeyThatCannotBeStoredOpensNothing)
{
    credentials.setWriteFailure(QStringLiteral("Schreiben verweigert"));
    EXPECT_EQ(loadError(), QStringLiteral("Schreiben verweigert"));
    EXPECT_EQ(await(service->saveOutbox({})), QStringLiteral("Schreiben verweigert"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(credentials.entries.contains(kKeyUser));

    credentials.setWriteFailure(std::nullopt);
    EXPECT_EQ(asJson(load()), kEmptyLoad);
    EXPECT_TRUE(credentials.entries.contains(kKeyUser));
}

TEST_F(LocalDbServiceTest, FolderThatCannotBeCreatedIsReportedBeforeAnyKeyIsMade)
{
    QFile blocker(dir.filePath(QStringLiteral("local-app-data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    EXPECT_EQ(loadError(),
              QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()));
    EXPECT_EQ(credentials.calls, 0);
}

// An open that fails for a reason other than the file's content leaves the file alone
// and no connection behind; the next operation starts over.
TEST_F(LocalDbServiceTest, FailedOpenIsRetriedByTheNextOperation)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    const WriteError failed = await(service->setCursor(3));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());

    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_EQ(asJson(load()), kEmptyLoad);
}

// The opening is inside the lock: two first operations make one key, not two.
TEST_F(LocalDbServiceTest, TwoFirstOperationsOpenTheFileOnce)
{
    InFlight<WriteError> writes;
    InFlight<std::optional<LocalCache>> loads;
    writes.start(service->saveRows(QStringLiteral("tasks"), oneRow(QStringLiteral("a"))));
    loads.start(service->load());
    ASSERT_TRUE(writes.waitAll());
    ASSERT_TRUE(loads.waitAll());

    EXPECT_FALSE(writes[0]) << describe(writes[0]);
    ASSERT_TRUE(loads[0]);
    EXPECT_EQ(rowsOf(*loads[0]), jsonObject(R"({"tasks": [{"id": "a"}]})"));
    EXPECT_EQ(credentials.calls, 2); // one read that found nothing, one write of the new key
}

TEST_F(LocalDbServiceTest, OperationsRunOneAtATimeInCallOrderOnOneWorkerThread)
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

    InFlight<WriteError> writes;
    InFlight<std::optional<LocalCache>> loads;
    constexpr int kWrites = 24;
    for (int i = 0; i < kWrites; ++i) {
        if (i % 3 == 0)
            writes.start(service->saveRows(QStringLiteral("tasks"), oneRow(QString::number(i))));
        else
            writes.start(service->setCursor(i));
    }
    loads.start(service->load());
    ASSERT_TRUE(writes.waitAll());
    ASSERT_TRUE(loads.waitAll());

    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_FALSE(writes[i]) << i << ": " << describe(writes[i]);
    ASSERT_TRUE(loads[0]);
    // The last cursor written wins only if the operations ran in the order they were called.
    EXPECT_EQ(loads[0]->cursor, kWrites - 1);
    EXPECT_EQ(loads[0]->rows.value(QStringLiteral("tasks")).size(), kWrites / 3);

    const std::lock_guard lock(probe->mutex);
    ASSERT_FALSE(probe->events.empty());
    QThread* worker = probe->events.front().first;
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    for (size_t i = 0; i < probe->events.size(); ++i) {
        EXPECT_EQ(probe->events[i].first, worker) << i;
        EXPECT_EQ(probe->events[i].second, i % 2 == 0) << "work overlapped at event " << i;
    }
}

// The data layer holds the service through a pointer that does not own it; what it started
// before the shell destroyed the service still gets an answer.
TEST_F(LocalDbServiceTest, DestroyingTheServiceFailsWaitingOperationsWithoutCrashing)
{
    const std::shared_ptr<LocalPersistence> persistence(service.get(), [](LocalPersistence*) {});
    InFlight<WriteError> writes;
    InFlight<std::optional<LocalCache>> loads;
    for (int i = 0; i < 4; ++i)
        writes.start(persistence->setCursor(i));
    loads.start(persistence->load());
    writes.start(persistence->saveRows(QStringLiteral("tasks"), oneRow(QStringLiteral("a"))));

    const LocalDbWarnings warnings;
    service.reset();
    ASSERT_TRUE(writes.waitAll());
    ASSERT_TRUE(loads.waitAll());
    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i], kClosed) << i;
    EXPECT_FALSE(loads[0]);
    EXPECT_EQ(warnings.messages(), QStringList{kLoadFailed + kClosed});
}

// The write already running on the worker is finished, not cut short: when the service is
// destroyed, and when its owner closes it while something else still holds it.
TEST_F(LocalDbServiceTest, EndingTheServiceLetsTheRunningWriteLand)
{
    for (const bool closedWhileHeld : {false, true}) {
        const QString way = closedWhileHeld ? QStringLiteral("closed") : QStringLiteral("destroyed");
        SCOPED_TRACE(way.toStdString());
        restart();
        load(); // open, so the first write goes straight to the worker
        const std::shared_ptr<LocalDbService> holder(service.get(), [](LocalDbService*) {});
        InFlight<WriteError> writes;
        writes.start(service->saveRows(QStringLiteral("tasks"), oneRow(way)));
        writes.start(service->saveRows(QStringLiteral("tasks"), oneRow(way + QStringLiteral("-waiting"))));
        if (closedWhileHeld) {
            holder->close();
            writes.start(holder->saveRows(QStringLiteral("tasks"), oneRow(way + QStringLiteral("-later"))));
        }
        service.reset();
        ASSERT_TRUE(writes.waitAll());
        EXPECT_FALSE(writes[0]) << describe(writes[0]);
        for (size_t i = 1; i < writes.size(); ++i)
            EXPECT_EQ(writes[i], kClosed) << i;
    }
    restart();
    QStringList stored;
    for (const QJsonValue& row : load().rows.value(QStringLiteral("tasks")))
        stored << row[u"id"].toString();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("closed"), QStringLiteral("destroyed")}));
}
