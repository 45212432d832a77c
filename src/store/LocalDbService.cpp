#include "store/LocalDbService.h"

#include "store/SettingsFile.h"

#include "kelu/buildconfig.h"
#include "store/CommandTable.h"
#include "store/CredentialStore.h"
#include "store/LocalDatabase.h"
#include "store/Logging.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <deque>
#include <filesystem>
#include <openssl/crypto.h>
#include <system_error>

namespace kelu::store
{

namespace
{

const QString kKeyUser = QStringLiteral("local-db-key");
const QString kUnknownTable = QStringLiteral("unknown_table");

CommandResult closedFailure()
{
    return CommandResult::failure(QStringLiteral("lokale Datenbank geschlossen"));
}

// What lives on the worker thread. Shared with the jobs in flight, so it may end on
// either thread; it is never used by two at once.
struct Worker {
    LocalDatabase db;
    LocalDbService::WorkerProbe probe;
};

using DbJob = std::function<CommandResult(LocalDatabase&)>;

// Resumes a coroutine from the event loop rather than from inside the caller, so a
// command that releases the lock has delivered its result before the next one starts.
void resumeLater(std::coroutine_handle<> handle)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    else
        handle.resume();
}

} // namespace

// Everything the commands need, owned jointly by the service and the commands in
// progress so that a command outliving the service still finds valid memory. Only ever
// touched on the owning thread; the worker sees only `worker`.
struct LocalDbService::Core {
    QString path;
    CredentialStore* credentials = nullptr;
    std::unique_ptr<QThreadPool> pool;
    std::shared_ptr<Worker> worker = std::make_shared<Worker>();

    bool opened = false;
    bool workerUsed = false;
    bool closed = false; // the service is gone
    // The connection lock: a first-in-first-out queue of suspended commands.
    bool held = false;
    std::deque<std::coroutine_handle<>> waiters;
};

namespace
{

using Core = LocalDbService::Core;

// co_await yields true once the caller holds the lock, false when the service has gone.
struct AcquireLock {
    Core& core;

