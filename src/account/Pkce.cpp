/*
 * Encodes random bytes as a base64url verifier and hashes that text, not the raw bytes, into its
 * challenge.
 */
#include "account/Pkce.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <array>
#include <cstdint>

namespace kelu::account
{

namespace
{
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString pkceChallenge(const QString& verifier)
{
    // A verifier from newPkce is plain ASCII, so Latin-1 loses nothing; the 32-byte digest becomes
    // 43 characters.
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

Pkce newPkce(const sync::RandomBytes& random)
{
    std::array<std::uint8_t, kVerifierBytes> bytes{};
    random(bytes);
    const QString verifier = base64Url(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return {verifier, pkceChallenge(verifier)};
}

} // namespace kelu::account
