#pragma once

#include "platform/Platform.h"

#include <memory>

namespace kelu::platform
{

class X11GlobalHotkeys;

// Linux desktop under X11, through Qt's xcb platform plugin: folders from the XDG base
// and user directories, the file manager over D-Bus (org.freedesktop.FileManager1), start
// with the desktop session through an XDG autostart entry, monitors and windows through
// QScreen and the xcb platform window in physical pixels.
class X11Platform final : public Platform
{
public:
    // `dbusConnection` names a QDBusConnection to reach the file manager on; empty means
    // the session bus.
    explicit X11Platform(QString dbusConnection = {});
    ~X11Platform() override;

    QString roamingAppDataDir() const override;
    QString localAppDataDir() const override;
    PathResult downloadsDir() const override;

    QCoro::Task<bool> revealInFileManager(QString filePath) override;

    BoolResult autostartEnabled() override;
    BoolResult setAutostartEnabled(bool enabled) override;

    QList<Monitor> monitors() const override;
    std::optional<Monitor> primaryMonitor() const override;
    std::optional<Monitor> monitorOf(const QWindow& window) const override;
    // _NET_ACTIVE_WINDOW of the window manager, its WM_CLASS and _NET_WM_PID.
    std::optional<ForegroundWindow> foregroundWindow() const override;
    // Mesa's OpenGL stack alone takes more resident memory than the rest of the program.
    bool prefersSoftwareRendering() const override { return true; }

    QRect windowGeometry(const QWindow& window) const override;
    void setWindowGeometry(QWindow& window, const QRect& physical) override;
    void showWithoutActivating(QWindow& window) override;
    void keepOutOfTaskbar(QWindow& window) override;

    // Passive key grabs on the root window (X11GlobalHotkeys).
    GlobalHotkeys& globalHotkeys() override;
    // Not available: answers an error.
    NotificationStateResult userNotificationState() const override;

    // `$XDG_CONFIG_HOME/autostart/<application id>.desktop`.
    static QString autostartEntryPath();
    // The Exec value that starts `programPath` without arguments: the path as one quoted
    // argument, escaped for the quoting rules of Exec and then for desktop-file strings.
    static QString desktopExecValue(const QString& programPath);

private:
    QString m_dbusConnection;
    std::unique_ptr<X11GlobalHotkeys> m_hotkeys;
};

} // namespace kelu::platform
