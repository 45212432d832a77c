#pragma once

// Request conventions of the hosted backend: the one place that forms requests,
// sends them through a Transport and checks replies against the caller's schema.
//
// - every request: header `apikey`; signed in: `authorization: Bearer <token>`; JSON bodies:
//   `content-type: application/json`;
// - procedures: POST /rest/v1/rpc/<name>, body the parameters with the `p_` prefix ({} if none);
//   edge functions: POST /functions/v1/<name>; table reads: GET /rest/v1/<table> with PostgREST
//   `select`, filters, `order`, `limit`, URL-encoded;
// - an id placed into a query string must be 36 hexadecimal digits and hyphens, else the call
//   fails with status 400 and nothing is sent;
// - failures: BackendError with `status` 0 (no answer), the failure reply's status, or 502 (a
//   success reply that fails its schema).
//
// The access token is never logged.

#include "sync/wire/BackendTransport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace kelu::sync
{

// The error kinds of the backend clients.
enum class ErrorKind { Sync, Read, Profile, Sharing, Game, Account, TimeApi, GoogleApi, AiParse };
// "SyncError", "ReadError", … "AiParseError".
QString errorKindName(ErrorKind kind);

struct BackendError {
    ErrorKind kind = ErrorKind::Read;
    // 0: no answer (offline); 400: refused unsent (bad id in a query); 502: a success reply that
    // failed its schema; otherwise the failure reply's status.
    int status = 0;
    // The failure body's `error` text, when it has one (GoogleApiError, AiParseError and
    // SharingError for functions use it as their `code`).
    QString code;
    // For programmers (German); never holds tokens.
    QString message;

    bool offline() const { return status == 0; }
};

// A value or a BackendError.
template <typename T> class Result
{
public:
    // An error with status 0 (QCoro::waitFor needs a default); real results use the others.
    Result() : m_v(std::in_place_index<1>, BackendError{}) {}
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(BackendError error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_v); }
    T& value() & { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    const BackendError& error() const { return std::get<1>(m_v); }
    int status() const { return ok() ? 200 : error().status; }

private:
    std::variant<T, BackendError> m_v;
};

// A reply schema: the typed value of a reply body, or nothing when the body does not fit.
template <typename T> using BackendSchema = std::function<std::optional<T>(const QJsonValue&)>;

namespace schema
{
// Any JSON value (an empty body reads as null).
BackendSchema<QJsonValue> any();
BackendSchema<QJsonObject> object();
BackendSchema<QJsonArray> array();
BackendSchema<QString> text();
// A list whose every element passes `element`.
template <typename T> BackendSchema<QList<T>> listOf(BackendSchema<T> element)
{
    return [element = std::move(element)](const QJsonValue& value) -> std::optional<QList<T>> {
        if (!value.isArray())
            return std::nullopt;
        QList<T> out;
        for (const QJsonValue& item : value.toArray()) {
            std::optional<T> parsed = element(item);
            if (!parsed)
                return std::nullopt;
            out.append(std::move(*parsed));
        }
        return out;
    };
}
// A list of which only the elements that pass `element` are kept (others are ignored).
template <typename T> BackendSchema<QList<T>> listOfValid(BackendSchema<T> element)
{
    return [element = std::move(element)](const QJsonValue& value) -> std::optional<QList<T>> {
        if (!value.isArray())
            return std::nullopt;
        QList<T> out;
        for (const QJsonValue& item : value.toArray())
            if (std::optional<T> parsed = element(item))
                out.append(std::move(*parsed));
        return out;
    };
}
// A list whose first element (which must pass) is the value; an empty list gives nothing.
template <typename T> BackendSchema<std::optional<T>> firstOrNone(BackendSchema<T> element)
{
    return [element = std::move(element)](const QJsonValue& value) -> std::optional<std::optional<T>> {
        if (!value.isArray())
            return std::nullopt;
        const QJsonArray list = value.toArray();
        if (list.isEmpty())
            return std::make_optional(std::optional<T>());
        std::optional<T> first = element(list.first());
        if (!first)
            return std::nullopt;
        return std::make_optional(std::move(first));
    };
}
// Wraps a plain reader function (e.g. readNotification of Records.h).
template <typename T> BackendSchema<T> from(std::optional<T> (*reader)(const QJsonValue&))
{
    return reader;
}
} // namespace schema

// A URL query with PostgREST's vocabulary. Items keep their order; ids are checked when the
// request is formed.
class Query
{
public:
    struct Item {
        QString key;
        QString value;
    };

    Query& select(const QString& fields) { return add(QStringLiteral("select"), fields); }
    // column=eq.<value>
    Query& eq(const QString& column, const QString& value)
    {
        return add(column, QStringLiteral("eq.") + value);
    }
    // column=eq.<id>, the id checked.
    Query& eqId(const QString& column, const QString& id);
    // column=in.(<id>,<id>…), each id checked.
    Query& inIds(const QString& column, const QStringList& ids);
    // column=cs.{<id>}: an array column that contains the id, checked.
    Query& containsId(const QString& column, const QString& id);
    // column=<operator and value> as given, e.g. filter("server_seq", "gt.1000"), ("read_at", "is.null").
    Query& filter(const QString& column, const QString& operatorAndValue)
    {
        return add(column, operatorAndValue);
    }
    Query& order(const QString& order) { return add(QStringLiteral("order"), order); }
    Query& limit(int count) { return add(QStringLiteral("limit"), QString::number(count)); }
    // Any other parameter (e.g. grant_type for the auth service).
    Query& add(const QString& key, const QString& value)
    {
        m_items.append({key, value});
        return *this;
    }

    const QList<Item>& items() const { return m_items; }
    const QStringList& ids() const { return m_ids; }
    bool isEmpty() const { return m_items.isEmpty(); }
    // "key=value&…", each key and value percent-encoded (UTF-8; unreserved characters and
    // PostgREST's , ( ) : * stay as they are; "+" becomes %2B, a blank %20).
    QByteArray encoded() const;

private:
    QList<Item> m_items;
    QStringList m_ids;
};

// Whether a request carries the user's access token.
enum class Auth {
    IfSignedIn, // with `authorization` when a token exists
    Never,      // only the key (sign-in requests)
    Required,   // without a token the call fails with 401, unsent
};

// One backend request before forming.
struct BackendRequest {
    QByteArray method = "GET";
    QString path; // from the base URL, e.g. "/rest/v1/tasks"
    Query query;
    std::optional<QJsonValue> json; // a JSON body (sets content-type)
    HttpHeaders headers;            // extra headers, e.g. "prefer"
    Auth auth = Auth::IfSignedIn;
    std::optional<int> timeoutMs; // else the client's

    // POST /rest/v1/rpc/<name>, body {"p_<key>": value, …} ({} without parameters).
    static BackendRequest rpc(const QString& name, const QJsonObject& params = {});
    // POST /functions/v1/<name> with a JSON body.
    static BackendRequest function(const QString& name, const QJsonObject& body = {});
    // GET /rest/v1/<table>?<query>.
    static BackendRequest select(const QString& table, Query query);
};

struct BackendConfig {
    QString baseUrl;        // kelu::build::kBackendUrl
    QString publishableKey; // kelu::build::kPublishableKey
    int timeoutMs = 30000;  // transfer timeout of each request
};

// A reply body as JSON: any JSON text, scalars included (an empty or blank body reads as
// null); nothing when it is not JSON.
std::optional<QJsonValue> parseReplyJson(const QByteArray& body);

// The access token of the signed-in user, empty when nobody is signed in (the auth store
// owns it).
using AccessTokenSource = std::function<QString()>;

class BackendClient
{
public:
    BackendClient(Transport& transport, BackendConfig config);

    void setAccessTokenSource(AccessTokenSource source) { m_token = std::move(source); }
    // A fixed token (empty: signed out).
    void setAccessToken(const QString& token);
    bool signedIn() const;
    const BackendConfig& config() const { return m_config; }

    // The formed request, or the error that refuses it unsent (400 bad id, 401 no token).
    Result<HttpRequest> form(const BackendRequest& request, ErrorKind kind) const;

    // Forms, sends and reads the reply body as JSON (empty body: null). Non-2xx: the status
    // with `code` = the body's `error` text; success that is not JSON: 502; no answer: 0.
    QCoro::Task<Result<QJsonValue>> send(BackendRequest request, ErrorKind kind);

    // The same, the body checked against `schema` (502 when it does not fit).
    template <typename T>
    QCoro::Task<Result<T>> send(BackendRequest request, BackendSchema<T> schema, ErrorKind kind)
    {
        QCoro::Task<Result<QJsonValue>> task = send(std::move(request), kind);
        Result<QJsonValue> raw = co_await std::move(task);
        co_return checked(std::move(raw), schema, kind);
    }

    template <typename T>
    QCoro::Task<Result<T>> rpc(QString name, QJsonObject params, BackendSchema<T> schema, ErrorKind kind)
    {
        QCoro::Task<Result<T>> task = send(BackendRequest::rpc(name, params), std::move(schema), kind);
        co_return co_await std::move(task);
    }
    template <typename T>
    QCoro::Task<Result<T>> function(QString name, QJsonObject body, BackendSchema<T> schema, ErrorKind kind)
    {
        QCoro::Task<Result<T>> task = send(BackendRequest::function(name, body), std::move(schema), kind);
        co_return co_await std::move(task);
    }
    template <typename T>
    QCoro::Task<Result<T>> select(QString table, Query query, BackendSchema<T> schema, ErrorKind kind)
    {
        QCoro::Task<Result<T>> task =
            send(BackendRequest::select(table, std::move(query)), std::move(schema), kind);
        co_return co_await std::move(task);
    }

    // Applies a schema to a body that arrived (502 when it does not fit).
    template <typename T>
    static Result<T> checked(Result<QJsonValue> raw, const BackendSchema<T>& schema, ErrorKind kind)
    {
        if (!raw.ok())
            return raw.error();
        std::optional<T> value = schema(raw.value());
        if (!value)
            return schemaError(kind);
        return std::move(*value);
    }
    static BackendError schemaError(ErrorKind kind);

private:
    Transport& m_transport;
    BackendConfig m_config;
    AccessTokenSource m_token;
};

} // namespace kelu::sync
