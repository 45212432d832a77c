/*
 * Turns system-wide hotkeys into the pressed signal. Registration translates a parsed accelerator
 * into Win32 modifier flags and a virtual key and notes accepted ids in m_ids; the event filter
 * then picks out presses of those ids and queues the signal. Register and unregister on the same
 * thread, because a hotkey without a window belongs to the thread that registered it.
 */
#include "platform/windows/WindowsGlobalHotkeys.h"

#include "platform/Accelerator.h"
#include "platform/Logging.h"
#include "platform/windows/win32core.h"

#include <QCoreApplication>

namespace kelu::platform
{

WindowsGlobalHotkeys::WindowsGlobalHotkeys(QObject* parent) : GlobalHotkeys(parent)
{
    // The filter is installed only here, so the application object must exist already for presses
    // to arrive.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

WindowsGlobalHotkeys::~WindowsGlobalHotkeys()
{
    // Calls the Win32 layer directly: the member function would remove ids from m_ids while the
    // loop runs over it.
    for (const int id : std::as_const(m_ids))
        win32::unregisterHotkey(id);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

HotkeyRegistration WindowsGlobalHotkeys::registerHotkey(int id, const QString& accelerator)
{
    // Windows would keep the id's old combination beside the new one.
    unregisterHotkey(id);
    // From here the id holds nothing, so an invalid or refused accelerator leaves it without a
    // hotkey, not with its old one.
    const auto combination = parseAccelerator(accelerator);
    if (!combination)
        return HotkeyRegistration::Invalid;
    const Modifiers m = combination->modifiers;
    // Ctrl+Shift, for example, gives HotkeyControl | HotkeyShift, that is 2 | 4 = 6.
    const unsigned modifiers = (m.testFlag(Modifier::Ctrl) ? win32::HotkeyControl : 0u) |
                               (m.testFlag(Modifier::Alt) ? win32::HotkeyAlt : 0u) |
                               (m.testFlag(Modifier::Shift) ? win32::HotkeyShift : 0u) |
                               (m.testFlag(Modifier::Super) ? win32::HotkeyWin : 0u);
    const std::wstring error = win32::registerHotkey(id, modifiers, combination->virtualKey);
    // Whatever reason Windows gives is reported as a conflict; the log line keeps the text.
    if (!error.empty()) {
        qCInfo(lcPlatform) << "Windows refused" << accelerator << ":" << QString::fromStdWString(error);
        return HotkeyRegistration::Conflict;
    }
    m_ids.insert(id);
    return HotkeyRegistration::Registered;
}

void WindowsGlobalHotkeys::unregisterHotkey(int id)
{
    if (m_ids.remove(id))
        win32::unregisterHotkey(id);
}

std::optional<qint64> WindowsGlobalHotkeys::msSincePress(quint32 time) const
{
    // A message's time is GetTickCount's at the moment it was posted.
    return ageOnClock(quint32(win32::tickCount()), time);
}

bool WindowsGlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The message may be read as a MSG only for this event type, so the check comes first.
    if (eventType != "windows_generic_MSG")
        return false;
    const auto press = win32::hotkeyPress(message);
    if (!press || !m_ids.contains(press->id))
        return false;
    // The queued call captures plain values, because the native message is gone by the time it
    // runs.
    const int id = press->id;
    const auto time = quint32(press->time);
    // Not from inside Qt's message processing: what a press starts shows windows.
    QMetaObject::invokeMethod(
        this, [this, id, time] { emit pressed(id, time); }, Qt::QueuedConnection);
    return true;
}

} // namespace kelu::platform
