#pragma once

#include "platform/Platform.h"
#include "shell/Placement.h"
#include "shell/ProcessState.h"

#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>

namespace kelu::store
{
class EventBus;
}

namespace kelu::shell
{

enum class PanelIntent { None, Capture, Command };
enum class PanelSource { Click, Hotkey, Tray, Other };

QString toString(PanelSource source);

// Places the dock at its screen edge and shows and hides the panel beside it, keeping the
// dock and panel state and telling the pages (dock:mode, panel:show, panel:status).
// Main thread only.
class DockPanelController
{
public:
    DockPanelController(platform::Platform& platform, store::EventBus& bus, DockState& dock,
                        PanelState& panel);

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
    // Stores the flag and places the panel with it (visible or not), then tells the pages.
    QJsonObject setFocusMode(bool enabled);

    DockMode currentDockMode() const;
    QJsonObject panelStatus() const;

private:
    void placePanel(const platform::Monitor& monitor);
    void sendPanelStatus();

    platform::Platform& m_platform;
    store::EventBus& m_bus;
    DockState& m_dock;
    PanelState& m_panel;
    QPointer<QWindow> m_dockWindow;
    QPointer<QWindow> m_panelWindow;
};

QJsonObject toJson(const DockMode& mode);

} // namespace kelu::shell
