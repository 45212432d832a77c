#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace kelu::backend
{

// HS256 JSON Web Tokens with a secret from configuration.
class Jwt
{
public:
    explicit Jwt(QByteArray secret);

    QByteArray sign(const QJsonObject& claims) const;
    // The claims of a token whose header says HS256, whose signature matches (compared in
    // constant time) and whose `exp` lies after nowSeconds; nothing otherwise.
    std::optional<QJsonObject> verify(const QByteArray& token, qint64 nowSeconds) const;

private:
    QByteArray m_secret;
};

} // namespace kelu::backend
