/*
 * Runs SQL over a bounded set of libpq connections and turns failures into exceptions. A worker
 * takes a Lease, which borrows a connection through acquire() and gives it back on destruction; a
 * Transaction inside the lease sets the role and claims for its own duration. Statements go
 * through PgConnection::exec(), which revives a broken session and either returns an owning
 * PgResult or throws PgError. The lease must outlive the transaction, whose destructor may still
 * need the connection to roll back.
 */
#include "db/PgPool.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcDb, "kelu.backend.db", QtInfoMsg)

namespace kelu::backend
{

// ---------------------------------------------------------------------------------------
// PgError

PgError::PgError(QByteArray sqlState, QString message, QString detail, bool connectionLost)
    : m_sqlState(std::move(sqlState)), m_message(std::move(message)), m_detail(std::move(detail)),
      m_connectionLost(connectionLost)
{
    // Built once so that what() can return a pointer that lives as long as the error; an empty
    // state reads "connection: ...", a server error "42501: ...".
    m_what = (m_sqlState.isEmpty() ? QByteArray("connection") : m_sqlState) + ": " + m_message.toUtf8();
}

// ---------------------------------------------------------------------------------------
// PgResult

PgResult::PgResult(pg_result* result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    return PQntuples(m_result);
}

int PgResult::columns() const
{
    return PQnfields(m_result);
}

QByteArray PgResult::columnName(int column) const
{
    return QByteArray(PQfname(m_result, column));
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

// SQL NULL comes back as an empty array, just like an empty string; only isNull() tells them
// apart.
QByteArray PgResult::value(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

// After "UPDATE 3" libpq hands out "3", so this returns 3; a statement without a row count gives
// an empty string, which converts to 0.
qint64 PgResult::affectedRows() const
{
    return QByteArray(PQcmdTuples(m_result)).toLongLong();
}

QByteArray PgResult::commandTag() const
{
    return QByteArray(PQcmdStatus(m_result));
}

// ---------------------------------------------------------------------------------------
// PgConnection

namespace
{

void logNotice(void*, const char* message)
{
    qCDebug(lcDb).noquote() << QString::fromUtf8(message).trimmed();
}

pg_conn* openConnection(const QByteArray& conninfo)
{
    // The caller's conninfo comes first and is expanded; the session settings after it win.
    // Timestamps then leave the database in UTC whatever the server's default zone.
    const char* keywords[] = {"dbname", "application_name", "options", nullptr};
    const char* values[] = {conninfo.constData(), "kelu-backend", "-c TimeZone=UTC", nullptr};
    // A failed connect still yields a handle that carries the error text, which is why exec()
    // tests isOk() before using it.
    pg_conn* conn = PQconnectdbParams(keywords, values, 1);
    PQsetNoticeProcessor(conn, logNotice, nullptr);
    return conn;
}

QString field(const PGresult* result, int code)
{
    return QString::fromUtf8(PQresultErrorField(result, code));
}

} // namespace

PgConnection::PgConnection(const QByteArray& conninfo) : m_conn(openConnection(conninfo)) {}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

bool PgConnection::isOk() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::reset()
{
    PQreset(m_conn);
}

QString PgConnection::errorMessage() const
{
    return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
}

PgResult PgConnection::exec(const QByteArray& sql, const QList<PgParam>& params)
{
    // A connection that never opened, or whose last reset failed, gets one more try here before
    // the call gives up with connectionLost set.
    if (!isOk()) {
        reset();
        if (!isOk())
            throw PgError({}, errorMessage(), {}, true);
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params)
        values.push_back(param ? param->constData() : nullptr);

    PGresult* raw = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    // Takes ownership at once, so the throws below free the result too, while raw stays readable
    // until then. A null raw counts as a fatal error.
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;

    const QByteArray sqlState = raw ? QByteArray(PQresultErrorField(raw, PG_DIAG_SQLSTATE)) : QByteArray();
    // The connection's own text has to be read before reset(), which replaces it.
    const QString message = raw && PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY)
                                ? field(raw, PG_DIAG_MESSAGE_PRIMARY)
                                : errorMessage();
    const QString detail = raw ? field(raw, PG_DIAG_MESSAGE_DETAIL) : QString();
    if (!isOk()) {
        // The server went away (restart, terminated backend): the next statement on this
        // connection gets a fresh session.
        reset();
        // The statement is not sent again: it may have taken effect before the link broke, so that
        // decision is left to the caller.
        throw PgError(sqlState, message, detail, true);
    }
    throw PgError(sqlState, message, detail);
}

// ---------------------------------------------------------------------------------------
// PgPool

struct PgPool::Private {
    QByteArray conninfo;
    int size = 1;
    std::mutex mutex;
    std::condition_variable released;
    // Owns the connections; its length also counts those still being opened, whose slot is null
    // until then. The mutex guards this and idle, which only borrows.
    std::vector<std::unique_ptr<PgConnection>> all;
    std::vector<PgConnection*> idle;
};

PgPool::PgPool(QByteArray conninfo, int size) : d(std::make_unique<Private>())
{
    d->conninfo = std::move(conninfo);
    d->size = std::max(1, size);
    // One thread per connection: run() and runAs() hold a single lease per job, so surplus jobs
    // queue in the thread pool rather than block in acquire().
    m_threads.setMaxThreadCount(d->size);
}

PgPool::~PgPool()
{
    // Running jobs still use d, so they must end before the members are destroyed.
    m_threads.waitForDone();
}

int PgPool::size() const
{
    return d->size;
}

PgConnection* PgPool::acquire()
{
    std::unique_lock lock(d->mutex);
    for (;;) {
        if (!d->idle.empty()) {
            PgConnection* connection = d->idle.back();
            d->idle.pop_back();
            return connection;
        }
        if (int(d->all.size()) < d->size) {
            // Connections are opened on first need, outside the lock: opening one may take a
            // while and must not hold up the release of another.
            const std::size_t slot = d->all.size();
            // The empty slot reserves a place under the lock. With size 4 and 3 entries, the first
            // worker makes it 4 and a second one waits instead of opening a fifth.
            d->all.emplace_back();
            lock.unlock();
            auto connection = std::make_unique<PgConnection>(d->conninfo);
            PgConnection* raw = connection.get();
            lock.lock();
            // Addressed by index because another worker may have grown the vector, and moved its
            // elements, while the lock was free.
            d->all[slot] = std::move(connection);
            return raw;
        }
        d->released.wait(lock);
    }
}

void PgPool::release(PgConnection* connection)
{
    {
        std::lock_guard lock(d->mutex);
        d->idle.push_back(connection);
    }
    d->released.notify_one();
}

PgPool::Lease::Lease(PgPool& pool) : m_pool(pool), m_connection(pool.acquire()) {}

PgPool::Lease::~Lease()
{
    m_pool.release(m_connection);
}

PgPool::Transaction::Transaction(PgConnection& connection, const Caller& caller, int statementTimeoutMs)
    : m_connection(connection)
{
    m_connection.exec("begin");
    try {
        // The way a hosted PostgREST does it: the role and the claims live only as long as
        // this transaction, so the next request on the connection starts clean.
        const QByteArray role = caller.claims ? "authenticated" : "anon";
        const QByteArray claims = caller.claims ? QJsonDocument(*caller.claims).toJson(QJsonDocument::Compact)
                                                : QByteArray(R"({"role":"anon"})");
        m_connection.exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                          "set_config('statement_timeout', $3, true)",
                          {role, claims, QByteArray::number(statementTimeoutMs)});
    } catch (...) {
        // No destructor runs for an object whose constructor threw, so the transaction begun above
        // has to be ended here.
        rollbackQuietly();
        throw;
    }
}

PgPool::Transaction::~Transaction()
{
    if (!m_done)
        rollbackQuietly();
}

void PgPool::Transaction::commit()
{
    const PgResult result = m_connection.exec("commit");
    m_done = true;
    // A transaction in which a statement failed ends in a rollback even when asked to
    // commit; a caller that swallowed that failure must not be told its writes are saved.
    if (result.commandTag() != "COMMIT")
        throw PgError("25P02", QStringLiteral("the transaction was rolled back"));
}

// Errors are only logged, since this runs in a destructor and while another exception is on its
// way to the caller. Marking the transaction done first keeps it from being rolled back twice.
void PgPool::Transaction::rollbackQuietly()
{
    m_done = true;
    try {
        m_connection.exec("rollback");
    } catch (const PgError& error) {
        qCDebug(lcDb) << "rollback failed:" << error.what();
    }
}

} // namespace kelu::backend
