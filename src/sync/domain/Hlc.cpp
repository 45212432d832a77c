/*
 * Issues and reads the text stamps that order changes across devices. Hlc keeps two (ms, counter)
 * pairs: the last one, raised by tick and receive, and the held one, raised only by hold. rewind
 * copies the held pair over the last one, so hold has to be fed before a refusal for the clock to
 * have a point to return to. Stamp texts given to these methods pass through HlcStamp::parse,
 * which lets nothing malformed reach either pair.
 */
#include "sync/domain/Hlc.h"

namespace kelu::sync
{

namespace
{

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBase36(QChar c)
{
    // Lower case only: an id with capital letters is not valid.
    return isDigit(c) || (c >= u'a' && c <= u'z');
}

// Parses exactly `width` ASCII digits.
bool readDigits(QStringView text, qint64& out)
{
    // Thirteen digits, the longest field read here, fit well within 64 bits.
    qint64 value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    out = value;
    return true;
}

} // namespace

QString HlcStamp::toString() const
{
    // The zero padding is what makes text order match number order: counters 9 and 10 become
    // "0009" and "0010", whereas plain "9" would sort after "10".
    return QStringLiteral("%1:%2:%3")
        .arg(ms, 13, 10, QLatin1Char('0'))
        .arg(counter, 4, 10, QLatin1Char('0'))
        .arg(device);
}

std::optional<HlcStamp> HlcStamp::parse(QStringView text)
{
    // 13 digits, colon, 4 digits, colon, 1 to 16 device characters.
    if (text.size() < 20 || text.size() > 19 + kDeviceIdMaxLength)
        return std::nullopt;
    // The colons follow 13 and 13 + 1 + 4 characters, which puts them at 13 and 18 and starts the
    // device at 19.
    if (text[13] != u':' || text[18] != u':')
        return std::nullopt;
    HlcStamp stamp;
    qint64 counter = 0;
    if (!readDigits(text.first(13), stamp.ms) || !readDigits(text.sliced(14, 4), counter))
        return std::nullopt;
    const QStringView device = text.sliced(19);
    if (!isValidDeviceId(device))
        return std::nullopt;
    stamp.counter = int(counter);
    stamp.device = device.toString();
    return stamp;
}

bool isValidDeviceId(QStringView id)
{
    if (id.isEmpty() || id.size() > kDeviceIdMaxLength)
        return false;
    for (QChar c : id) {
        if (!isBase36(c))
            return false;
    }
    return true;
}

bool isValidStamp(QStringView text)
{
    return HlcStamp::parse(text).has_value();
}

QString randomDeviceId(QRandomGenerator& random)
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id(kDeviceIdLength, Qt::Uninitialized);
    for (int i = 0; i < kDeviceIdLength; ++i)
        id[i] = QLatin1Char(kDigits[random.bounded(36)]);
    return id;
}

Hlc::Hlc(const core::Clock& clock, QString deviceId) : m_clock(clock), m_device(std::move(deviceId))
{
    if (!isValidDeviceId(m_device))
        throw InvalidDeviceId();
}

QString Hlc::tick()
{
    // Once the wall clock is no longer followed, now equals the last milliseconds, so the first
    // branch is never taken and only the counter moves the stamp on.
    const qint64 now = m_followsWallClock ? m_clock.nowMs() : m_lastMs;
    if (now > m_lastMs) {
        m_lastMs = now;
        // With the last stamp at 1000 ms and counter 9999, a tick at 1000 ms or earlier yields
        // 1001 ms with counter 0.
        m_lastCounter = 0;
    } else if (++m_lastCounter > kHlcMaxCounter) {
        // The counter's four digits are spent: borrow the next millisecond so stamps keep rising.
        ++m_lastMs;
        m_lastCounter = 0;
    }
    return HlcStamp{m_lastMs, m_lastCounter, m_device}.toString();
}

void Hlc::receive(QStringView stamp)
{
    const auto parsed = HlcStamp::parse(stamp);
    if (!parsed)
        return;
    // Pairs are compared by milliseconds, then by counter; the device part plays no role. An older
    // or equal stamp changes nothing, so the clock never moves back here.
    if (parsed->ms > m_lastMs || (parsed->ms == m_lastMs && parsed->counter > m_lastCounter)) {
        m_lastMs = parsed->ms;
        m_lastCounter = parsed->counter;
    }
}

void Hlc::hold(QStringView stamp)
{
    const auto parsed = HlcStamp::parse(stamp);
    // The bound is measured against the wall clock at the time of the call, even when ticks no
    // longer follow it. The last pair stays untouched: this call alone does not affect the next
    // tick.
    if (!parsed || parsed->ms > m_clock.nowMs() + kHlcMaxAheadMs)
        return;
    if (parsed->ms > m_heldMs || (parsed->ms == m_heldMs && parsed->counter > m_heldCounter)) {
        m_heldMs = parsed->ms;
        m_heldCounter = parsed->counter;
    }
}

void Hlc::rewind(QStringView refused)
{
    const auto parsed = HlcStamp::parse(refused);
    // A refused stamp at or before the wall clock's time means the wall clock itself is beyond the
    // backend's bound. Nothing sets the flag back. A malformed text leaves the flag alone, but the
    // clock still steps back.
    if (parsed && parsed->ms <= m_clock.nowMs())
        m_followsWallClock = false;
    m_lastMs = m_heldMs;
    m_lastCounter = m_heldCounter;
}

} // namespace kelu::sync
