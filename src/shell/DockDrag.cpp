/*
 * Turns pointer movement into a dock position and, when the drag ends, into a fraction of the free
 * height. DockDrag keeps the running drag in the shared DockState and gets the window and monitor
 * from DockPanelController. The free functions do the arithmetic, all limited by clampedDockTop.
 */
#include "shell/DockDrag.h"

#include "shell/DockPanelController.h"
#include "shell/Placement.h"
#include "shell/ShellWindows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelu::shell
{

namespace
{
const QString kNoDockWindow = QStringLiteral("Dock-Fenster fehlt");
} // namespace

int clampedDockTop(const platform::Monitor& m, double top, int height)
{
    const QRect a = m.workArea;
    // Sums saturate at the largest 32-bit integer, like every sum of the placements.
    const double lowest =
        std::min(double(a.y()) + std::max(0, a.height() - height), double(std::numeric_limits<int>::max()));
    // A pointer far off the screen gives a huge or infinite delta; clamping in double
    // keeps that away from the integer conversion.
    if (std::isnan(top))
        top = a.y();
    return static_cast<int>(std::clamp(top, double(a.y()), lowest));
}

int draggedDockTop(const platform::Monitor& m, int startY, double delta, int height)
{
    // The delta is scaled before rounding: 10.5 page pixels at scale 1.5 give 15.75, so the top
    // moves by 16 from startY.
    return clampedDockTop(m, double(startY) + std::round(delta * m.scale), height);
}

double dockFraction(const platform::Monitor& m, int top, int height)
{
    const QRect a = m.workArea;
    // This also keeps the divisor below from being zero.
    if (height >= a.height())
        return 0.5;
    const int y = clampedDockTop(m, top, height);
    // In a work area from 40, 1000 high, a dock of 200 at top 240 gives 200 / 800 = 0.25.
    return std::clamp(double(y - a.y()) / double(a.height() - height), 0.0, 1.0);
}

DockDrag::DockDrag(platform::Platform& platform, DockPanelController& controller, DockState& dock)
    : m_platform(platform), m_controller(controller), m_dock(dock)
{
}

std::optional<QString> DockDrag::start()
{
    QWindow* window = m_controller.dockWindow();
    if (!window)
        return kNoDockWindow;
    m_dock.dragging = true;
    m_dock.startY = m_platform.windowGeometry(*window).y();
    return std::nullopt;
}

std::optional<QString> DockDrag::moveBy(double delta)
{
    if (!m_dock.dragging)
        return QStringLiteral("kein Drag aktiv");
    // Each move counts from the start of the drag, not from the previous move, so rounding does
    // not add up.
    const int startY = m_dock.startY;
    return onDockAndMonitor([&](QWindow& window, const platform::Monitor& monitor, const QRect& current) {
        const int top = draggedDockTop(monitor, startY, delta, current.height());
        setFixedGeometry(m_platform, window, QRect(QPoint(current.x(), top), current.size()));
    });
}

std::optional<QString> DockDrag::end()
{
    // Cleared before the window lookup, so the drag is over even when the dock window is missing.
    m_dock.dragging = false;
    return onDockAndMonitor([&](QWindow&, const platform::Monitor& monitor, const QRect& current) {
        // The fraction comes from where the window really is, not from the last delta.
        const double fraction = dockFraction(monitor, current.y(), current.height());
        const QString key = monitorKey(monitor);
        m_controller.changeDockStore([&](DockStore& store) { store.positions.insert(key, fraction); });
    });
}

std::optional<QString>
DockDrag::onDockAndMonitor(const std::function<void(QWindow&, const platform::Monitor&, const QRect&)>& step)
{
    QWindow* window = m_controller.dockWindow();
    if (!window)
        return kNoDockWindow;
    // Without a monitor there is nowhere to move to or to remember; that is no failure.
    if (const auto monitor = m_controller.dockMonitor())
        step(*window, *monitor, m_platform.windowGeometry(*window));
    return std::nullopt;
}

} // namespace kelu::shell
