#pragma once

#include "platform/Platform.h"

#include <memory>

namespace kelu::platform
{

class WindowsGlobalHotkeys;

// Windows 10 and 11: a thin Qt adapter over the Win32 core (win32core.h). Rectangles
// are the system's physical pixels; Qt runs per-monitor DPI aware, so Win32 answers in
// them directly.
class WindowsPlatform final : public Platform
{
public:
    WindowsPlatform();
    ~WindowsPlatform() override;

    QString roamingAppDataDir() const override;
    QString localAppDataDir() const override;
    PathResult downloadsDir() const override;

    QCoro::Task<bool> revealInFileManager(QString filePath) override;

    BoolResult autostartEnabled() override;
    BoolResult setAutostartEnabled(bool enabled) override;

    QList<Monitor> monitors() const override;
    std::optional<Monitor> primaryMonitor() const override;
    std::optional<Monitor> monitorOf(const QWindow& window) const override;
    std::optional<ForegroundWindow> foregroundWindow() const override;

    QRect windowGeometry(const QWindow& window) const override;
    void setWindowGeometry(QWindow& window, const QRect& physical) override;
    void showWithoutActivating(QWindow& window) override;
    // Qt::Tool windows never get a taskbar button on Windows.
    void keepOutOfTaskbar(QWindow&) override {}

    // RegisterHotKey and WM_HOTKEY (WindowsGlobalHotkeys).
    GlobalHotkeys& globalHotkeys() override;
    // SHQueryUserNotificationState.
    NotificationStateResult userNotificationState() const override;

private:
    std::unique_ptr<WindowsGlobalHotkeys> m_hotkeys;
};

} // namespace kelu::platform
