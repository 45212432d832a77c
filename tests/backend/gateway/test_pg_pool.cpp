/*
 * Runs the connection pool against a real PostgreSQL database and checks roles, transactions,
 * retries, error codes and the reuse of connections. Work is passed in as a function on a
 * connection; the pool returns a task, and awaiting it gives the function's result or throws its
 * error. The tests share one database, whose probe table shows what was really committed, so it is
 * emptied before each test. A pool of one connection is used where a test must know that the next
 * call meets the same session, or its replacement.
 */
#include "db/PgPool.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QSet>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace kelu::backend;
using kelu::test::awaitOrThrow;

namespace
{

// One database for the suite: the pool's behaviour does not depend on its contents.
class PgPoolTest : public ::testing::Test
{
protected:
    // Runs once for the suite. A database that could not be set up is not reported here but by
    // SetUp, so each test fails with the reason.
    static void SetUpTestSuite()
    {
        database = new kelu::test::TestDatabase;
        if (database->ok()) {
            // A table every role may write, to see what a transaction leaves behind.
            database->sql(
                "create table public.pool_probe (value text); "
                "grant select, insert, delete on public.pool_probe to anon, authenticated, kelu_gateway");
        }
    }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a missing database.
        ASSERT_TRUE(database->ok()) << database->error().toStdString();
        database->sql("delete from public.pool_probe");
    }

    // Reads outside the pool under test. string_agg over no rows is null, so an empty table gives
    // an empty string, while a row written twice would show as "done,done".
    static QString probeRows()
    {
        return database->sql("select coalesce(string_agg(value, ','), '') from public.pool_probe");
    }

    // The first statement's first value, as text.
    static QString scalar(PgPool& pool, const QByteArray& sql)
    {
        // The statement is captured by value, so the function does not depend on the caller's
        // argument while the task is pending.
        auto task = pool.run([sql](PgConnection& connection) { return connection.exec(sql).text(0, 0); });
        return awaitOrThrow(std::move(task));
    }

    // Static because the suite's set-up and tear-down have no test object to store it in.
    static kelu::test::TestDatabase* database;
};

kelu::test::TestDatabase* PgPoolTest::database = nullptr;

struct Session {
    QString role;
    QString claims;
};

// Fits both run() and runAs(), so the same look at the session works with and without a caller.
// The second argument of current_setting makes an unknown setting null instead of an error.
Session sessionOf(PgConnection& connection)
{
    const PgResult result = connection.exec(
        "select current_user::text, coalesce(current_setting('request.jwt.claims', true), '')");
    return {result.text(0, 0), result.text(0, 1)};
}

} // namespace

TEST_F(PgPoolTest, RunsAsTheCallerOnlyForTheTransaction)
{
    PgPool pool(database->conninfo(), 1); // one connection: every step below reuses it
    const QJsonObject claims{{"sub", "0c8e4f5e-8a44-4a8a-9d3a-0c1c8a4b9f10"}, {"role", "authenticated"}};

    auto asUser = pool.runAs(Caller{claims}, sessionOf);
    const Session user = awaitOrThrow(std::move(asUser));
    EXPECT_EQ(user.role, QStringLiteral("authenticated"));
    // Compared as JSON objects, since key order and spacing in the text carry no meaning.
    EXPECT_EQ(QJsonDocument::fromJson(user.claims.toUtf8()).object(), claims);

    auto asAnonymous = pool.runAs(Caller::anonymous(), sessionOf);
    EXPECT_EQ(awaitOrThrow(std::move(asAnonymous)).role, QStringLiteral("anon"));

    // Nothing of the caller stays on the connection for the next request.
    auto plain = pool.run(sessionOf);
    const Session after = awaitOrThrow(std::move(plain));
    // The connection's own role is back, although the same session ran as authenticated and then
    // as anon.
    EXPECT_EQ(after.role, QStringLiteral("kelu_gateway"));
    EXPECT_EQ(after.claims, QString());
}

