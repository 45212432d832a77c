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

    const QString& deviceId() const { return m_device; }
    qint64 lastMs() const { return m_lastMs; }
    int lastCounter() const { return m_lastCounter; }

private:
    const core::Clock& m_clock;
    QString m_device;
    qint64 m_lastMs = 0;
    int m_lastCounter = 0;
};

} // namespace kelu::sync
