#include "shell/DockPanelService.h"

#include "core/Clock.h"
#include "services/Events.h"
#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"

#include <cmath>

namespace kelu::shell
{

using services::DockMode;
using services::PanelStatus;
using services::Result;

namespace
{

// A click on a view's button within this long after the panel was hidden by losing focus
// belongs to that same gesture: it keeps the panel closed.
constexpr qint64 kJustHiddenMs = 300;

// The page's clock reading as whole milliseconds; what a page cannot mean (not finite,
// beyond the 64-bit range) becomes 0.
qint64 toMillis(double ms)
{
    if (!std::isfinite(ms) || std::abs(ms) >= 9.2e18)
        return 0;
    return std::llround(ms);
}

} // namespace

const QStringList& panelViews()
{
    static const QStringList views{QStringLiteral("home"), QStringLiteral("projects"),
                                   QStringLiteral("tasks"), QStringLiteral("calendar"),
                                   QStringLiteral("game")};
    return views;
}

DockPanelService::DockPanelService(DockPanelController& controller, DockDrag& drag, DockState& dock,
                                   PanelState& panel, const core::Clock& clock, QObject* parent)
    : services::DockPanel(parent), m_controller(controller), m_drag(drag), m_dock(dock), m_panel(panel),
      m_clock(clock)
{
    connect(&m_controller, &DockPanelController::dockModeChanged, this, [this](const DockMode& mode) {
        services::sendEvent(this, "dock:mode", [this, mode] { emit dockModeChanged(mode); });
    });
    connect(&m_controller, &DockPanelController::panelShown, this, [this](const services::PanelShow& show) {
        services::sendEvent(this, "panel:show", [this, show] { emit panelShown(show); });
    });
    connect(&m_controller, &DockPanelController::panelStatusChanged, this, [this](const PanelStatus& status) {
        services::sendEvent(this, "panel:status", [this, status] { emit panelStatusChanged(status); });
    });
}

void DockPanelService::requestSettings()
{
    services::sendEvent(this, "panel:settings", [this] { emit settingsRequested(); });
}

DockMode DockPanelService::placedMode()
{
    m_controller.placeDock();
    return m_controller.currentDockMode();
}

Result<DockMode> DockPanelService::dockModeGet()
{
    return m_controller.currentDockMode();
}

Result<DockMode> DockPanelService::dockSetSide(services::DockSide side)
{
    // The panel would otherwise sit on the wrong side of the dock.
    if (m_panel.visible)
        m_controller.hidePanel();
    m_controller.changeDockStore([&](DockStore& store) { store.side = side; });
    return placedMode();
}

Result<DockMode> DockPanelService::dockSetCollapsed(bool collapsed)
{
    m_dock.peek = false;
    m_controller.changeDockStore([&](DockStore& store) { store.collapsed = collapsed; });
    return placedMode();
}

Result<DockMode> DockPanelService::dockSetAutoHide(bool enabled)
{
    m_controller.changeDockStore([&](DockStore& store) {
        store.autoHide = enabled;
        // Auto-hide already brings the tab; a collapsed flag left behind would keep the
        // dock a tab when the pointer comes to peek.
        if (enabled)
            store.collapsed = false;
    });
    return placedMode();
}

Result<DockMode> DockPanelService::dockPeek(bool peek)
{
    m_dock.peek = peek;
    return placedMode();
}

Result<> DockPanelService::dockDragStart()
{
    return services::doneOr(m_drag.start());
}

Result<> DockPanelService::dockDragTo(double delta)
{
    return services::doneOr(m_drag.moveBy(delta));
}

Result<> DockPanelService::dockDragEnd()
{
    return services::doneOr(m_drag.end());
}

Result<PanelStatus> DockPanelService::panelToggle(const std::optional<QString>& requested, double requestedAt)
{
    const QString view = requested.value_or(QString());
    if (!panelViews().contains(view))
        return Result<PanelStatus>::failure(QStringLiteral("unbekannte Ansicht: ") + view);

    // Taken out whatever happens: only the click right after the automatic hide belongs to
    // it.
    const std::optional<QDateTime> lastHidden = std::exchange(m_panel.lastHidden, std::nullopt);
    const bool justHidden = lastHidden && lastHidden->msecsTo(m_clock.now()) < kJustHiddenMs;
    if (m_panel.view == view && (m_panel.visible || justHidden)) {
        m_controller.hidePanel();
    } else if (const auto error = m_controller.showPanel(view, toMillis(requestedAt), services::PanelIntent::None,
                                                         services::PanelSource::Click)) {
        return Result<PanelStatus>::failure(*error);
    }
    return m_controller.panelStatus();
}

Result<> DockPanelService::panelHide()
{
    m_controller.hidePanel();
    return services::Done{};
}

Result<PanelStatus> DockPanelService::panelSetFocusMode(bool enabled)
{
    return m_controller.setFocusMode(enabled);
}

} // namespace kelu::shell
