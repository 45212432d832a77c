#pragma once

#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "shell/ProcessState.h"

#include <QObject>
#include <QRect>
#include <optional>

namespace kelu::shell
{

class DockPanelController;

// The shell's own windows (desktop, taskbars, task switcher and the like): having one of
// them in front says nothing about the monitor the user works on.
bool isShellWindowClass(const QString& className);
// Whether the foreground window tells where the user works: not ours, not the shell's.
bool countsAsUserWindow(const platform::ForegroundWindow& window, qint64 ownProcessId);

// Moves the dock to the monitor the user works on: when the foreground window has stayed
// on another monitor for a while, the dock follows it there. Rounds run on timers of the
// thread it lives on; a drag in progress holds the dock where it is.
class MonitorFollower final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kRoundMs = 100;
    // How long the foreground window must stay on another monitor before the dock moves.
    static constexpr qint64 kSettleMs = 400;

    MonitorFollower(platform::Platform& platform, DockPanelController& controller, DockState& dock,
                    PanelState& panel, const core::Clock& clock, core::Scheduler& scheduler,
                    QObject* parent = nullptr);

    // Notes the dock's monitor and begins the rounds.
    void start();

private:
    void round();
    void scheduleRound();
    QRect dockMonitorRect() const;

    platform::Platform& m_platform;
    DockPanelController& m_controller;
    DockState& m_dock;
    PanelState& m_panel;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    core::TimerHandle m_round;

    QRect m_dockMonitor; // empty when the dock has none
    std::optional<QRect> m_candidate;
    qint64 m_candidateSince = 0;
};

} // namespace kelu::shell
