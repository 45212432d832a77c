#include "store/localdb/LocalDbService.h"

#include "store/settings/SettingsFile.h"

#include "kelu/buildconfig.h"
#include "store/credentials/CredentialStore.h"
#include "store/localdb/LocalDatabase.h"
#include "store/localdb/Logging.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <deque>
#include <openssl/crypto.h>

namespace kelu::store
{

using services::Done;
using services::LocalCache;
using services::Result;
using services::WriteError;

namespace
{

const QString kKeyUser = QStringLiteral("local-db-key");
const QString kClosed = QStringLiteral("lokale Datenbank geschlossen");

// What lives on the worker thread. Shared with the jobs in flight, so it may end on
// either thread; it is never used by two at once.
struct Worker {
    LocalDatabase db;
    LocalDbService::WorkerProbe probe;
};

// One piece of database work, run on the worker: the load answers the cache, the writes
// answer Done.
template <typename T> using DbJob = std::function<Result<T>(LocalDatabase&)>;

// Resumes a coroutine from the event loop rather than from inside the caller, so an
// operation that releases the lock has delivered its result before the next one starts.
void resumeLater(std::coroutine_handle<> handle)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    else
        handle.resume();
}

} // namespace

// Everything the operations need, owned jointly by the service and the operations in
// progress so that an operation outliving the service still finds valid memory. Only ever
// touched on the owning thread; the worker sees only `worker`.
struct LocalDbService::Core {
    QString path;
    CredentialStore* credentials = nullptr;
    std::unique_ptr<QThreadPool> pool;
    std::shared_ptr<Worker> worker = std::make_shared<Worker>();

    bool opened = false;
    bool workerUsed = false;
    bool closed = false; // the service is gone
    // The connection lock: a first-in-first-out queue of suspended operations.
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

// Hands the lock to the next waiting operation, or frees it.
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
template <typename T>
QFuture<Result<T>> submit(QThreadPool& pool, std::shared_ptr<Worker> worker, DbJob<T> job)
{
    return QtConcurrent::run(&pool, [worker = std::move(worker), job = std::move(job)]() -> Result<T> {
        if (worker->probe)
            worker->probe(true);
        Result<T> result;
        try {
            result = job(worker->db);
        } catch (const std::exception& e) {
            // The database rolls back what the job left open; the lock stays usable.
            result = Result<T>::failure(QString::fromUtf8(e.what()));
        }
        if (worker->probe)
            worker->probe(false);
        return result;
    });
}

template <typename T> QCoro::Task<Result<T>> onWorker(std::shared_ptr<Core> core, DbJob<T> job)
{
    if (core->closed)
        co_return Result<T>::failure(kClosed);
    core->workerUsed = true;
    const QFuture<Result<T>> future = submit(*core->pool, core->worker, std::move(job));
    co_return co_await future;
}

// Folder, key, file: the first operation's work before its own.
QCoro::Task<Result<>> openConnection(std::shared_ptr<Core> core)
{
    const QString dir = QFileInfo(core->path).absolutePath();
    DbJob<Done> makeFolder = [dir](LocalDatabase&) { return services::doneOr(makeFolderChain(dir)); };
    QCoro::Task<Result<>> folderTask = onWorker(core, std::move(makeFolder));
    const Result<> folder = co_await std::move(folderTask);
    if (!folder.ok())
        co_return folder;
    if (core->closed)
        co_return Result<>::failure(kClosed);

    // The credential store answers through this thread's event loop.
    QCoro::Task<CredentialStore::Result> readTask = core->credentials->read(kKeyUser);
    const CredentialStore::Result read = co_await std::move(readTask);
    if (core->closed)
        co_return Result<>::failure(kClosed);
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
            co_return Result<>::failure(kClosed);
        if (!written.ok())
            co_return Result<>::failure(written.error);
    } else {
        co_return Result<>::failure(read.error);
    }

