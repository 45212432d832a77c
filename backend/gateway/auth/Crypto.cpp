/*
 * Wraps OpenSSL and Qt for digests, HMACs, random tokens and comparisons. A failing OpenSSL call
 * throws, so callers never receive a partly filled result.
 */
#include "auth/Crypto.h"

#include <algorithm>

#include "auth/Base64Url.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kelu::backend::crypto
{

namespace
{
QByteArray hmac(const EVP_MD* md, QByteArrayView key, QByteArrayView data)
{
    // Large enough for any digest; length then tells how much was written, 32 bytes for SHA-256
    // and 20 for SHA-1.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty key is legal for HMAC, but OpenSSL wants a non-null pointer for it.
    static const unsigned char emptyKey = 0;
    const void* keyData = key.isEmpty() ? static_cast<const void*>(&emptyKey) : key.data();
    if (!HMAC(md, keyData, int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              size_t(data.size()), out, &length))
        throw std::runtime_error("HMAC failed");
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}
} // namespace

QByteArray randomBytes(int count)
{
    // The bytes are undefined until RAND_bytes fills them, hence the throw on failure. A count of
    // 0 gives an empty array without asking the generator.
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("random generator failed");
    return bytes;
}

QByteArray randomToken()
{
    // 32 bytes become 43 characters without padding.
    return base64UrlEncode(randomBytes(32));
}

QByteArray sha256(QByteArrayView data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(QByteArrayView data)
{
    return sha256(data).toHex();
}

bool isHexToken(QStringView text)
{
    // Matches the output of sha256Hex(): 32 bytes as two lower-case digits each. Upper-case digits
    // are refused.
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    return hmac(EVP_sha256(), key, data);
}

QByteArray hmacSha1(QByteArrayView key, QByteArrayView data)
{
    return hmac(EVP_sha1(), key, data);
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // The lengths of what we compare (digests, fixed-size codes) are not secret.
    if (a.size() != b.size())
        return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies. Empty views are equal
    // and skip the call, as their data pointers may be null.
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace kelu::backend::crypto
