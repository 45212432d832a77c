#pragma once

#include "app/Gateway.h"
#include "devtools/ScratchDatabase.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kelu::test
{

namespace detail
{
template <typename T> QCoro::Task<std::optional<T>> caught(QCoro::Task<T> task, std::exception_ptr* error)
{
    try {
        T value = co_await task;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> caughtVoid(QCoro::Task<> task, std::exception_ptr* error)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs the event loop until the task ends and answers its value, or rethrows what it threw.
// (QCoro::waitFor never returns when the awaited task throws, so database errors, which
// arrive as exceptions, need this.)
template <typename T> T awaitOrThrow(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto guarded = detail::caughtVoid(std::move(task), &error);
        QCoro::waitFor(std::move(guarded));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto guarded = detail::caught<T>(std::move(task), &error);
        std::optional<T> value = QCoro::waitFor(std::move(guarded));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

// A fresh database in the test cluster (KELU_PG_DIR, else the build's pg-test folder), created
// and migrated through the repository's `backend/scripts/pg`, and dropped again by the
// destructor.
class TestDatabase
{
public:
    TestDatabase();

    // False (with error()) when the database could not be made; tests should stop then.
    bool ok() const { return m_database.ok(); }
    const QString& error() const { return m_database.error(); }
    const QString& name() const { return m_database.name(); }
    // The gateway role's connection string.
    const QByteArray& conninfo() const { return m_database.conninfo(); }

    // Runs SQL as the cluster's superuser, for set-up that no client may do; answers what
    // `psql -At` prints. A failing statement fails the current test.
    QString sql(const QString& query) const;

private:
    backend::ScratchDatabase m_database;
};

// What came back from the gateway over loopback.
struct HttpReply {
    int status = 0; // 0: no answer
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QByteArray header(const QByteArray& name) const;
};

// A whole gateway in this process, on a free loopback port, over a fresh database, with a
// generated signing secret and publishable key and a temporary mail folder.
class BackendFixture
{
public:
    BackendFixture();
    ~BackendFixture();
    BackendFixture(const BackendFixture&) = delete;
    BackendFixture& operator=(const BackendFixture&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    QString baseUrl() const;
    QString publishableKey() const;
    QString mailDir() const;
    // The token of the newest invitation mail to `email` (its link's `token`), empty when none.
    QString invitationToken(const QString& email) const;
    backend::Gateway& gateway() { return *m_gateway; }
    // Stops the gateway (its port closes, open connections end) and starts it again on the
    // same port with the same secret and key, as a restarted server would come back.
    void stopGateway();
    bool startGateway();
    TestDatabase& database() { return m_database; }

    QString sql(const QString& query) const { return m_database.sql(query); }
    // A new user (auth.users, which also gives the user a profile); answers the user id.
    QString createUser(const QString& email);
    // A valid access token for the user, signed with the gateway's secret, of a new session at
    // the given level, so that tests of the data API need not go through the sign-in.
    QByteArray accessTokenFor(const QString& userId, const QString& email,
                              const QString& aal = QStringLiteral("aal1"));

    // One request to the gateway with exactly these headers. `pathAndQuery` keeps its escapes;
    // characters a URL may not hold (">", "{", spaces) are percent-encoded as a client does.
    // Redirects are not followed.
    HttpReply send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                   const QList<std::pair<QByteArray, QByteArray>>& headers);
    // As a client does it: the publishable key goes along unless withApiKey is false, a
    // bearer token when given, and with a body its type: JSON, or else a form's.
    HttpReply request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                      const QByteArray& bearer = {}, bool withApiKey = true);
    HttpReply get(const QString& pathAndQuery, const QByteArray& bearer = {})
    {
        return request("GET", pathAndQuery, {}, bearer);
    }
    HttpReply post(const QString& pathAndQuery, const QByteArray& body, const QByteArray& bearer = {})
    {
        return request("POST", pathAndQuery, body, bearer);
    }

private:
    TestDatabase m_database;
    QTemporaryDir m_mailDir;
    backend::GatewayConfig m_config;
    QString m_url;
    std::unique_ptr<backend::Gateway> m_gateway;
    QString m_error;
};

} // namespace kelu::test
