#pragma once

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QWindow;

namespace kelu::platform
{

class GlobalHotkeys;

// A monitor as the placements see it; every rectangle in physical pixels.
struct Monitor {
    QString name;     // the system's name for it; may be empty
    QRect bounds;     // the whole monitor
    QRect workArea;   // the monitor minus taskbars and panels
    double scale = 1; // scale factor (1.5 for 150 %)

    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The window the user works in (the foreground window of Windows, the active window of
// an X11 window manager).
struct ForegroundWindow {
    quint64 id = 0;                 // the system's handle for it
    qint64 processId = 0;           // the process it belongs to; 0 when the system does not say
    QString className;              // Windows: its window class; X11: the class part of WM_CLASS
    QRect rect;                     // physical pixels
    std::optional<Monitor> monitor; // the monitor nearest to it
};

// A path, or the system's message when it has none.
struct PathResult {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// A yes/no answer of a system service, or its message.
struct BoolResult {
    bool value = false;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// What the user is doing as far as notifications are concerned (Windows' user notification
// state, SHQueryUserNotificationState).
enum class NotificationState {
    NotPresent,                // screen saver, locked or switching users
    Busy,                      // a full-screen application
    RunningDirect3dFullScreen, // a Direct3D full-screen application (a game)
    PresentationMode,
    AcceptsNotifications,
    QuietTime, // the first hour after a new user's first sign-in
    App,       // a Windows Store app in front
};

// The notification state, or the system's message when it cannot say.
struct NotificationStateResult {
    NotificationState state = NotificationState::AcceptsNotifications;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The operating-system services the shell needs, one implementation per OS (x11/,
// windows/) and a scripted one for tests (fake/). Every call is made on the main thread.
// A service the OS lacks says so with an error or `false`, never with a fake success.
class Platform
{
public:
    virtual ~Platform() = default;

    // Known folders. Roaming application data holds small per-computer settings, local
    // application data holds the database; the application adds its identifier to both.
    virtual QString roamingAppDataDir() const = 0;
    virtual QString localAppDataDir() const = 0;
    virtual PathResult downloadsDir() const = 0;

    // Opens the file manager at the file's folder with the file selected. Best effort:
    // answers false when the file manager could not be asked or refused. The answer may
    // take a while (a file manager may have to start first), so it comes asynchronously;
    // callers that do not care may drop the task, the request still goes out.
    virtual QCoro::Task<bool> revealInFileManager(QString filePath) = 0;

    // Start with the operating system, for the running program, without extra arguments.
    virtual BoolResult autostartEnabled() = 0;
    virtual BoolResult setAutostartEnabled(bool enabled) = 0; // value: the new state read back

    // Monitors. monitorOf answers the monitor showing most of the window, if any.
    virtual QList<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> primaryMonitor() const = 0;
    virtual std::optional<Monitor> monitorOf(const QWindow& window) const = 0;

    // The window the user works in now, if any; it may belong to this process.
    virtual std::optional<ForegroundWindow> foregroundWindow() const = 0;

    // Window operations in physical pixels.
    virtual QRect windowGeometry(const QWindow& window) const = 0;
    virtual void setWindowGeometry(QWindow& window, const QRect& physical) = 0;
    // Shows a window without giving it keyboard focus.
    virtual void showWithoutActivating(QWindow& window) = 0;
    // Keeps a window out of the taskbar and the window switcher's pager every time it is
    // shown. Call once, before the window is first shown.
    virtual void keepOutOfTaskbar(QWindow& window) = 0;

    // The system-wide key combinations of this process, created on first use and kept as
    // long as the platform.
    virtual GlobalHotkeys& globalHotkeys() = 0;

    // Whether the user is in a full-screen application, a presentation and the like.
    virtual NotificationStateResult userNotificationState() const = 0;

    // Whether the windows should be drawn by the CPU rather than through the graphics
    // driver. Two small flat windows gain nothing from the GPU where its driver stack costs
    // more memory than the whole program otherwise needs.
    virtual bool prefersSoftwareRendering() const { return false; }
};

// The monitor sharing the largest area with `rect` (physical pixels); none when no
// monitor overlaps it. On a tie the earlier monitor of the list wins.
std::optional<Monitor> monitorWithLargestOverlap(const QList<Monitor>& monitors, const QRect& rect);

// The monitor with the largest overlap, else the one closest to `rect`; none without
// monitors. This is what Windows answers for the nearest monitor of a window.
std::optional<Monitor> nearestMonitor(const QList<Monitor>& monitors, const QRect& rect);

// The implementation for the operating system this program was built for.
std::unique_ptr<Platform> createNativePlatform();

} // namespace kelu::platform
