#pragma once

#include "services/Result.h"
#include "services/ShellRecords.h"

#include <QObject>
#include <optional>

namespace kelu::services
{

// The dock strip and the panel beside it, as the pages drive them: the dock's mode, side,
// collapsing, auto-hide, peeking and dragging, and showing, hiding and widening the panel.
// The process tells the pages what changed through the signals, each delivered later than
// the change, in the order the changes happened.
class DockPanel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Result<DockMode> dockModeGet() = 0;
    virtual Result<DockMode> dockSetCollapsed(bool collapsed) = 0;
    virtual Result<DockMode> dockSetAutoHide(bool enabled) = 0;
    virtual Result<DockMode> dockSetSide(DockSide side) = 0;
    // While the pointer is over the tab, the tab shows the whole dock.
    virtual Result<DockMode> dockPeek(bool peek) = 0;

    // Moving the dock along its edge: `delta` is the vertical pointer movement in screen
    // pixels since the drag started.
    virtual Result<> dockDragStart() = 0;
    virtual Result<> dockDragTo(double delta) = 0;
    virtual Result<> dockDragEnd() = 0;

    // A dock button: shows `view`, or hides the panel when it shows that view already — or
    // was hidden by this same click leaving the panel. A view that is none of home,
    // projects, tasks, calendar and game (none included) fails with "unbekannte Ansicht".
    // `requestedAt`: the page's clock when the user clicked (ms since 1970).
    virtual Result<PanelStatus> panelToggle(const std::optional<QString>& view, double requestedAt) = 0;
    virtual Result<> panelHide() = 0;
    virtual Result<PanelStatus> panelSetFocusMode(bool enabled) = 0;

signals:
    // panel:show — the panel was shown.
    void panelShown(const kelu::services::PanelShow& show);
    // panel:status — the panel's visibility, view or focus mode changed.
    void panelStatusChanged(const kelu::services::PanelStatus& status);
    // dock:mode — the dock mode changed (sent with every placement of the dock).
    void dockModeChanged(const kelu::services::DockMode& mode);
    // panel:settings — the settings were asked for from outside the panel.
    void settingsRequested();
};

} // namespace kelu::services
