#include "shell/DockPanelController.h"

#include "shell/Logging.h"
#include "shell/ShellWindows.h"
#include "store/EventBus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutexLocker>

namespace kelu::shell
{

QString toString(PanelSource source)
{
    switch (source) {
    case PanelSource::Click:
        return QStringLiteral("click");
    case PanelSource::Hotkey:
        return QStringLiteral("hotkey");
    case PanelSource::Tray:
        return QStringLiteral("tray");
    case PanelSource::Other:
        break;
    }
    return QStringLiteral("other");
}

namespace
{
QJsonValue toJson(PanelIntent intent)
{
    switch (intent) {
    case PanelIntent::Capture:
        return QStringLiteral("capture");
    case PanelIntent::Command:
        return QStringLiteral("command");
    case PanelIntent::None:
        break;
    }
    return QJsonValue::Null;
}
} // namespace

QJsonObject toJson(const DockMode& mode)
{
    return {{QStringLiteral("collapsed"), mode.collapsed},
            {QStringLiteral("autoHide"), mode.autoHide},
            {QStringLiteral("side"), toString(mode.side)},
            {QStringLiteral("tab"), mode.tab}};
}

DockPanelController::DockPanelController(platform::Platform& platform, store::EventBus& bus, DockState& dock,
                                         PanelState& panel)
    : m_platform(platform), m_bus(bus), m_dock(dock), m_panel(panel)
{
}

void DockPanelController::setWindows(QWindow* dock, QWindow* panel)
{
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
    DockStore store;
    QString path;
    {
        QMutexLocker lock(&m_dock.storeLock);
        change(m_dock.store);
        store = m_dock.store;
        path = m_dock.path;
    }
    if (const auto error = saveDockStore(path, store))
        qCWarning(lcShell) << "dock.json not written:" << *error;
}

DockMode DockPanelController::currentDockMode() const
{
    bool visible = false;
    {
        QMutexLocker lock(&m_panel.lock);
        visible = m_panel.visible;
    }
    bool peek = false;
    {
        QMutexLocker lock(&m_dock.peekLock);
        peek = m_dock.peek;
    }
    QMutexLocker lock(&m_dock.storeLock);
    return dockMode(m_dock.store, peek, visible);
}

std::optional<QString> DockPanelController::placeDock()
{
    if (!m_dockWindow)
        return QStringLiteral("Dock-Fenster fehlt");
    const auto monitor = dockMonitor();
    if (!monitor)
        return std::nullopt;
    bool visible = false;
    {
        QMutexLocker lock(&m_panel.lock);
        visible = m_panel.visible;
    }
    return placeDockOn(*monitor, visible);
}

std::optional<QString> DockPanelController::placeDockOn(const platform::Monitor& monitor, bool panelVisible)
{
    if (!m_dockWindow)
        return QStringLiteral("Dock-Fenster fehlt");
    bool peek = false;
    {
        QMutexLocker lock(&m_dock.peekLock);
        peek = m_dock.peek;
    }
    DockStore store;
    {
        QMutexLocker lock(&m_dock.storeLock);
        store = m_dock.store;
    }
    const DockMode mode = dockMode(store, peek, panelVisible);
    m_bus.send(QStringLiteral("dock:mode"), toJson(mode));

    const QRect target = dockGeometry(monitor, store, mode);
    const QRect current = m_platform.windowGeometry(*m_dockWindow);
    setFixedGeometry(m_platform, *m_dockWindow, QRect(target.topLeft(), current.size()));
    if (current.size() != target.size())
        setFixedGeometry(m_platform, *m_dockWindow, target);
    return std::nullopt;
}

void DockPanelController::placePanel(const platform::Monitor& monitor)
{
    bool focusMode = false;
    {
        QMutexLocker lock(&m_panel.lock);
        focusMode = m_panel.focusMode;
    }
    DockSide side = DockSide::Right;
    {
        QMutexLocker lock(&m_dock.storeLock);
        side = m_dock.store.side;
    }
    const QRect dockRect = m_platform.windowGeometry(*m_dockWindow);
    setFixedGeometry(m_platform, *m_panelWindow, panelGeometry(monitor, dockRect, side, focusMode));
}

std::optional<QString> DockPanelController::showPanel(const QString& view, qint64 requestedAt,
                                                      PanelIntent intent, PanelSource source)
{
    if (!m_panelWindow)
        return QStringLiteral("Panel-Fenster fehlt");
    bool visible = false;
    {
        QMutexLocker lock(&m_panel.lock);
        visible = m_panel.visible;
    }
    if (!visible && m_dockWindow) {
        if (const auto monitor = dockMonitor()) {
            placeDockOn(*monitor, true); // a tab becomes the full dock before the panel sits beside it
            placePanel(*monitor);
        }
    }
    m_bus.send(QStringLiteral("panel:show"), QJsonObject{{QStringLiteral("view"), view},
                                                         {QStringLiteral("requestedAt"), double(requestedAt)},
                                                         {QStringLiteral("intent"), toJson(intent)},
                                                         {QStringLiteral("source"), toString(source)}});
    m_panelWindow->show();
    m_panelWindow->raise();
    m_panelWindow->requestActivate();
    {
        QMutexLocker lock(&m_panel.lock);
        m_panel.visible = true;
        m_panel.view = view;
        ++m_panel.shows;
    }
    sendPanelStatus();
    placeDock();
    return std::nullopt;
}

std::optional<QString> DockPanelController::showPanelWithLastView(PanelSource source,
                                                                  std::optional<qint64> requestedAt)
{
    QString view = QStringLiteral("home");
    {
        QMutexLocker lock(&m_panel.lock);
        if (m_panel.view)
            view = *m_panel.view;
    }
    return showPanel(view, requestedAt.value_or(QDateTime::currentMSecsSinceEpoch()), PanelIntent::None,
                     source);
}

void DockPanelController::hidePanel()
{
    if (m_panelWindow)
        m_panelWindow->hide();
    {
        QMutexLocker lock(&m_panel.lock);
        m_panel.visible = false;
        m_panel.focusMode = false;
    }
    sendPanelStatus();
    placeDock();
}

QJsonObject DockPanelController::setFocusMode(bool enabled)
{
    {
        QMutexLocker lock(&m_panel.lock);
        m_panel.focusMode = enabled;
    }
    if (m_panelWindow && m_dockWindow)
        if (const auto monitor = dockMonitor())
            placePanel(*monitor);
    sendPanelStatus();
    return panelStatus();
}

QJsonObject DockPanelController::panelStatus() const
{
    QMutexLocker lock(&m_panel.lock);
    return {{QStringLiteral("visible"), m_panel.visible},
            {QStringLiteral("view"), m_panel.view ? QJsonValue(*m_panel.view) : QJsonValue()},
            {QStringLiteral("focusMode"), m_panel.focusMode}};
}

void DockPanelController::sendPanelStatus()
{
    m_bus.send(QStringLiteral("panel:status"), panelStatus());
}

} // namespace kelu::shell