TEST_F(PgPoolTest, CommitsOnReturnAndRollsBackOnThrow)
{
    PgPool pool(database->conninfo(), 2);
    // Builds a function for one value. It captures just the pointer, which is sound because the
    // values passed in are string literals.
    const auto insert = [](const char* value) {
        return [value](PgConnection& connection) {
            connection.exec("insert into public.pool_probe (value) values ($1)", {QByteArray(value)});
        };
    };

    auto kept = pool.runAs(Caller::anonymous(), insert("kept"));
    awaitOrThrow(std::move(kept));

    auto thrown = pool.runAs(Caller::anonymous(), [&](PgConnection& connection) {
        insert("thrown")(connection);
        throw std::runtime_error("the handler gave up");
    });
    EXPECT_ANY_THROW(awaitOrThrow(std::move(thrown)));

    // A failure the function swallowed still ends the transaction in a rollback; the caller
    // must hear of it rather than believe its first insert was saved.
    auto swallowed = pool.runAs(Caller::anonymous(), [&](PgConnection& connection) {
        insert("swallowed")(connection);
        try {
            // The division fails inside the transaction, and PostgreSQL then refuses further work
            // in it. Catching the exception does not undo that, so the insert before it is lost as
            // well.
            connection.exec("select 1/0");
        } catch (const PgError&) {
        }
    });
    try {
        awaitOrThrow(std::move(swallowed));
        ADD_FAILURE() << "a rolled back transaction was reported as committed";
    } catch (const PgError& error) {
        // 25P02 is the state PostgreSQL uses for a transaction that has already failed.
        EXPECT_EQ(error.sqlState(), "25P02");
    }

    // Of the three inserts only the first may be left.
    EXPECT_EQ(probeRows(), QStringLiteral("kept"));
}

