#pragma once

#include "services/DockPanel.h"
#include "shell/ProcessState.h"

#include <QStringList>

namespace kelu::core
{
class Clock;
}

namespace kelu::shell
{

class DockDrag;
class DockPanelController;

// The views a dock button or in-panel navigation can open.
const QStringList& panelViews();

// The pages' way to the dock and the panel: checks what they ask, has the controller and
// the drag do it, and passes the controller's changes on to them as events.
class DockPanelService final : public services::DockPanel
{
    Q_OBJECT
public:
    DockPanelService(DockPanelController& controller, DockDrag& drag, DockState& dock, PanelState& panel,
                     const core::Clock& clock, QObject* parent = nullptr);

    services::Result<services::DockMode> dockModeGet() override;
    services::Result<services::DockMode> dockSetCollapsed(bool collapsed) override;
    services::Result<services::DockMode> dockSetAutoHide(bool enabled) override;
    services::Result<services::DockMode> dockSetSide(services::DockSide side) override;
    services::Result<services::DockMode> dockPeek(bool peek) override;
    services::Result<> dockDragStart() override;
    services::Result<> dockDragTo(double delta) override;
    services::Result<> dockDragEnd() override;
    services::Result<services::PanelStatus> panelToggle(const std::optional<QString>& view,
                                                        double requestedAt) override;
    services::Result<> panelHide() override;
    services::Result<services::PanelStatus> panelSetFocusMode(bool enabled) override;

    // The tray's settings entry: the panel opens its settings.
    void requestSettings();

private:
    // Each dock change is stored and written first; a placement that fails afterwards does
    // not undo it, and the call still answers the dock mode.
    services::DockMode placedMode();

    DockPanelController& m_controller;
    DockDrag& m_drag;
    DockState& m_dock;
    PanelState& m_panel;
    const core::Clock& m_clock;
};

} // namespace kelu::shell
