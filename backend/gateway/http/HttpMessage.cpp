/*
 * Holds the lookups on a parsed request and the builders for responses. The lookups scan the
 * header and query lists in order, so the first of several equal names wins. The body builders
 * pass through withBody(), which sets the content type, and the three error shapes are JSON
 * objects sent through json(). A response stays a plain value that the caller may extend with
 * setHeader().
 */
#include "http/HttpMessage.h"

#include <QJsonObject>

namespace kelu::backend
{

// toIPv4Address() reports success for an IPv4 address and for an IPv4-mapped IPv6 one, so
// `::ffff:a.b.c.d` and `a.b.c.d` give the same text and share one per-client limit.
QString HttpRequest::clientAddress() const
{
    bool mapped = false;
    const quint32 ipv4 = peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : peer.toString();
}

// The name is compared as it stands, so a caller passing capitals finds nothing. A missing header
// and an empty one both give an empty result.
QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

// Tells a missing key from an empty value: `a=` gives an empty string for `a`, while an absent `a`
// gives nullopt.
std::optional<QString> HttpRequest::queryValue(const QString& key) const
{
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::optional<QByteArray> HttpRequest::bearerToken() const
{
    const QByteArray authorization = header("authorization").trimmed();
    static constexpr QByteArrayView scheme = "bearer ";
    // The scheme matches in any case. The length test comes first because first() needs that many
    // bytes; a lone `Bearer` has 6 and fails against the 7 of the scheme with its space.
    if (authorization.size() <= scheme.size() ||
        authorization.first(scheme.size()).toLower() != scheme.toByteArray())
        return std::nullopt;
    QByteArray token = authorization.mid(scheme.size()).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

// Names match without regard to case, and a replaced header keeps its place and its first
// spelling. A header that must appear twice therefore has to be appended to `headers` directly.
HttpResponse& HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    const QByteArray lower = name.toLower();
    for (auto& [existing, existingValue] : headers) {
        if (existing.toLower() == lower) {
            existingValue = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

namespace
{

HttpResponse withBody(int status, const QByteArray& contentType, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", contentType);
    return response;
}

} // namespace

HttpResponse HttpResponse::json(int status, const QJsonDocument& doc)
{
    return json(status, doc.toJson(QJsonDocument::Compact));
}

// The bytes go out as given, without a check that they are valid JSON.
HttpResponse HttpResponse::json(int status, const QByteArray& alreadyEncodedJson)
{
    return withBody(status, "application/json; charset=utf-8", alreadyEncodedJson);
}

HttpResponse HttpResponse::html(int status, const QByteArray& page)
{
    return withBody(status, "text/html; charset=utf-8", page);
}

HttpResponse HttpResponse::text(int status, const QByteArray& text)
{
    return withBody(status, "text/plain; charset=utf-8", text);
}

// 303 makes the client fetch the location with GET, even when it had sent a POST.
HttpResponse HttpResponse::redirect(const QByteArray& location)
{
    HttpResponse response;
    response.status = 303;
    response.setHeader("Location", location);
    return response;
}

// A 204 answer has no body, so no content type is set either.
HttpResponse HttpResponse::noContent()
{
    HttpResponse response;
    response.status = 204;
    return response;
}

// Here `code` is the HTTP status as a number; in restError() it is a string separate from the
// status.
HttpResponse HttpResponse::authError(int status, const QString& errorCode, const QString& message)
{
    return json(status, QJsonDocument(QJsonObject{
                            {QStringLiteral("code"), status},
                            {QStringLiteral("error_code"), errorCode},
                            {QStringLiteral("msg"), message},
                        }));
}

HttpResponse HttpResponse::restError(int status, const QString& code, const QString& message)
{
    return json(status, QJsonDocument(QJsonObject{
                            {QStringLiteral("code"), code},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("details"), QJsonValue::Null},
                            {QStringLiteral("hint"), QJsonValue::Null},
                        }));
}

HttpResponse HttpResponse::functionError(int status, const QString& error)
{
    return json(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    // A status not listed still gets a phrase; clients go by the number.
    default:
        return "Status";
    }
}

} // namespace kelu::backend