TEST_F(PgPoolTest, ATransactionThatLostADeadlockIsRunAgain)
{
    PgPool pool(database->conninfo(), 2);
    struct Case {
        const char* name;
        QByteArray failure; // what the first `failures` attempts end with
        int failures;
        int attempts; // how often the function ran
        bool succeeds;
        QString rows; // what stayed in the table
    };
    // The function throws these states itself, so no real deadlock is needed. 40P01 is a deadlock,
    // 40001 a serialisation failure and 23505 a unique violation. The 9 failures must not be fewer
    // than kTransactionAttempts, or the third case would succeed in the end.
    const Case cases[] = {
        {"deadlock once", "40P01", 1, 2, true, QStringLiteral("done")},
        {"serialisation failure twice", "40001", 2, 3, true, QStringLiteral("done")},
        {"deadlock every time", "40P01", 9, PgPool::kTransactionAttempts, false, QString()},
        {"a real error is not repeated", "23505", 1, 1, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database->sql("delete from public.pool_probe");
        // Shared with the function, so the count carries over from one attempt to the next and can
        // still be read after the task has ended.
        auto attempts = std::make_shared<std::atomic<int>>(0);
        auto task = pool.runAs(Caller::anonymous(), [attempts, c](PgConnection& connection) {
            // Each attempt writes first, so a repeated one shows whether the earlier one
            // really rolled back.
            connection.exec("insert into public.pool_probe (value) values ('done')");
            // Counts first, then compares. With one failure, attempt 1 gives 1 <= 1 and throws;
            // attempt 2 gives 2 <= 1, which is false, and returns.
            if (++*attempts <= c.failures)
                throw PgError(c.failure, QStringLiteral("lost"));
        });
        bool succeeded = true;
        try {
            awaitOrThrow(std::move(task));
        } catch (const PgError& error) {
            succeeded = false;
            EXPECT_EQ(error.sqlState(), c.failure);
        }
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(attempts->load(), c.attempts);
        // A single "done" after two or three attempts means the earlier inserts were rolled back.
        EXPECT_EQ(probeRows(), c.rows);
    }
}

TEST_F(PgPoolTest, ErrorsCarryTheServersSqlState)
{
    struct Case {
        const char* sql;
        const char* sqlState;
    };
    const Case cases[] = {
        {"select 1/0", "22012"},
        {"select 'not a uuid'::uuid", "22P02"},
        {"select * from public.no_such_table", "42P01"},
        {"selec 1", "42601"},
        {"select * from auth.users", "42501"}, // anon may not read the users
    };
    // With one connection each case runs on the session the one before it failed on.
    PgPool pool(database->conninfo(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto task = pool.runAs(Caller::anonymous(),
                               [sql = QByteArray(c.sql)](PgConnection& connection) { connection.exec(sql); });
        try {
            awaitOrThrow(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), QByteArray(c.sqlState));
            EXPECT_FALSE(error.message().isEmpty());
            // Tells a refused statement from a broken connection, which is also reported as a
            // PgError.
            EXPECT_FALSE(error.connectionLost());
        }
    }
    // The failures left the connection usable.
    EXPECT_EQ(scalar(pool, "select 41 + 1"), QStringLiteral("42"));
}

TEST_F(PgPoolTest, BoundParametersAreValuesNotSql)
{
    PgPool pool(database->conninfo(), 1);
    // Pasted into the statement, this text would close the value list and empty the table.
    const QByteArray hostile = "x'); delete from public.pool_probe; --";
    auto check = pool.run([hostile](PgConnection& connection) {
        // nullopt is stored as NULL, not as an empty string; the count below tells the two apart.
        connection.exec("insert into public.pool_probe (value) values ($1), ($2)", {hostile, std::nullopt});
        const PgResult result = connection.exec(
            "select count(*) filter (where value is null), max(value) from public.pool_probe");
        return std::pair(result.text(0, 0), result.text(0, 1));
    });
    const auto [nulls, value] = awaitOrThrow(std::move(check));
    EXPECT_EQ(nulls, QStringLiteral("1"));
    // max() passes over the NULL row, so this is the bound text, unchanged.
    EXPECT_EQ(value, QString::fromUtf8(hostile));
}

TEST_F(PgPoolTest, StatementsOverTheTimeoutAreCancelled)
{
    PgPool pool(database->conninfo(), 1);
    // Set before the task starts. The statement would sleep for 5 seconds, a hundred times the
    // limit.
    pool.setStatementTimeoutMs(50);
    auto task = pool.runAs(Caller::anonymous(),
                           [](PgConnection& connection) { connection.exec("select pg_sleep(5)"); });
    try {
        awaitOrThrow(std::move(task));
        ADD_FAILURE() << "no timeout";
    } catch (const PgError& error) {
        // 57014 is PostgreSQL's state for a cancelled query.
        EXPECT_EQ(error.sqlState(), "57014");
    }
}

TEST_F(PgPoolTest, ALostConnectionFailsItsStatementAndIsReplaced)
{
    PgPool pool(database->conninfo(), 1);
    // The session ends itself, so the connection breaks while its own statement is running.
    auto killed = pool.run(
        [](PgConnection& connection) { connection.exec("select pg_terminate_backend(pg_backend_pid())"); });
    try {
        awaitOrThrow(std::move(killed));
        ADD_FAILURE() << "the terminated statement reported success";
    } catch (const PgError& error) {
        EXPECT_TRUE(error.connectionLost());
    }
    // The pool has a single place, so this answer must come over a new connection in place of the
    // dead one.
    EXPECT_EQ(scalar(pool, "select 'back'"), QStringLiteral("back"));
}

TEST_F(PgPoolTest, ServesMoreCallersThanConnectionsWithoutOpeningMore)
{
    PgPool pool(database->conninfo(), 2);
    std::vector<QCoro::Task<QString>> tasks;
    // All six tasks are created before the first is awaited, so they compete for the two
    // connections.
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(pool.run([](PgConnection& connection) {
            // The process id differs for each connection. The short sleep keeps a connection busy
            // so that the calls overlap; six of them on two connections take about three rounds.
            return connection.exec("select pg_backend_pid()::text from pg_sleep(0.05)").text(0, 0);
        }));
    }
    QSet<QString> backends;
    for (QCoro::Task<QString>& task : tasks)
        backends.insert(awaitOrThrow(std::move(task)));
    EXPECT_GE(backends.size(), 1);
    // The upper bound is the point of the test: a third process id would mean an extra connection
    // was opened.
    EXPECT_LE(backends.size(), 2);
}
