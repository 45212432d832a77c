/*
 * Keeps the dock and panel windows in step with the shared DockState and PanelState. Showing or
 * hiding the panel changes that state, emits the new status and places the dock again, because the
 * dock's mode depends on the panel being visible. Stored settings go through changeDockStore,
 * which does not move anything; the caller follows it with placeDock where the change should be
 * seen.
 */
#include "shell/DockPanelController.h"

#include "shell/Logging.h"
#include "shell/ShellWindows.h"


namespace kelu::shell
{

DockPanelController::DockPanelController(platform::Platform& platform, DockState& dock, PanelState& panel,
                                         const core::Clock& clock, QObject* parent)
    : QObject(parent), m_platform(platform), m_dock(dock), m_panel(panel), m_clock(clock)
{
}

void DockPanelController::setWindows(QWindow* dock, QWindow* panel)
{
    // Both are held as QPointer and turn null when a window is destroyed, hence the checks before
    // each use.
    m_dockWindow = dock;
    m_panelWindow = panel;
}

std::optional<platform::Monitor> DockPanelController::dockMonitor() const
{
    if (m_dockWindow)
        if (auto m = m_platform.monitorOf(*m_dockWindow))
            return m;
    return m_platform.primaryMonitor();
}

void DockPanelController::changeDockStore(const std::function<void(DockStore&)>& change)
{
    change(m_dock.store);
    if (const auto error = saveDockStore(m_dock.path, m_dock.store))
        qCWarning(lcShell) << "dock.json not written:" << *error;
}

DockMode DockPanelController::currentDockMode() const
{
    return dockMode(m_dock.store, m_dock.peek, m_panel.visible);
}

std::optional<QString> DockPanelController::placeDock()
{
    if (!m_dockWindow)
        return QStringLiteral("Dock-Fenster fehlt");
    const auto monitor = dockMonitor();
    // Returning here also means that no dockModeChanged is emitted.
    if (!monitor)
        return std::nullopt;
    return placeDockOn(*monitor, m_panel.visible);
}

// Visibility is a parameter so that showPanel can ask for the dock's place beside an open panel
// while m_panel.visible is still false.
std::optional<QString> DockPanelController::placeDockOn(const platform::Monitor& monitor, bool panelVisible)
{
    if (!m_dockWindow)
        return QStringLiteral("Dock-Fenster fehlt");
    const DockMode mode = dockMode(m_dock.store, m_dock.peek, panelVisible);
    emit dockModeChanged(mode);

    const QRect target = dockGeometry(monitor, m_dock.store, mode);
    const QRect current = m_platform.windowGeometry(*m_dockWindow);
    // The dock first moves to its new corner with the size it has; the second call follows only
    // when the size has to change.
    setFixedGeometry(m_platform, *m_dockWindow, QRect(target.topLeft(), current.size()));
    if (current.size() != target.size())
        setFixedGeometry(m_platform, *m_dockWindow, target);
    return std::nullopt;
}

// Both windows must exist; the callers check that. The dock's actual geometry is read, so the dock
// has to be placed before the panel.
void DockPanelController::placePanel(const platform::Monitor& monitor)
{
    const QRect dockRect = m_platform.windowGeometry(*m_dockWindow);
    setFixedGeometry(m_platform, *m_panelWindow,
                     panelGeometry(monitor, dockRect, m_dock.store.side, m_panel.focusMode));
}

std::optional<QString> DockPanelController::showPanel(const QString& view, qint64 requestedAt,
                                                      PanelIntent intent, PanelSource source)
{
    if (!m_panelWindow)
        return QStringLiteral("Panel-Fenster fehlt");
    // A panel that is already visible keeps its place and only changes its view.
    if (!m_panel.visible && m_dockWindow) {
        if (const auto monitor = dockMonitor()) {
            placeDockOn(*monitor, true); // a tab becomes the full dock before the panel sits beside it
            placePanel(*monitor);
        }
    }
    // Emitted before the window appears and before m_panel changes, so a directly connected slot
    // still reads the old state.
    emit panelShown(PanelShow{view, requestedAt, intent, source});
    m_panelWindow->show();
    m_panelWindow->raise();
    m_panelWindow->requestActivate();
    m_panel.visible = true;
    m_panel.view = view;
    // Counted even when the panel was already visible, which makes a pending BlurCheck from before
    // this show do nothing.
    ++m_panel.shows;
    emit panelStatusChanged(panelStatus());
    // Runs after visible is set, since placeDock reads it from m_panel. Its result is dropped: a
    // missing dock window does not fail the show.
    placeDock();
    return std::nullopt;
}

std::optional<QString> DockPanelController::showPanelWithLastView(PanelSource source,
                                                                  std::optional<qint64> requestedAt)
{
    // hidePanel leaves the view in place, so it is still known here after a hide.
    const QString view = m_panel.view.value_or(QStringLiteral("home"));
    return showPanel(view, requestedAt.value_or(m_clock.nowMs()), PanelIntent::None,
                     source);
}

void DockPanelController::hidePanel()
{
    if (m_panelWindow)
        m_panelWindow->hide();
    m_panel.visible = false;
    // The next show starts without focus mode.
    m_panel.focusMode = false;
    emit panelStatusChanged(panelStatus());
    // With visible now false, the dock takes the mode it has without a panel.
    placeDock();
}

PanelStatus DockPanelController::setFocusMode(bool enabled)
{
    m_panel.focusMode = enabled;
    if (m_panelWindow && m_dockWindow)
        if (const auto monitor = dockMonitor())
            placePanel(*monitor);
    const PanelStatus status = panelStatus();
    emit panelStatusChanged(status);
    return status;
}

PanelStatus DockPanelController::panelStatus() const
{
    return {m_panel.visible, m_panel.view, m_panel.focusMode};
}

} // namespace kelu::shell
