#pragma once

#include <QByteArray>
#include <QCoroFuture>
#include <QCoroTask>
#include <QException>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace kelu::backend
{

// A failed statement (sqlState from the server, e.g. "42501"), or a lost connection
// (sqlState empty, connectionLost true). Derives from QException so it crosses the
// worker-thread boundary of PgPool::run and is rethrown where the result is awaited.
class PgError : public QException
{
public:
    PgError(QByteArray sqlState, QString message, QString detail = {}, bool connectionLost = false);

    const QByteArray& sqlState() const { return m_sqlState; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    bool connectionLost() const { return m_connectionLost; }

    const char* what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    PgError* clone() const override { return new PgError(*this); }

private:
    QByteArray m_sqlState;
    QString m_message;
    QString m_detail;
    bool m_connectionLost;
    QByteArray m_what;
};

// Text-format result of one statement.
class PgResult
{
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&&) noexcept;
    PgResult& operator=(PgResult&&) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    QByteArray columnName(int column) const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    qint64 affectedRows() const;
    // The command tag, e.g. "COMMIT" or "ROLLBACK".
    QByteArray commandTag() const;

private:
    pg_result* m_result;
};

// A parameter in text format; nullopt is SQL NULL.
using PgParam = std::optional<QByteArray>;

// One libpq connection, used by one worker at a time.
class PgConnection
{
public:
    explicit PgConnection(const QByteArray& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement with bound parameters (text format). Throws PgError; when the
    // connection turns out to be broken it is reset for the next statement and the error
    // says connectionLost.
    PgResult exec(const QByteArray& sql, const QList<PgParam>& params = {});
    bool isOk() const;
    void reset();
    // libpq's description of the last failure (connecting included).
    QString errorMessage() const;

private:
    pg_conn* m_conn;
};

// Who a request runs as. A null claims object runs as `anon`; otherwise as `authenticated`
// with the claims visible to SQL as request.jwt.claims, the way row-level security
// policies of a hosted Supabase project read them.
struct Caller {
    std::optional<QJsonObject> claims;
    static Caller anonymous() { return {}; }
};

// A fixed set of connections served by worker threads. Each run() takes a free connection,
// runs the function on a worker and completes the awaiting coroutine on the caller's
// thread; callers beyond the pool size wait for a free connection, never for each other's
// event loop.
class PgPool
{
public:
    PgPool(QByteArray conninfo, int size);
    ~PgPool();

    // Runs fn(connection) on a worker. Exceptions (PgError) are rethrown to the awaiter.
    template <typename F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, PgConnection&>>
    {
        using R = std::invoke_result_t<F, PgConnection&>;
        QFuture<R> future = QtConcurrent::run(&m_threads, [this, fn = std::move(fn)]() -> R {
            Lease lease(*this);
            return fn(lease.connection());
        });
        if constexpr (std::is_void_v<R>) {
            co_await future; // rethrows what the worker threw
            co_return;
        } else {
            co_return co_await future;
        }
    }

    // As run(), inside one transaction as the caller (role and claims set locally), with a
    // statement timeout. Commits when fn returns, rolls back when it throws.
    template <typename F>
    auto runAs(Caller caller, F fn) -> QCoro::Task<std::invoke_result_t<F, PgConnection&>>
    {
        using R = std::invoke_result_t<F, PgConnection&>;
        QFuture<R> future = QtConcurrent::run(
            &m_threads,
            [this, caller = std::move(caller), fn = std::move(fn), timeoutMs = m_statementTimeoutMs]() -> R {
                Lease lease(*this);
                // Two transactions that lock the same rows in different orders deadlock, and
                // PostgreSQL ends one of them; it rolled back whole, so it is run again
                // rather than failing a request that would succeed a moment later.
                for (int attempt = 1;; ++attempt) {
                    try {
                        Transaction tx(lease.connection(), caller, timeoutMs);
                        if constexpr (std::is_void_v<R>) {
                            fn(lease.connection());
                            tx.commit();
                            return;
                        } else {
                            R result = fn(lease.connection());
                            tx.commit();
                            return result;
                        }
                    } catch (const PgError& error) {
                        if (attempt >= kTransactionAttempts || !isTransient(error))
                            throw;
                    }
                }
            });
        if constexpr (std::is_void_v<R>) {
            co_await future; // rethrows what the worker threw
            co_return;
        } else {
            co_return co_await future;
        }
    }

    // How often a transaction that lost a deadlock or a serialisation conflict is tried.
    static constexpr int kTransactionAttempts = 3;
    // Deadlock detected (40P01) or serialisation failure (40001): nothing of the
    // transaction stayed, and trying it again may well succeed.
    static bool isTransient(const PgError& error)
    {
        return error.sqlState() == "40P01" || error.sqlState() == "40001";
    }

    void setStatementTimeoutMs(int ms) { m_statementTimeoutMs = ms; }
    int size() const;

private:
    class Lease
    {
    public:
        explicit Lease(PgPool& pool);
        ~Lease();
        PgConnection& connection() { return *m_connection; }

    private:
        PgPool& m_pool;
        PgConnection* m_connection;
    };

    class Transaction
    {
    public:
        Transaction(PgConnection& connection, const Caller& caller, int statementTimeoutMs);
        ~Transaction(); // rolls back unless committed
        void commit();

    private:
        void rollbackQuietly();

        PgConnection& m_connection;
        bool m_done = false;
    };

    PgConnection* acquire();
    void release(PgConnection* connection);

    struct Private;
    std::unique_ptr<Private> d;
    QThreadPool m_threads;
    int m_statementTimeoutMs = 10000;
};

} // namespace kelu::backend
