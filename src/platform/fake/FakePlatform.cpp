/*
 * Answers platform calls from member state that the test sets, and records the requests made.
 * Window rectangles live in a map keyed by window address; monitorOf reads them through
 * windowGeometry and passes them to the shared overlap helper. The monitor list also completes a
 * scripted foreground window that names no monitor.
 */
#include "platform/fake/FakePlatform.h"

#include <QVariant>
#include <QWindow>

namespace kelu::platform
{

FakePlatform::FakePlatform()
    : m_roaming(QStringLiteral("/fake/roaming")), m_local(QStringLiteral("/fake/local")),
      m_downloads(QStringLiteral("/fake/Downloads"))
{
    // A 1920x1080 monitor at scale 1 whose work area is 40 pixels shorter (1040); the default
    // index 0 makes it primary.
    setMonitors({Monitor{QStringLiteral("fake-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0}});
}

void FakePlatform::setDownloadsDir(const QString& dir)
{
    m_downloads = dir;
    m_downloadsError.clear();
}

void FakePlatform::setDownloadsError(const QString& message)
{
    m_downloadsError = message;
}

void FakePlatform::setMonitors(QList<Monitor> monitors, int primaryIndex)
{
    m_monitors = std::move(monitors);
    // An index outside the list becomes -1, so primaryMonitor can use at() on whatever else is
    // stored. With an empty list even the default 0 ends as -1.
    m_primary = primaryIndex >= 0 && primaryIndex < m_monitors.size() ? primaryIndex : -1;
}

PathResult FakePlatform::downloadsDir() const
{
    if (!m_downloadsError.isEmpty())
        return {{}, m_downloadsError};
    return {m_downloads, {}};
}

QCoro::Task<bool> FakePlatform::revealInFileManager(QString filePath)
{
    // QCoro tasks start eagerly, so the path is recorded during the call even when the caller
    // drops the task.
    m_revealed.append(filePath);
    co_return m_revealResult;
}

BoolResult FakePlatform::autostartEnabled()
{
    if (!m_autostartFailure.isEmpty())
        return {false, m_autostartFailure};
    return {m_autostart, {}};
}

BoolResult FakePlatform::setAutostartEnabled(bool enabled)
{
    // Recorded before the failure check, so requests that fail are listed as well.
    m_autostartRequests.append(enabled);
    if (!m_autostartFailure.isEmpty())
        return {false, m_autostartFailure};
    m_autostart = enabled;
    return {m_autostart, {}};
}

std::optional<Monitor> FakePlatform::primaryMonitor() const
{
    if (m_primary < 0)
        return std::nullopt;
    return m_monitors.at(m_primary);
}

std::optional<Monitor> FakePlatform::monitorOf(const QWindow& window) const
{
    return monitorWithLargestOverlap(m_monitors, windowGeometry(window));
}

std::optional<ForegroundWindow> FakePlatform::foregroundWindow() const
{
    // Works on a copy: the scripted window stays without a monitor, and the nearest one is worked
    // out again from the current list on the next call.
    std::optional<ForegroundWindow> out = m_foreground;
    if (out && !out->monitor)
        out->monitor = nearestMonitor(m_monitors, out->rect);
    return out;
}

std::optional<QRect> FakePlatform::geometrySetFor(const QWindow& window) const
{
    const auto it = m_geometry.constFind(&window);
    if (it == m_geometry.constEnd())
        return std::nullopt;
    return *it;
}

QRect FakePlatform::windowGeometry(const QWindow& window) const
{
    // A window never placed through setWindowGeometry reports Qt's own rectangle.
    return m_geometry.value(&window, window.geometry());
}

void FakePlatform::setWindowGeometry(QWindow& window, const QRect& physical)
{
    // Connected with the first record only, since connecting on every call would pile up watches.
    // The handler removes the record, so a later window at this address is connected anew.
    if (!m_geometry.contains(&window)) {
        // A window destroyed and another created at the same address must not inherit
        // the old record.
        QObject::connect(&window, &QObject::destroyed, &m_connections,
                         [this, w = &window] { m_geometry.remove(w); });
    }
    m_geometry.insert(&window, physical);
    m_geometryCalls.append({&window, physical});
    window.setGeometry(physical);
}

void FakePlatform::showWithoutActivating(QWindow& window)
{
    m_shown.append(&window);
    // Set just around show(), so that later ordinary shows are not affected.
    window.setProperty("_q_showWithoutActivating", true);
    window.show();
    window.setProperty("_q_showWithoutActivating", QVariant());
}

int FakePlatform::showCount(const QWindow& window) const
{
    int n = 0;
    // The list holds QPointers, which turn null when their window dies, so a new window at the
    // same address does not inherit old shows.
    for (const auto& w : m_shown)
        n += w == &window;
    return n;
}

} // namespace kelu::platform
