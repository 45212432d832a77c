#pragma once

#include "platform/Platform.h"
#include "shell/ProcessState.h"

#include <QString>
#include <functional>
#include <optional>

namespace kelu::shell
{

class DockPanelController;

// The top edge a dock of height `height` may take on monitor `m`: within its work area.
int clampedDockTop(const platform::Monitor& m, double top, int height);
// Where the dock's top goes when the page's pointer has moved `delta` page pixels since the
// drag began at `startY` (physical pixels).
int draggedDockTop(const platform::Monitor& m, int startY, double delta, int height);
// The position to keep for a dock whose top is at `top`: 0 at the top of the work area,
// 1 at the bottom, 0.5 when the dock does not fit.
double dockFraction(const platform::Monitor& m, int top, int height);

// Moves the dock along its screen edge while the page drags its grip, and keeps the
// position it ends at for the monitor it is on. Main thread only.
class DockDrag
{
public:
    DockDrag(platform::Platform& platform, DockPanelController& controller, DockState& dock);

    std::optional<QString> start();
    // Fails with "kein Drag aktiv" and moves nothing when no drag is running.
    std::optional<QString> moveBy(double delta);
    std::optional<QString> end();

private:
    // Runs `step` with the dock window, its monitor and its geometry (physical pixels).
    std::optional<QString>
    onDockAndMonitor(const std::function<void(QWindow&, const platform::Monitor&, const QRect&)>& step);

    platform::Platform& m_platform;
    DockPanelController& m_controller;
    DockState& m_dock;
};

} // namespace kelu::shell
