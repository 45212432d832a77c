/*
 * Adapts the Win32 core to the Platform interface: Qt arguments become wide strings, handles or
 * edge-based rectangles, and the answers are converted back. Errors arrive as text, which is
 * passed on where the result type has room for it and logged elsewhere. The hotkeys object is the
 * only state kept, so folders, monitors and autostart are read afresh on each call. Windows
 * without a native handle are measured through Qt's logical geometry instead.
 */
#include "platform/windows/WindowsPlatform.h"

#include "kelu/buildconfig.h"
#include "platform/Logging.h"
#include "platform/windows/WindowsGlobalHotkeys.h"
#include "platform/windows/win32core.h"

#include <QCoroFuture>
#include <QDir>
#include <QVariant>
#include <QWindow>
#include <QtConcurrent>

namespace kelu::platform
{

namespace
{

QString fromWide(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

// Win32 edges lie one past the last pixel, while QRect's right() and bottom() name the last pixel
// itself, so the size is passed. Edges 0 and 1920 give width 1920 and right() 1919.
QRect toQRect(const win32::Rect& r)
{
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

Monitor toMonitor(const win32::MonitorInfo& m)
{
    return Monitor{fromWide(m.name), toQRect(m.bounds), toQRect(m.workArea), m.scale};
}

// winId() creates the native window when there is none, so the functions that only read a window
// check handle() first.
void* hwndOf(const QWindow& window)
{
    return reinterpret_cast<void*>(window.winId());
}

// For getters that return a plain string: a failure is logged and comes back as an empty path.
QString folder(win32::KnownFolder which)
{
    const win32::PathOrError r = win32::knownFolder(which);
    if (!r.error.empty())
        qCWarning(lcPlatform) << "known folder unavailable:" << fromWide(r.error);
    return QDir::fromNativeSeparators(fromWide(r.path));
}

// Reading and writing the entry must use the same value name. A changed product name would leave
// existing entries behind under the old one.
std::wstring runValueName()
{
    return QString::fromUtf8(build::kProductName).toStdWString();
}

// Both autostart calls must build the command here, because the stored text is compared with it to
// tell whether the entry starts this program.
std::wstring runCommand()
{
    return win32::quotedCommand(win32::currentProgramPath());
}

} // namespace

// Defined here because deleting through the unique_ptr needs the complete WindowsGlobalHotkeys,
// which the header only forward-declares.
WindowsPlatform::WindowsPlatform() = default;
WindowsPlatform::~WindowsPlatform() = default;

GlobalHotkeys& WindowsPlatform::globalHotkeys()
{
    // The constructor installs the event filter, so the application object must exist by the first
    // call.
    if (!m_hotkeys)
        m_hotkeys = std::make_unique<WindowsGlobalHotkeys>();
    return *m_hotkeys;
}

NotificationStateResult WindowsPlatform::userNotificationState() const
{
    const win32::NotificationStateOrError r = win32::userNotificationState();
    // The state is only a placeholder here; callers tell it from a real answer with ok().
    if (!r.error.empty())
        return {NotificationState::AcceptsNotifications, fromWide(r.error)};
    // There is no default label, so a compiler can warn about a forgotten enumerator. The core
    // casts the system's raw number, and one not listed here ends at the return below the switch.
    switch (r.state) {
    case win32::UserNotificationState::NotPresent:
        return {NotificationState::NotPresent, {}};
    case win32::UserNotificationState::Busy:
        return {NotificationState::Busy, {}};
    case win32::UserNotificationState::RunningD3dFullScreen:
        return {NotificationState::RunningDirect3dFullScreen, {}};
    case win32::UserNotificationState::PresentationMode:
        return {NotificationState::PresentationMode, {}};
    case win32::UserNotificationState::QuietTime:
        return {NotificationState::QuietTime, {}};
    case win32::UserNotificationState::App:
        return {NotificationState::App, {}};
    case win32::UserNotificationState::AcceptsNotifications:
        break;
    }
    return {NotificationState::AcceptsNotifications, {}};
}

QString WindowsPlatform::roamingAppDataDir() const
{
    return folder(win32::KnownFolder::RoamingAppData);
}

QString WindowsPlatform::localAppDataDir() const
{
    return folder(win32::KnownFolder::LocalAppData);
}

PathResult WindowsPlatform::downloadsDir() const
{
    // Asks the core directly, not through folder(), because this result can carry the error to the
    // caller.
    const win32::PathOrError r = win32::knownFolder(win32::KnownFolder::Downloads);
    if (!r.error.empty())
        return {{}, fromWide(r.error)};
    return {QDir::fromNativeSeparators(fromWide(r.path)), {}};
}

QCoro::Task<bool> WindowsPlatform::revealInFileManager(QString filePath)
{
    // Explorer answers over COM and may be slow to; the call runs on a worker thread
    // with its own apartment.
    const std::wstring path = QDir::toNativeSeparators(filePath).toStdWString();
    // The lambda has its own copy of the path and so does not depend on the coroutine's frame. The
    // calling thread is not blocked meanwhile; the code below continues from its event loop.
    const std::wstring error = co_await QtConcurrent::run([path] { return win32::showInExplorer(path); });
    if (!error.empty()) {
        qCInfo(lcPlatform) << "Explorer did not show the file:" << fromWide(error);
        co_return false;
    }
    co_return true;
}

BoolResult WindowsPlatform::autostartEnabled()
{
    // True only when the stored command is this program's and Task Manager has not switched the
    // entry off.
    const win32::BoolOrError r = win32::runEntryEnabled(runValueName(), runCommand());
    return {r.value, fromWide(r.error)};
}

BoolResult WindowsPlatform::setAutostartEnabled(bool enabled)
{
    // With an error the value is false, which does not prove that the entry is absent.
    const win32::BoolOrError r = win32::setRunEntry(runValueName(), runCommand(), enabled);
    return {r.value, fromWide(r.error)};
}

QList<Monitor> WindowsPlatform::monitors() const
{
    QList<Monitor> out;
    for (const win32::MonitorInfo& m : win32::monitors())
        out.append(toMonitor(m));
    return out;
}

std::optional<Monitor> WindowsPlatform::primaryMonitor() const
{
    for (const win32::MonitorInfo& m : win32::monitors()) {
        if (m.primary)
            return toMonitor(m);
    }
    return std::nullopt;
}

std::optional<Monitor> WindowsPlatform::monitorOf(const QWindow& window) const
{
    // hwndOf would create the native window as a side effect, so a window without one is judged by
    // the rectangle it would take.
    if (!window.handle())
        return monitorWithLargestOverlap(monitors(), windowGeometry(window));
    // Also empty when the window lies outside the monitors, which agrees with the overlap rule
    // above.
    if (const auto m = win32::monitorOfWindow(hwndOf(window)))
        return toMonitor(*m);
    return std::nullopt;
}

std::optional<ForegroundWindow> WindowsPlatform::foregroundWindow() const
{
    const auto w = win32::foregroundWindow();
    if (!w)
        return std::nullopt;
    ForegroundWindow out;
    // The handle is a pointer; going through quintptr keeps its bits in the 64-bit id.
    out.id = quint64(reinterpret_cast<quintptr>(w->hwnd));
    out.processId = qint64(w->processId);
    out.className = fromWide(w->className);
    out.rect = toQRect(w->rect);
    if (w->monitor)
        out.monitor = toMonitor(*w->monitor);
    return out;
}

QRect WindowsPlatform::windowGeometry(const QWindow& window) const
{
    // When the query fails, the estimate below is used as well.
    if (window.handle()) {
        if (const auto r = win32::windowRect(hwndOf(window)))
            return toQRect(*r);
    }
    // Not created yet: Qt's logical rectangle at the window's scale.
    const QRect logical = window.geometry();
    // At scale 1.5 a logical 800x600 window at 100,50 becomes 1200x900 at 150,75. Each number is
    // rounded on its own.
    const qreal scale = window.devicePixelRatio();
    return QRect(qRound(logical.x() * scale), qRound(logical.y() * scale), qRound(logical.width() * scale),
                 qRound(logical.height() * scale));
}

// The exclusive edges Win32 expects are built from the size, since QRect::right() is one less:
// left 100 and width 800 give 900, while right() gives 899.
void WindowsPlatform::setWindowGeometry(QWindow& window, const QRect& physical)
{
    // winId() creates the native window if needed; Qt follows the move through the
    // window messages it receives.
    const win32::Rect r{physical.left(), physical.top(), physical.left() + physical.width(),
                        physical.top() + physical.height()};
    if (!win32::setWindowRect(hwndOf(window), r))
        qCWarning(lcPlatform) << "SetWindowPos failed for" << window.objectName();
}

void WindowsPlatform::showWithoutActivating(QWindow& window)
{
    if (!window.isVisible()) {
        // Qt's Windows plugin shows with SW_SHOWNOACTIVATE when this property is set, and
        // so keeps its own idea of the window's visibility right; calling ShowWindow
        // behind its back would leave QWindow believing the window hidden.
        window.setProperty("_q_showWithoutActivating", true);
        // The property is cleared right after, so that a later ordinary show() can activate the
        // window.
        window.show();
        window.setProperty("_q_showWithoutActivating", QVariant());
        return;
    }
    // Already visible (perhaps minimised): bring it back without taking the focus.
    win32::showNoActivate(hwndOf(window));
}

// The caller owns the result. A build may link only one definition of this function, the one for
// its system.
std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace kelu::platform
