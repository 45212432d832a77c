/*
 * Turns a BackendRequest into an HTTP request, sends it and sorts the reply into a JSON value or a
 * BackendError. The static builders fill in method, path and body, while Query collects the
 * parameters and, in a second list, the ids that need checking. BackendClient::send runs form
 * first, so a refused request never reaches the transport, and then reads the reply through
 * parseReplyJson. The typed send in the header applies a schema to that result.
 */
#include "sync/wire/Backend.h"

#include "sync/domain/Ids.h"
#include "sync/domain/Logging.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace kelu::sync
{

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Sync:
        return QStringLiteral("SyncError");
    case ErrorKind::Read:
        return QStringLiteral("ReadError");
    case ErrorKind::Profile:
        return QStringLiteral("ProfileError");
    case ErrorKind::Sharing:
        return QStringLiteral("SharingError");
    case ErrorKind::Game:
        return QStringLiteral("GameError");
    case ErrorKind::Account:
        return QStringLiteral("AccountError");
    case ErrorKind::TimeApi:
        return QStringLiteral("TimeApiError");
    case ErrorKind::GoogleApi:
        return QStringLiteral("GoogleApiError");
    case ErrorKind::AiParse:
        return QStringLiteral("AiParseError");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------
// Schemas

namespace schema
{

BackendSchema<QJsonValue> any()
{
    // Accepts JSON null too, so an empty success body passes here, while object, array and text do
    // not fit it and lead to a 502.
    return [](const QJsonValue& value) -> std::optional<QJsonValue> { return value; };
}

BackendSchema<QJsonObject> object()
{
    return [](const QJsonValue& value) -> std::optional<QJsonObject> {
        if (!value.isObject())
            return std::nullopt;
        return value.toObject();
    };
}

BackendSchema<QJsonArray> array()
{
    return [](const QJsonValue& value) -> std::optional<QJsonArray> {
        if (!value.isArray())
            return std::nullopt;
        return value.toArray();
    };
}

BackendSchema<QString> text()
{
    return [](const QJsonValue& value) -> std::optional<QString> {
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
}

} // namespace schema

// ---------------------------------------------------------------------------------------
// Query

Query& Query::eqId(const QString& column, const QString& id)
{
    // Kept a second time as the bare id, so that form can check it without taking the operator
    // text apart.
    m_ids.append(id);
    return add(column, QStringLiteral("eq.") + id);
}

Query& Query::inIds(const QString& column, const QStringList& ids)
{
    m_ids.append(ids);
    // The ids are joined without quotes, a and b giving in.(a,b). A comma inside an id would read
    // as two values; the id check in form refuses such an id before sending.
    return add(column, QStringLiteral("in.(") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
}

Query& Query::containsId(const QString& column, const QString& id)
{
    m_ids.append(id);
    return add(column, QStringLiteral("cs.{") + id + QLatin1Char('}'));
}

QByteArray Query::encoded() const
{
    // Unreserved characters are never encoded; these sub-delimiters and ":" are legal in a
    // query and carry PostgREST's syntax (in.(a,b), select=a,b, alias:column, *).
    static const QByteArray keep = ",():*";
    QByteArray out;
    for (const Item& item : m_items) {
        // Each item written leaves at least a "=" in out, so it is empty only before the first
        // one.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(item.key, keep);
        out += '=';
        out += QUrl::toPercentEncoding(item.value, keep);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Requests

namespace
{

QString pathSegment(const QString& name)
{
    // Encodes a slash as well, so a/b becomes a%2Fb and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

} // namespace

BackendRequest BackendRequest::rpc(const QString& name, const QJsonObject& params)
{
    QJsonObject body;
    // The parameters {"id": 1} go out as {"p_id": 1}. Without parameters the body is still {}, not
    // absent.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        body.insert(QStringLiteral("p_") + it.key(), it.value());
    BackendRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/rest/v1/rpc/") + pathSegment(name);
    request.json = body;
    return request;
}

BackendRequest BackendRequest::function(const QString& name, const QJsonObject& body)
{
    BackendRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/functions/v1/") + pathSegment(name);
    request.json = body;
    return request;
}

BackendRequest BackendRequest::select(const QString& table, Query query)
{
    BackendRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/rest/v1/") + pathSegment(table);
    request.query = std::move(query);
    return request;
}

// ---------------------------------------------------------------------------------------
// Client

BackendClient::BackendClient(Transport& transport, BackendConfig config)
    : m_transport(transport), m_config(std::move(config))
{
    // Request paths bring their own leading slash, so all trailing ones go; a base ending in //
    // loses both.
    while (m_config.baseUrl.endsWith(QLatin1Char('/')))
        m_config.baseUrl.chop(1);
}

void BackendClient::setAccessToken(const QString& token)
{
    // The source holds its own copy of the token and answers it until one of the setters replaces
    // the source.
    m_token = [token] { return token; };
}

bool BackendClient::signedIn() const
{
    return m_token && !m_token().isEmpty();
}

BackendError BackendClient::schemaError(ErrorKind kind)
{
    return BackendError{kind, 502, QString(), QStringLiteral("Antwort passt nicht zum Schema")};
}

Result<HttpRequest> BackendClient::form(const BackendRequest& request, ErrorKind kind) const
{
    // The ids are checked before the token, so a request with a bad id and no token answers 400,
    // not 401.
    for (const QString& id : request.query.ids()) {
        if (!isQueryId(id))
            return BackendError{kind, 400, QString(), QStringLiteral("Ungültige ID in der Abfrage")};
    }
    // Asked for once per request, so the token tested here is the very one sent below, even if the
    // source changes meanwhile. A client without a source counts as signed out.
    const QString token = m_token ? m_token() : QString();
    if (request.auth == Auth::Required && token.isEmpty())
        return BackendError{kind, 401, QString(), QStringLiteral("Nicht angemeldet")};

    QByteArray url = m_config.baseUrl.toUtf8() + request.path.toUtf8();
    if (!request.query.isEmpty())
        url += '?' + request.query.encoded();

    HttpRequest out;
    out.method = request.method;
    // The path segments and the query are percent-encoded by now, so the URL is read as encoded;
    // encoding it again would turn %2B into %252B.
    out.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    out.timeoutMs = request.timeoutMs.value_or(m_config.timeoutMs);
    out.headers.append(qMakePair(QByteArray("apikey"), m_config.publishableKey.toUtf8()));
    if (request.auth != Auth::Never && !token.isEmpty())
        out.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + token.toUtf8()));
    if (request.json) {
        out.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        const QJsonValue& json = *request.json;
        if (json.isObject())
            out.body = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
        else if (json.isArray())
            out.body = QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
        else {
            // A scalar body: written as the one element of an array, then unwrapped.
            const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
            // Drops the two brackets: ["ab"] has 6 bytes, so 4 are taken from index 1, which
            // leaves "ab" with its quotes.
            out.body = wrapped.mid(1, wrapped.size() - 2);
        }
    }
    for (const auto& header : request.headers)
        out.headers.append(header);
    return out;
}

std::optional<QJsonValue> parseReplyJson(const QByteArray& body)
{
    // Without this case a blank body would be wrapped to an empty array and fail the size test
    // below.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    // QJsonDocument reads only an object or array at the top level, so the body is wrapped: 42
    // becomes [42]. The size test then refuses a body such as 1,2, which parses once wrapped but
    // is not a single JSON text.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QCoro::Task<Result<QJsonValue>> BackendClient::send(BackendRequest request, ErrorKind kind)
{
    Result<HttpRequest> formed = form(request, kind);
    if (!formed.ok()) {
        qCDebug(lcSync) << "request refused unsent:" << request.method << request.path
                        << formed.error().status;
        co_return formed.error();
    }
    const QByteArray method = request.method;
    const QString path = request.path;
    QCoro::Task<HttpReply> task = m_transport.send(std::move(formed).value());
    const HttpReply reply = co_await std::move(task);

    if (reply.status == 0) {
        qCDebug(lcSync) << method << path << "no answer:" << reply.errorText;
        co_return BackendError{kind, 0, QString(), QStringLiteral("Keine Antwort: ") + reply.errorText};
    }
    const std::optional<QJsonValue> body = parseReplyJson(reply.body);
    // The status is judged before the body, so a 500 with an HTML page stays a 500 and gets the
    // fallback message. Only a success reply becomes a 502 for invalid JSON.
    if (reply.status < 200 || reply.status > 299) {
        BackendError error{kind, reply.status, QString(), QString()};
        if (body && body->isObject()) {
            const QJsonObject o = body->toObject();
            if (o.value(QLatin1String("error")).isString())
                error.code = o.value(QLatin1String("error")).toString();
            // The first key that holds a text ends the search, even if that text is empty; the
            // fallback then fills in, such as "Fehlerantwort 404".
            for (const char* key : {"message", "msg", "error_description"}) {
                if (o.value(QLatin1String(key)).isString()) {
                    error.message = o.value(QLatin1String(key)).toString();
                    break;
                }
            }
        }
        if (error.message.isEmpty())
            error.message = QStringLiteral("Fehlerantwort ") + QString::number(reply.status);
        qCDebug(lcSync) << method << path << "failed with" << reply.status;
        co_return error;
    }
    if (!body) {
        qCDebug(lcSync) << method << path << "answered" << reply.status << "without valid JSON";
        co_return schemaError(kind);
    }
    qCDebug(lcSync) << method << path << reply.status;
    co_return *body;
}

} // namespace kelu::sync
