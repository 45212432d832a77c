#pragma once

#include "platform/GlobalHotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QSet>

namespace kelu::platform
{

// Global hotkeys on Windows: RegisterHotKey for the GUI thread's message queue, and the
// WM_HOTKEY messages picked out of Qt's message loop by a native event filter. Windows
// refuses a combination that another application or another id holds; that is a conflict.
class WindowsGlobalHotkeys final : public GlobalHotkeys, public QAbstractNativeEventFilter
{
public:
    explicit WindowsGlobalHotkeys(QObject* parent = nullptr);
    ~WindowsGlobalHotkeys() override;

    HotkeyRegistration registerHotkey(int id, const QString& accelerator) override;
    void unregisterHotkey(int id) override;
    std::optional<qint64> msSincePress(quint32 time) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QSet<int> m_ids;
};

} // namespace kelu::platform
