#pragma once

#include "platform/GlobalHotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <xcb/xcb.h>

namespace kelu::platform
{

// Global hotkeys under X11: a passive grab of the key on the root window for each
// combination (XGrabKey through xcb), and the presses picked out of Qt's event stream by a
// native event filter. The server matches modifiers exactly, so each combination is grabbed
// four times: as it is, with CapsLock, with NumLock and with both. The server refuses a grab
// another client holds (BadAccess): that is a conflict, and the grabs already made for it
// are given back.
class X11GlobalHotkeys final : public GlobalHotkeys, public QAbstractNativeEventFilter
{
public:
    explicit X11GlobalHotkeys(QObject* parent = nullptr);
    ~X11GlobalHotkeys() override;

    HotkeyRegistration registerHotkey(int id, const QString& accelerator) override;
    void unregisterHotkey(int id) override;
    std::optional<qint64> msSincePress(quint32 time) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t modifiers = 0;       // Shift, Control and the Mod bits of Alt and Super
        QList<uint16_t> grabbedMasks; // the modifier masks handed to the server
        bool down = false;            // pressed and not yet released: later presses repeat
        xcb_timestamp_t lastRelease = 0;
    };
    void ungrab(const Grab& grab);

    QHash<int, Grab> m_grabs;
    // CapsLock and NumLock as the keyboard map had them at the last registration: they do
    // not take part in matching a press.
    uint16_t m_lockMasks = XCB_MOD_MASK_LOCK;
};

} // namespace kelu::platform