    bool await_ready()
    {
        if (core.closed)
            return true;
        if (!core.held) {
            core.held = true;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> handle) { core.waiters.push_back(handle); }
    bool await_resume() const { return !core.closed; }
};

// Hands the lock to the next waiting command, or frees it.
class LockGuard
{
public:
    explicit LockGuard(std::shared_ptr<Core> core) : m_core(std::move(core)) {}
    ~LockGuard()
    {
        if (m_core->closed)
            return;
        if (m_core->waiters.empty()) {
            m_core->held = false;
            return;
        }
        const auto next = m_core->waiters.front();
        m_core->waiters.pop_front();
        resumeLater(next);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    std::shared_ptr<Core> m_core;
};

// GCC 12 destroys temporaries of a co_await expression twice when they own resources
// (lambdas with captures, std::function, strings). The coroutines below therefore build
// everything they await in a statement of its own, and the worker's runnable is made here,
// in plain code.

// Queues the job on the worker thread.
QFuture<CommandResult> submit(QThreadPool& pool, std::shared_ptr<Worker> worker, DbJob job)
{
    return QtConcurrent::run(&pool, [worker = std::move(worker), job = std::move(job)]() -> CommandResult {
        if (worker->probe)
            worker->probe(true);
        CommandResult result;
        try {
            result = job(worker->db);
        } catch (const std::exception& e) {
            // The database rolls back what the job left open; the lock stays usable.
            result = CommandResult::failure(QString::fromUtf8(e.what()));
        }
        if (worker->probe)
            worker->probe(false);
        return result;
    });
}

QCoro::Task<CommandResult> onWorker(std::shared_ptr<Core> core, DbJob job)
{
    if (core->closed)
        co_return closedFailure();
    core->workerUsed = true;
    const QFuture<CommandResult> future = submit(*core->pool, core->worker, std::move(job));
    co_return co_await future;
}

// Folder, key, file: the first command's work before its own.
QCoro::Task<CommandResult> openConnection(std::shared_ptr<Core> core)
{
    const QString dir = QFileInfo(core->path).absolutePath();
    DbJob makeFolder = [dir](LocalDatabase&) {
        const auto error = makeFolderChain(dir);
        return error ? CommandResult::failure(*error) : CommandResult::success();
    };
    QCoro::Task<CommandResult> folderTask = onWorker(core, std::move(makeFolder));
    const CommandResult folder = co_await std::move(folderTask);
    if (!folder.ok())
        co_return folder;
    if (core->closed)
        co_return closedFailure();

    // The credential store answers through this thread's event loop.
    QCoro::Task<CredentialStore::Result> readTask = core->credentials->read(kKeyUser);
    const CredentialStore::Result read = co_await std::move(readTask);
    if (core->closed)
        co_return closedFailure();
    QString key;
    if (read.ok() && !read.secret.isEmpty()) {
        key = read.secret;
    } else if (read.notFound() || read.ok()) {
        // No key (or an empty one, which SQLCipher cannot use): whatever file exists cannot
        // be read any more and is replaced when it fails to open.
        qCInfo(lcLocalDb) << "no database key stored, creating one";
        key = LocalDatabase::newKey();
        QCoro::Task<CredentialStore::Result> writeTask = core->credentials->write(kKeyUser, key);
        const CredentialStore::Result written = co_await std::move(writeTask);
        if (core->closed)
            co_return closedFailure();
        if (!written.ok())
            co_return CommandResult::failure(written.error);
    } else {
        co_return CommandResult::failure(read.error);
    }

    DbJob open = [path = core->path, key](LocalDatabase& db) { return db.open(path, key); };
    QCoro::Task<CommandResult> openTask = onWorker(core, std::move(open));
    CommandResult opened = co_await std::move(openTask);
    if (opened.ok())
        core->opened = true;
    co_return opened;
}

// One command under the connection lock: open if needed, then the job on the worker.
QCoro::Task<CommandResult> runCommand(std::shared_ptr<Core> core, DbJob job)
{
    if (!co_await AcquireLock{*core})
        co_return closedFailure();
    const LockGuard guard(core);
    if (!core->opened) {
        QCoro::Task<CommandResult> openTask = openConnection(core);
        const CommandResult opened = co_await std::move(openTask);
        if (!opened.ok())
            co_return opened;
    }
    QCoro::Task<CommandResult> jobTask = onWorker(core, std::move(job));
    co_return co_await std::move(jobTask);
}

QCoro::Task<CommandResult> runTableCommand(std::shared_ptr<Core> core, QString table, DbJob job)
{
    // Refused before the file is touched, even before it is opened.
    if (!LocalDatabase::isAllowedTable(table))
        return []() -> QCoro::Task<CommandResult> { co_return CommandResult::failure(kUnknownTable); }();
    return runCommand(std::move(core), std::move(job));
}

QCoro::Task<CommandResult> doLoad(std::shared_ptr<Core> core)
{
    return runCommand(std::move(core), [](LocalDatabase& db) { return db.load(); });
}

QCoro::Task<CommandResult> doSaveRows(std::shared_ptr<Core> core, QString table, QJsonArray rows)
{
    return runTableCommand(std::move(core), table,
                           [table, rows](LocalDatabase& db) { return db.saveRows(table, rows); });
}

QCoro::Task<CommandResult> doDeleteRows(std::shared_ptr<Core> core, QString table, QStringList ids)
{
    return runTableCommand(std::move(core), table,
                           [table, ids](LocalDatabase& db) { return db.deleteRows(table, ids); });
}

QCoro::Task<CommandResult> doReplaceTable(std::shared_ptr<Core> core, QString table, QJsonArray rows)
{
    return runTableCommand(std::move(core), table,
                           [table, rows](LocalDatabase& db) { return db.replaceTable(table, rows); });
}

QCoro::Task<CommandResult> doSaveOutbox(std::shared_ptr<Core> core, QJsonArray mutations)
{
    return runCommand(std::move(core), [mutations](LocalDatabase& db) { return db.saveOutbox(mutations); });
}

QCoro::Task<CommandResult> doSetCursor(std::shared_ptr<Core> core, std::optional<qint64> cursor)
{
    return runCommand(std::move(core), [cursor](LocalDatabase& db) { return db.setCursor(cursor); });
}

QCoro::Task<CommandResult> doReset(std::shared_ptr<Core> core, std::optional<QString> userId)
{
    return runCommand(std::move(core), [userId](LocalDatabase& db) { return db.reset(userId); });
}

} // namespace

LocalDbService::LocalDbService(QString databasePath, CredentialStore& credentials)
    : m_core(std::make_shared<Core>())
{
    m_core->path = std::move(databasePath);
    m_core->credentials = &credentials;
    // One thread that never expires: the connection is always used from the same thread.
    m_core->pool = std::make_unique<QThreadPool>();
    m_core->pool->setObjectName(QStringLiteral("kelu-localdb"));
    m_core->pool->setMaxThreadCount(1);
    m_core->pool->setExpiryTimeout(-1);
}

LocalDbService::~LocalDbService()
{
    Core& core = *m_core;
    core.closed = true;
    core.credentials = nullptr;
    // Waiting commands wake up, see the service gone and fail.
    const std::deque<std::coroutine_handle<>> waiters = std::exchange(core.waiters, {});
    for (const auto handle : waiters)
        resumeLater(handle);
    // The job on the worker runs to its end (at most one: the lock admits no second);
    // then the connection closes there. OpenSSL keeps per-thread state (its random
    // generator) for the worker; it is released on the worker now too, because Qt does not
    // join the thread and its exit may be cut off when the process ends.
    if (core.workerUsed)
        core.pool->start([worker = core.worker] {
            worker->db.close();
            OPENSSL_thread_stop();
        });
    core.pool->waitForDone();
    core.pool.reset();
}

QString LocalDbService::databasePathIn(const QString& localAppDataDir)
{
    return localAppDataDir + QLatin1Char('/') + QLatin1String(build::kAppId) + QStringLiteral("/local.db");
}

const QString& LocalDbService::databasePath() const
{
    return m_core->path;
}

void LocalDbService::setWorkerProbe(WorkerProbe probe)
{
    m_core->worker->probe = std::move(probe);
}

QCoro::Task<CommandResult> LocalDbService::load()
{
    return doLoad(m_core);
}

QCoro::Task<CommandResult> LocalDbService::saveRows(QString table, QJsonArray rows)
{
    return doSaveRows(m_core, std::move(table), std::move(rows));
}

QCoro::Task<CommandResult> LocalDbService::deleteRows(QString table, QStringList ids)
{
    return doDeleteRows(m_core, std::move(table), std::move(ids));
}

QCoro::Task<CommandResult> LocalDbService::replaceTable(QString table, QJsonArray rows)
{
    return doReplaceTable(m_core, std::move(table), std::move(rows));
}

QCoro::Task<CommandResult> LocalDbService::saveOutbox(QJsonArray mutations)
{
    return doSaveOutbox(m_core, std::move(mutations));
}

QCoro::Task<CommandResult> LocalDbService::setCursor(std::optional<qint64> cursor)
{
    return doSetCursor(m_core, cursor);
}

QCoro::Task<CommandResult> LocalDbService::reset(std::optional<QString> userId)
{
    return doReset(m_core, std::move(userId));
}

void LocalDbService::registerCommands(CommandTable& table)
{
    const std::shared_ptr<Core> core = m_core;
    table.add(QStringLiteral("local_db_load"), [core](Args) { return doLoad(core); });
    table.add(QStringLiteral("local_db_save_rows"), [core](Args args) {
        QString name = args.string(QStringLiteral("table"));
        return doSaveRows(core, std::move(name), args.objectArray(QStringLiteral("rows")));
    });
    table.add(QStringLiteral("local_db_delete_rows"), [core](Args args) {
        QString name = args.string(QStringLiteral("table"));
        return doDeleteRows(core, std::move(name), args.stringArray(QStringLiteral("ids")));
    });
    table.add(QStringLiteral("local_db_replace_table"), [core](Args args) {
        QString name = args.string(QStringLiteral("table"));
        return doReplaceTable(core, std::move(name), args.objectArray(QStringLiteral("rows")));
    });
    table.add(QStringLiteral("local_db_save_outbox"), [core](Args args) {
        return doSaveOutbox(core, args.objectArray(QStringLiteral("mutations")));
    });
    table.add(QStringLiteral("local_db_set_cursor"), [core](Args args) {
        return doSetCursor(core, args.nullableInteger(QStringLiteral("cursor")));
    });
    table.add(QStringLiteral("local_db_reset"),
              [core](Args args) { return doReset(core, args.nullableString(QStringLiteral("userId"))); });
}

} // namespace kelu::store
