/*
 * Works out where the dock and its panel go on a monitor, in physical pixels. dockMode() decides
 * between the full dock and its narrow tab, dockGeometry() places that on the stored side and
 * height, and panelGeometry() fits the panel into the room beside the resulting rectangle. None of
 * the functions keeps state between calls.
 */
#include "shell/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelu::shell
{

namespace
{

constexpr double kDockWidth = 56;
constexpr double kDockHeight = 356;
constexpr double kTabWidth = 6;
constexpr double kTabHeight = 96;
constexpr double kDockMargin = 8;
constexpr double kPanelGap = 8;
constexpr double kPanelMargin = 16;
constexpr double kPanelWidth = 420;
constexpr double kFocusPanelWidth = 960;

// Sums of coordinates saturate instead of wrapping on absurd monitor records.
int add(qint64 a, qint64 b)
{
    const qint64 sum = a + b;
    return static_cast<int>(
        std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

DockMode dockMode(const DockStore& store, bool peek, bool panelVisible)
{
    // An open panel brings out the full dock whatever the settings; peeking overrides auto-hide
    // but not a collapsed dock.
    const bool tab = (store.collapsed || (store.autoHide && !peek)) && !panelVisible;
    return {store.collapsed, store.autoHide, store.side, tab};
}

QString monitorKey(const platform::Monitor& monitor)
{
    if (!monitor.name.isEmpty())
        return monitor.name;
    return QStringLiteral("%1x%2").arg(monitor.bounds.x()).arg(monitor.bounds.y());
}

int physical(double logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

QRect dockGeometry(const platform::Monitor& m, const DockStore& store, const DockMode& mode)
{
    const double s = m.scale;
    // The floor keeps the dock from vanishing at a tiny scale: at 0 the tab is still 3 by 48
    // pixels.
    const double S = std::max(s, 0.5);
    const QRect a = m.workArea;

    double p = store.positions.value(monitorKey(m), 0.5);
    // Checked before the clamp, which would let NaN through.
    if (!std::isfinite(p))
        p = 0.5;
    p = std::clamp(p, 0.0, 1.0);

    const int H = physical(kDockHeight, S);
    const int W = physical(kDockWidth, S);
    int w = W;
    int h = H;
    int x = 0;
    if (mode.tab) {
        w = physical(kTabWidth, S);
        h = physical(kTabHeight, S);
        x = store.side == DockSide::Left ? a.x() : add(qint64(a.x()) + a.width(), -w);
    } else {
        const int margin = physical(kDockMargin, s);
        x = store.side == DockSide::Left ? add(a.x(), margin) : add(qint64(a.x()) + a.width() - margin, -W);
    }
    // The travel uses the full dock's height even for a tab, so both share one centre: in an area
    // 1040 high at scale 1 and p = 0.5, the offset is 342 and the tab adds 130, which puts both
    // centres at 520.
    const int free = std::max(0, a.height() - H);
    const int offset = static_cast<int>(std::lround(free * p));
    const int centre = mode.tab ? (H - h) / 2 : 0;
    const int y = add(qint64(a.y()) + offset, centre);
    return QRect(x, y, w, h);
}

QRect panelGeometry(const platform::Monitor& m, const QRect& dock, DockSide side, bool focusMode)
{
    const double s = m.scale;
    const QRect a = m.workArea;
    const int gap = physical(kPanelGap, s);
    const int margin = physical(kPanelMargin, s);
    const int wanted = std::max(0, physical(focusMode ? kFocusPanelWidth : kPanelWidth, s));

    int x = 0;
    int width = 0;
    if (side == DockSide::Right) {
        // The panel narrows rather than cross the margin. With the dock at 1856 and the area
        // starting at 0, 1832 pixels are free at scale 1, so the full 420 fit and x becomes 1428.
        const qint64 available = std::max<qint64>(0, qint64(dock.x()) - gap - (qint64(a.x()) + margin));
        width = static_cast<int>(std::min<qint64>(available, wanted));
        x = add(qint64(dock.x()) - gap, -width);
    } else {
        x = add(qint64(dock.x()) + dock.width(), gap);
        const qint64 available = std::max<qint64>(0, qint64(a.x()) + a.width() - margin - x);
        width = static_cast<int>(std::min<qint64>(available, wanted));
    }
    const int y = add(a.y(), margin);
    const int height = std::max(0, a.height() - 2 * margin);
    return QRect(x, y, width, height);
}

} // namespace kelu::shell
