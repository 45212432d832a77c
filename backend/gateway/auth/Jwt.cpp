/*
 * Signs claims as compact HS256 tokens and checks such tokens again. Both directions compute the
 * HMAC over the encoded header and payload text, so verify works on the received bytes and never
 * has to rebuild the JSON.
 */
#include "auth/Jwt.h"

#include "auth/Base64Url.h"
#include "auth/Crypto.h"

#include <QJsonDocument>
#include <QList>

namespace kelu::backend
{

namespace
{
// Valid JSON that is not an object, such as an array or a number, is refused too.
std::optional<QJsonObject> decodeJsonPart(QByteArrayView part)
{
    auto bytes = base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
} // namespace

Jwt::Jwt(QByteArray secret) : m_secret(std::move(secret)) {}

QByteArray Jwt::sign(const QJsonObject& claims) const
{
    static const QByteArray header = base64UrlEncode(
        QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}).toJson(QJsonDocument::Compact));
    QByteArray signingInput =
        header + '.' + base64UrlEncode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return signingInput + '.' + base64UrlEncode(crypto::hmacSha256(m_secret, signingInput));
}

std::optional<QJsonObject> Jwt::verify(const QByteArray& token, qint64 nowSeconds) const
{
    // Without a secret anyone could compute a matching signature.
    if (m_secret.isEmpty())
        return std::nullopt;
    // Empty parts are kept by the split and fail later, when they are decoded.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;

    // The header decides nothing but is checked: a token claiming another algorithm ("none",
    // RS256 with our secret as a public key) is refused rather than reinterpreted.
    const auto header = decodeJsonPart(parts[0]);
    if (!header || header->value("alg").toString() != QLatin1String("HS256"))
        return std::nullopt;

    const auto signature = base64UrlDecode(parts[2]);
    if (!signature)
        return std::nullopt;
    const QByteArray expected = crypto::hmacSha256(m_secret, parts[0] + '.' + parts[1]);
    if (!crypto::constantTimeEquals(*signature, expected))
        return std::nullopt;

    // The claims are read only once the signature has matched.
    auto claims = decodeJsonPart(parts[1]);
    if (!claims)
        return std::nullopt;
    // A token without a numeric exp is refused. There is no leeway: exp 1000 passes at 999 and
    // fails at 1000.
    const QJsonValue exp = claims->value("exp");
    if (!exp.isDouble() || exp.toDouble() <= double(nowSeconds))
        return std::nullopt;
    // nbf is optional; a token becomes valid at that very second.
    const QJsonValue nbf = claims->value("nbf");
    if (nbf.isDouble() && nbf.toDouble() > double(nowSeconds))
        return std::nullopt;
    return claims;
}

} // namespace kelu::backend
