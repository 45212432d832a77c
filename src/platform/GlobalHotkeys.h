#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace kelu::platform
{

enum class HotkeyRegistration {
    Registered,
    Conflict, // the system refused it: another application, or another id of ours, holds it
    Invalid,  // not an accelerator this layer reads (parseAccelerator)
};

// System-wide key combinations that reach this process whichever application has the
// keyboard. Ids are the caller's, 0 to 0xBFFF (the range Windows leaves to applications).
// Main thread only; presses are signalled there.
class GlobalHotkeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the accelerator under `id`, in place of what the id had before. A refusal
    // leaves the id without a combination.
    virtual HotkeyRegistration registerHotkey(int id, const QString& accelerator) = 0;
    // Gives the id's combination back to the system; nothing for an id without one.
    virtual void unregisterHotkey(int id) = 0;

    // How long ago, in milliseconds, a press with the system's time stamp `time` happened:
    // the wait between the key going down and this process getting to it. Unknown where the
    // system's clock cannot be read here.
    virtual std::optional<qint64> msSincePress(quint32 time) const = 0;

protected:
    // The age of a time stamp on a 32-bit millisecond clock that wraps after 49 days, given
    // that clock's reading now. A stamp from the future or from more than a minute ago means
    // the clocks are not the same one (an X server on another machine): unknown.
    static std::optional<qint64> ageOnClock(quint32 now, quint32 time)
    {
        const quint32 age = now - time; // modulo 2^32, across a wrap too
        if (age > 60'000)
            return std::nullopt;
        return qint64(age);
    }

signals:
    // The combination of `id` went down. Only the press counts: neither the release nor the
    // repeats of a held key. `time` is the system's time stamp of the press in milliseconds
    // (the X server's clock, the message time on Windows).
    void pressed(int id, quint32 time);
};

} // namespace kelu::platform
