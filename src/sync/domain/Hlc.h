#pragma once

#include "core/Clock.h"
#include "sync/domain/Errors.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::sync
{

// A clock stamp "mmmmmmmmmmmmm:cccc:device": 13-digit milliseconds, 4-digit counter and a
// device id. The fixed widths make plain text order equal (ms, counter) order, with the
// device id breaking ties, so stamps are stored and compared as QStrings.
struct HlcStamp {
    qint64 ms = 0;
    int counter = 0;
    QString device;

    QString toString() const;
    // Nothing unless the text is a well-formed stamp.
    static std::optional<HlcStamp> parse(QStringView text);
};

inline constexpr int kHlcMaxCounter = 9999;
// How far ahead of the backend's clock a stamp may lie: the backend refuses operations on
// synced rows stamped later (clock_max_ahead() in backend/sql/app/0007_clock_bound.sql).
inline constexpr qint64 kHlcMaxAheadMs = 24 * 60 * 60 * 1000;
inline constexpr int kDeviceIdMaxLength = 16;
inline constexpr int kDeviceIdLength = 8;

bool isValidDeviceId(QStringView id);
bool isValidStamp(QStringView text);

// A fresh device id: 8 random base-36 digits.
QString randomDeviceId(QRandomGenerator& random);

// Thrown for a device id that is empty, longer than 16 characters or not base 36.
class InvalidDeviceId : public DataError
{
public:
    InvalidDeviceId() : DataError(QStringLiteral("ungültige Geräte-ID")) {}
};

// Hybrid logical clock of one device within one sync session: stamps rise strictly, even
// within one wall-clock millisecond and after stamps from a clock that runs ahead.
//
// Besides the last stamp it keeps the latest stamp the backend is known to hold, which is
// where it steps back to when the backend refuses its stamps as too far ahead (rewind).
class Hlc
{
public:
    // Throws InvalidDeviceId.
    Hlc(const core::Clock& clock, QString deviceId);

    // The next stamp of this device.
    QString tick();
    // Learns a stamp seen elsewhere; malformed stamps are ignored. The counter is not
    // advanced here: the next tick does that.
    void receive(QStringView stamp);
    // Learns a stamp the backend holds: of a row it sent, or of this device's own operation
    // it applied. One further ahead of the wall clock than the backend takes stamps now
    // (kHlcMaxAheadMs) is not counted, so that stamps from before the backend's bound
    // cannot hold the clock up. Malformed stamps are ignored.
    void hold(QStringView stamp);
    // The backend refused `refused`, a stamp of this device, as too far ahead of its clock.
    // The clock steps back to the latest stamp the backend holds, so the next ticks still
    // follow every change it knows and stay within the bound. Where the refused stamp lay
    // ahead of the wall clock, the clock had only been carried ahead by stamps it learned,
    // and ticks follow the wall clock again; where not, the wall clock itself runs too far
    // ahead, and for the rest of the session ticks count on from the last stamp instead.
    void rewind(QStringView refused);

    const QString& deviceId() const { return m_device; }
    qint64 lastMs() const { return m_lastMs; }
    int lastCounter() const { return m_lastCounter; }
    // False once a rewind found the wall clock too far ahead.
    bool followsWallClock() const { return m_followsWallClock; }

private:
    const core::Clock& m_clock;
    QString m_device;
    qint64 m_lastMs = 0;
    int m_lastCounter = 0;
    qint64 m_heldMs = 0;
    int m_heldCounter = 0;
    bool m_followsWallClock = true;
};

} // namespace kelu::sync
