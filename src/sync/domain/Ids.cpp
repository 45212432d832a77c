/*
 * Builds and checks UUID texts. New ids put the clock's milliseconds in front of random bytes,
 * while derived ids hash a name under a namespace, so equal inputs give equal ids on every device.
 * Both ways fill 16 bytes, stamp version and variant into bytes 6 and 8, and leave the text to
 * formatUuid. Reading goes through isUuid, which the byte parser and uuidVersion call before they
 * touch any character.
 */
#include "sync/domain/Ids.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <optional>

namespace kelu::sync
{

namespace
{

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Only for characters that passed isHex; anything else falls through to the upper-case formula and
// gives a meaningless number.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return u - 'A' + 10;
}

QString formatUuid(const std::array<std::uint8_t, 16>& b)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += QLatin1Char('-');
        out += QLatin1Char(digits[b[i] >> 4]);
        out += QLatin1Char(digits[b[i] & 0x0f]);
    }
    return out;
}

std::optional<std::array<std::uint8_t, 16>> parseUuid(QStringView text)
{
    if (!isUuid(text))
        return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    int n = 0;
    for (qsizetype i = 0; i < text.size(); i += 1) {
        if (text[i] == QLatin1Char('-'))
            continue;
        const int v = hexValue(text[i]);
        // n counts hex digits without the hyphens. An even one sets the high half of its byte and
        // the next adds the low half: "6b" makes 0x60, then 0x6b. 32 digits fill exactly 16 bytes.
        b[n / 2] = std::uint8_t(n % 2 == 0 ? (v << 4) : (b[n / 2] | v));
        ++n;
    }
    return b;
}

} // namespace

RandomBytes systemRandomBytes()
{
    return [](std::span<std::uint8_t> out) {
        // Each byte takes the low 8 bits of its own 32-bit draw.
        for (auto& byte : out)
            byte = std::uint8_t(QRandomGenerator::system()->generate() & 0xff);
    };
}

QString uuidV7(qint64 unixMs, std::span<const std::uint8_t, 10> random)
{
    // Clamped while still signed: a negative time becomes 0, where a direct cast to unsigned would
    // turn it into a huge value.
    const quint64 ms = quint64(std::clamp<qint64>(unixMs, 0, (qint64(1) << 48) - 1));
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 6; ++i)
        b[i] = std::uint8_t(ms >> (8 * (5 - i)));
    for (int i = 0; i < 10; ++i)
        b[6 + i] = random[i];
    b[6] = std::uint8_t(0x70 | (b[6] & 0x0f)); // version 7
    // Keeps the low six bits and sets the top two to 10, so the first digit of the fourth group is
    // 8, 9, a or b.
    b[8] = std::uint8_t(0x80 | (b[8] & 0x3f)); // variant 10
    return formatUuid(b);
}

UuidV7Generator::UuidV7Generator(const core::Clock& clock, RandomBytes random)
    : m_clock(clock), m_random(random ? std::move(random) : systemRandomBytes())
{
}

QString UuidV7Generator::next() const
{
    // Nothing is counted within a millisecond: two ids made in the same one differ, and sort, by
    // their random bytes alone.
    std::array<std::uint8_t, 10> bytes{};
    m_random(bytes);
    return uuidV7(m_clock.nowMs(), bytes);
}

IdSource UuidV7Generator::source() const
{
    return [this] { return next(); };
}

IdSource makeIdSource(const core::Clock& clock, RandomBytes random)
{
    // The returned function shares ownership of the generator, so it and its copies can outlive
    // this call, unlike the result of source().
    auto generator = std::make_shared<UuidV7Generator>(clock, std::move(random));
    return [generator] { return generator->next(); };
}

QString uuidV5(QStringView ns, QStringView name)
{
    const auto nsBytes = parseUuid(ns);
    if (!nsBytes)
        return {};
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // The namespace enters the hash as its 16 raw bytes, so upper or lower case in its text makes
    // no difference.
    sha1.addData(QByteArrayView(reinterpret_cast<const char*>(nsBytes->data()), 16));
    sha1.addData(name.toUtf8());
    const QByteArray digest = sha1.result();
    std::array<std::uint8_t, 16> b{};
    // SHA-1 gives 20 bytes; the first 16 are used and the last four dropped.
    for (int i = 0; i < 16; ++i)
        b[i] = std::uint8_t(digest[i]);
    b[6] = std::uint8_t(0x50 | (b[6] & 0x0f)); // version 5
    b[8] = std::uint8_t(0x80 | (b[8] & 0x3f)); // variant 10
    return formatUuid(b);
}

QString repeatInstanceName(const QString& originTaskId, const QString& nextDueDate)
{
    // The exact text decides the id: a different separator or date form would give the same
    // occurrence another id than before. The date is not checked here.
    return originTaskId + QLatin1Char(':') + nextDueDate;
}

QString googleMirrorListName(const QString& userId, const QString& googleListId)
{
    return QStringLiteral("google_tasklist:") + userId + QLatin1Char(':') + googleListId;
}

QString repeatInstanceId(const QString& originTaskId, const QString& nextDueDate)
{
    return uuidV5(kIdNamespace, repeatInstanceName(originTaskId, nextDueDate));
}

QString googleMirrorListId(const QString& userId, const QString& googleListId)
{
    return uuidV5(kIdNamespace, googleMirrorListName(userId, googleListId));
}

bool isUuid(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Only the shape counts; version and variant digits may have any value.
        if (hyphen ? text[i] != QLatin1Char('-') : !isHex(text[i]))
            return false;
    }
    return true;
}

bool isQueryId(QStringView text)
{
    if (text.size() != 36)
        return false;
    // Looser than isUuid, as hyphens may stand anywhere: even 36 hyphens pass.
    for (QChar c : text)
        if (c != QLatin1Char('-') && !isHex(c))
            return false;
    return true;
}

int uuidVersion(QStringView text)
{
    if (!isUuid(text))
        return -1;
    // Character 14 opens the third group, which is the high half of byte 6, where the version is
    // stamped. The result can be any value from 0 to 15.
    return hexValue(text[14]);
}

} // namespace kelu::sync
