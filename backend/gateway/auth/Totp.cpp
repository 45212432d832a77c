/*
 * Computes and checks time-based one-time codes and converts their keys to and from Base32. A time
 * becomes a step number, codeAt turns key and step into digits through HMAC-SHA-1, and matchStep
 * repeats this for the steps around now and returns the one that matched.
 */
#include "auth/Totp.h"

#include "auth/Crypto.h"

#include <QUrl>

#include <array>

namespace kelu::backend::totp
{

namespace
{
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int base32Value(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'2' && u <= u'7')
        return 26 + (u - u'2');
    return -1;
}
} // namespace

QByteArray generateKey()
{
    return crypto::randomBytes(SecretBytes);
}

QString base32Encode(const QByteArray& bytes)
{
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(Alphabet[(buffer >> bits) & 0x1f]));
        }
    }
    // Left-over bits are filled with zeros on the right: the byte 0x66 gives 01100 (M), then 110
    // becomes 11000 (Y), so the text is MY, without = signs.
    if (bits > 0)
        out.append(QLatin1Char(Alphabet[(buffer << (5 - bits)) & 0x1f]));
    return out;
}

std::optional<QByteArray> base32Decode(QStringView text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    bool padding = false;
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        if (c == u'=') {
            padding = true;
            continue;
        }
        const int value = base32Value(c);
        // Nothing but spaces and further = signs may follow the first =.
        if (value < 0 || padding)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

qint64 stepAt(qint64 unixSeconds)
{
    // Division truncates towards zero, so a time just before 1970 would otherwise land in step 0.
    return unixSeconds >= 0 ? unixSeconds / StepSeconds : -1;
}

QString codeAt(const QByteArray& key, qint64 step, int digits)
{
    std::array<char, 8> counter{};
    for (int i = 7; i >= 0; --i) {
        counter[size_t(i)] = char(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = crypto::hmacSha1(key, QByteArrayView(counter.data(), counter.size()));
    // Dynamic truncation: four bytes at the offset named by the low nibble of the last byte.
    const int offset = mac.back() & 0x0f;
    // The offset is at most 15, so the last index read is 18 of the MAC's 20 bytes. Masking the
    // top bit keeps the value below 2^31.
    const quint32 binary = (quint32(quint8(mac[offset]) & 0x7f) << 24) |
                           (quint32(quint8(mac[offset + 1])) << 16) |
                           (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // digits may be at most 9, as 10^10 does not fit into 32 bits.
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QString::number(binary % modulus).rightJustified(digits, QLatin1Char('0'));
}

std::optional<qint64> matchStep(const QByteArray& key, QStringView code, qint64 nowSeconds, int drift)
{
    if (code.size() != Digits)
        return std::nullopt;
    const QByteArray given = code.toLatin1();
    const qint64 now = stepAt(nowSeconds);
    std::optional<qint64> matched;
    // Every candidate is computed and compared, so the time taken does not tell which step
    // (if any) matched.
    for (qint64 step = now - drift; step <= now + drift; ++step) {
        if (step < 0)
            continue;
        // The comparison stands first so that it runs for later steps even after a match; the
        // earliest matching step is kept.
        if (crypto::constantTimeEquals(codeAt(key, step).toLatin1(), given) && !matched)
            matched = step;
    }
    return matched;
}

QString provisioningUri(const QString& issuer, const QString& account, const QString& base32Secret)
{
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, "@"));
    };
    // One arg() call fills all places at once; chained calls could take a %20 from the encoded
    // issuer for a place marker.
    return QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%1")
        .arg(encode(issuer), encode(account), encode(base32Secret));
}

} // namespace kelu::backend::totp
