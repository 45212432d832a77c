#pragma once

#include <QByteArray>
#include <QStringView>
#include <QByteArrayView>

namespace kelu::backend::crypto
{

// Bytes from the operating system's generator via OpenSSL; throws std::runtime_error when the
// generator fails, since a predictable token would be worse than a failed request.
QByteArray randomBytes(int count);

// A fresh unguessable token: 32 random bytes, base64url (43 characters).
QByteArray randomToken();

QByteArray sha256(QByteArrayView data);
// Lower-case hex of sha256(data): the form in which tokens are stored.
QByteArray sha256Hex(QByteArrayView data);
// Whether `text` has the form of the 32-byte link tokens (invitations, status pages): 64
// lower-case hexadecimal digits.
bool isHexToken(QStringView text);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
QByteArray hmacSha1(QByteArrayView key, QByteArrayView data);

// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace kelu::backend::crypto
