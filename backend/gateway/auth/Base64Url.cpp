/*
 * Encodes with Qt's base64url and decodes strictly, accepting only text that encoding would have
 * produced.
 */
#include "auth/Base64Url.h"

namespace kelu::backend
{

namespace
{
bool isUrlAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
} // namespace

QByteArray base64UrlEncode(QByteArrayView data)
{
    return data.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> base64UrlDecode(QByteArrayView text)
{
    // A single character left over cannot carry a whole byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    // Qt's decoder tolerates padding, so "=" has to be ruled out here.
    for (char c : text) {
        if (!isUrlAlphabet(c))
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        text.toByteArray(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // "QQ" and "QR" both decode to the byte "A", but only "QQ" is what encoding gives back, so
    // "QR" is refused.
    if (base64UrlEncode(decoded.decoded) != text)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace kelu::backend
