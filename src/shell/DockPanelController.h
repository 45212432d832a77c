#pragma once

#include "core/Clock.h"
#include "platform/Platform.h"
#include "services/ShellRecords.h"
#include "shell/Placement.h"
#include "shell/ProcessState.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>

namespace kelu::shell
{

using services::PanelIntent;
using services::PanelShow;
using services::PanelSource;
using services::PanelStatus;

// Places the dock at its screen edge and shows and hides the panel beside it, keeping the
// dock and panel state. Its signals come at once, inside the change; the pages hear of them
// later, through the dock and panel service.
class DockPanelController : public QObject
{
    Q_OBJECT
public:
    // A show without the time of its request takes the time from `clock`.
    DockPanelController(platform::Platform& platform, DockState& dock, PanelState& panel, const core::Clock& clock,
                        QObject* parent = nullptr);

    void setWindows(QWindow* dock, QWindow* panel);
    QWindow* dockWindow() const { return m_dockWindow; }

    // The monitor of the dock window, else the primary monitor.
    std::optional<platform::Monitor> dockMonitor() const;

    // Changes the stored dock settings and writes dock.json. A failed write is only
    // logged: the change stays in memory and reaches the file with the next one.
    void changeDockStore(const std::function<void(DockStore&)>& change);

    // Places the dock on its current monitor (else the primary one); does nothing without
    // a monitor. Answers an error text when the dock window is missing.
    std::optional<QString> placeDock();
    std::optional<QString> placeDockOn(const platform::Monitor& monitor, bool panelVisible);

    std::optional<QString> showPanel(const QString& view, qint64 requestedAt, PanelIntent intent,
                                     PanelSource source);
    // Shows the view last shown (home when there was none), without intent; requested now
    // unless `requestedAt` says when.
    std::optional<QString> showPanelWithLastView(PanelSource source,
                                                 std::optional<qint64> requestedAt = std::nullopt);
    void hidePanel();
    // Stores the flag and places the panel with it (visible or not).
    PanelStatus setFocusMode(bool enabled);

    DockMode currentDockMode() const;
    PanelStatus panelStatus() const;

signals:
    void dockModeChanged(const kelu::services::DockMode& mode);
    void panelShown(const kelu::services::PanelShow& show);
    void panelStatusChanged(const kelu::services::PanelStatus& status);

private:
    void placePanel(const platform::Monitor& monitor);

    platform::Platform& m_platform;
    DockState& m_dock;
    PanelState& m_panel;
    const core::Clock& m_clock;
    QPointer<QWindow> m_dockWindow;
    QPointer<QWindow> m_panelWindow;
};

} // namespace kelu::shell
