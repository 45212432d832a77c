#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelu::backend::totp
{

// Time-based one-time codes as authenticator apps compute them by default: HMAC-SHA-1,
// 30-second steps counted from the Unix epoch, six digits.
inline constexpr int StepSeconds = 30;
inline constexpr int Digits = 6;
inline constexpr int SecretBytes = 20;

// A new key of 20 random bytes.
QByteArray generateKey();

// RFC 4648 base32 without padding, the form apps take keys in. Decoding accepts lower case,
// blanks and trailing '=' since people type keys by hand.
QString base32Encode(const QByteArray& bytes);
std::optional<QByteArray> base32Decode(QStringView text);

qint64 stepAt(qint64 unixSeconds);
QString codeAt(const QByteArray& key, qint64 step, int digits = Digits);

// The step within `drift` steps of now (either side) whose code is `code`, or nothing. The
// step is returned so that a caller can refuse a code that was already used.
std::optional<qint64> matchStep(const QByteArray& key, QStringView code, qint64 nowSeconds, int drift = 1);

// otpauth://totp/<issuer>:<account>?secret=<base32>&issuer=<issuer>
QString provisioningUri(const QString& issuer, const QString& account, const QString& base32Secret);

} // namespace kelu::backend::totp
