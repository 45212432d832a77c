#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kelu::backend
{

// One parsed HTTP/1.1 request. Header names are stored lower-cased; the query is kept in
// its original order, percent-decoded, with repeated keys allowed.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path plus query
    QString path;      // percent-decoded path without the query
    QList<std::pair<QString, QString>> query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray& lowerCaseName) const;
    std::optional<QString> queryValue(const QString& key) const;
    // The bearer token of the authorization header, if any.
    std::optional<QByteArray> bearerToken() const;
    // The peer's address as text, an IPv4 peer reached over IPv6 written as IPv4; the key of
    // limits per client.
    QString clientAddress() const;
};

struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    HttpResponse& setHeader(const QByteArray& name, const QByteArray& value);

    static HttpResponse json(int status, const QJsonDocument& doc);
    static HttpResponse json(int status, const QByteArray& alreadyEncodedJson);
    static HttpResponse html(int status, const QByteArray& page);
    static HttpResponse text(int status, const QByteArray& text);
    static HttpResponse redirect(const QByteArray& location); // 303 See Other
    static HttpResponse noContent();

    // The auth service's error shape: {"code":status,"error_code":…,"msg":…}.
    static HttpResponse authError(int status, const QString& errorCode, const QString& message);
    // The table/procedure API's error shape: {"code":…,"message":…,"details":null,"hint":null}.
    static HttpResponse restError(int status, const QString& code, const QString& message);
    // Edge-function style: {"error":…}.
    static HttpResponse functionError(int status, const QString& error);
};

QByteArray reasonPhrase(int status);

} // namespace kelu::backend