    DbJob<Done> open = [path = core->path, key](LocalDatabase& db) { return db.open(path, key); };
    QCoro::Task<Result<>> openTask = onWorker(core, std::move(open));
    const Result<> opened = co_await std::move(openTask);
    if (opened.ok())
        core->opened = true;
    co_return opened;
}

// One operation under the connection lock: open if needed, then the job on the worker.
template <typename T> QCoro::Task<Result<T>> runLocked(std::shared_ptr<Core> core, DbJob<T> job)
{
    if (!co_await AcquireLock{*core})
        co_return Result<T>::failure(kClosed);
    const LockGuard guard(core);
    if (!core->opened) {
        QCoro::Task<Result<>> openTask = openConnection(core);
        const Result<> opened = co_await std::move(openTask);
        if (!opened.ok())
            co_return Result<T>::failure(opened.error());
    }
    QCoro::Task<Result<T>> jobTask = onWorker(core, std::move(job));
    co_return co_await std::move(jobTask);
}

QCoro::Task<std::optional<LocalCache>> loadCache(std::shared_ptr<Core> core)
{
    DbJob<LocalCache> job = [](LocalDatabase& db) { return db.load(); };
    QCoro::Task<Result<LocalCache>> task = runLocked(std::move(core), std::move(job));
    const Result<LocalCache> loaded = co_await std::move(task);
    if (!loaded.ok()) {
        qCWarning(lcLocalDb).noquote() << "loading the local database failed:" << loaded.error();
        co_return std::nullopt;
    }
    co_return loaded.value();
}

QCoro::Task<WriteError> runWrite(std::shared_ptr<Core> core, DbJob<Done> job)
{
    QCoro::Task<Result<>> task = runLocked(std::move(core), std::move(job));
    const Result<> written = co_await std::move(task);
    if (written.ok())
        co_return std::nullopt;
    co_return written.error();
}

QCoro::Task<WriteError> refused(QString error)
{
    co_return error;
}

QCoro::Task<WriteError> writeTable(std::shared_ptr<Core> core, const QString& table, DbJob<Done> job)
{
    if (const auto error = LocalDatabase::tableError(table))
        return refused(*error);
    return runWrite(std::move(core), std::move(job));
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
    close();
}

void LocalDbService::close()
{
    Core& core = *m_core;
    if (core.closed)
        return;
    core.closed = true;
    core.credentials = nullptr;
    // Waiting operations wake up, see the service gone and fail.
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

QString LocalDbService::keyUser()
{
    return kKeyUser;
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

// None of these is a coroutine: each hands the shared core to one, so nothing refers to
// the service once the call has returned.

QCoro::Task<std::optional<LocalCache>> LocalDbService::load()
{
    return loadCache(m_core);
}

QCoro::Task<WriteError> LocalDbService::saveRows(QString table, QJsonArray rows)
{
    return writeTable(m_core, table, [table, rows](LocalDatabase& db) { return db.saveRows(table, rows); });
}

QCoro::Task<WriteError> LocalDbService::deleteRows(QString table, QStringList ids)
{
    return writeTable(m_core, table, [table, ids](LocalDatabase& db) { return db.deleteRows(table, ids); });
}

QCoro::Task<WriteError> LocalDbService::replaceTable(QString table, QJsonArray rows)
{
    return writeTable(m_core, table,
                      [table, rows](LocalDatabase& db) { return db.replaceTable(table, rows); });
}

QCoro::Task<WriteError> LocalDbService::saveOutbox(QJsonArray mutations)
{
    return runWrite(m_core, [mutations](LocalDatabase& db) { return db.saveOutbox(mutations); });
}

QCoro::Task<WriteError> LocalDbService::setCursor(std::optional<qint64> cursor)
{
    return runWrite(m_core, [cursor](LocalDatabase& db) { return db.setCursor(cursor); });
}

QCoro::Task<WriteError> LocalDbService::reset(std::optional<QString> userId)
{
    return runWrite(m_core, [userId](LocalDatabase& db) { return db.reset(userId); });
}

} // namespace kelu::store
