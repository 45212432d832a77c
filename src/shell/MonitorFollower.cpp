/*
 * Polls the foreground window and moves the dock once that window has stayed on another monitor
 * long enough. Each round compares the window's monitor with the remembered dock monitor, and a
 * differing one becomes a candidate with a start time. Monitors are told apart by their bounds
 * throughout.
 */
#include "shell/MonitorFollower.h"

#include "shell/DockPanelController.h"
#include "shell/Logging.h"

#include <QCoreApplication>
#include <QStringList>

namespace kelu::shell
{

bool isShellWindowClass(const QString& className)
{
    static const QStringList classes{
        QStringLiteral("Progman"),
        QStringLiteral("WorkerW"),
        QStringLiteral("Shell_TrayWnd"),
        QStringLiteral("Shell_SecondaryTrayWnd"),
        QStringLiteral("MultitaskingViewFrame"),
        QStringLiteral("XamlExplorerHostIslandWindow"),
        QStringLiteral("ForegroundStaging"),
        QStringLiteral("TaskSwitcherWnd"),
    };
    return classes.contains(className);
}

bool countsAsUserWindow(const platform::ForegroundWindow& window, qint64 ownProcessId)
{
    return window.processId != ownProcessId && !isShellWindowClass(window.className);
}

MonitorFollower::MonitorFollower(platform::Platform& platform, DockPanelController& controller,
                                 DockState& dock, PanelState& panel, const core::Clock& clock,
                                 core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_platform(platform), m_controller(controller), m_dock(dock), m_panel(panel),
      m_clock(clock), m_scheduler(scheduler)
{
}

void MonitorFollower::start()
{
    m_dockMonitor = dockMonitorRect();
    scheduleRound();
}

void MonitorFollower::scheduleRound()
{
    // The next round is scheduled only after the current one has finished, so rounds do not
    // overlap.
    m_round = m_scheduler.after(kRoundMs, [this] {
        round();
        scheduleRound();
    });
}

QRect MonitorFollower::dockMonitorRect() const
{
    const auto monitor = m_controller.dockMonitor();
    return monitor ? monitor->bounds : QRect();
}

void MonitorFollower::round()
{
    if (m_dock.dragging) {
        // The page moves the dock now; afterwards the dock is wherever the drag left it.
        m_dockMonitor = dockMonitorRect();
        return;
    }

    const auto window = m_platform.foregroundWindow();
    // The candidate and its start time are left alone here, so a task switcher passing through the
    // foreground does not restart the wait.
    if (!window || !countsAsUserWindow(*window, QCoreApplication::applicationPid()) || !window->monitor)
        return;
    const QRect rect = window->monitor->bounds;

    if (rect == m_dockMonitor) {
        m_candidate.reset();
        return;
    }
    const qint64 now = m_clock.nowMs();
    // An empty candidate also differs from any rectangle, so the first sighting lands here. If
    // that is at 1000 ms, rounds at 1100 to 1300 keep waiting and one at 1400 moves the dock.
    // Switching to yet another monitor starts the wait again.
    if (rect != m_candidate) {
        m_candidate = rect;
        m_candidateSince = now;
        return;
    }
    if (now - m_candidateSince < kSettleMs)
        return;

    const bool panelVisible = m_panel.visible;
    const QList<platform::Monitor> monitors = m_platform.monitors();
    // The monitors are listed afresh, and the one seen in front may no longer be among them; then
    // nothing is moved.
    const auto target = std::find_if(monitors.begin(), monitors.end(),
                                     [&rect](const platform::Monitor& m) { return m.bounds == rect; });
    if (target != monitors.end()) {
        qCDebug(lcShell) << "dock follows the user to" << target->name;
        // A placement that fails is left for the next change to put right.
        m_controller.placeDockOn(*target, panelVisible);
    }
    // Noted even when no monitor matched or the placement failed; otherwise the same move would be
    // tried again after every settle time.
    m_dockMonitor = rect;
    m_candidate.reset();
}

} // namespace kelu::shell
