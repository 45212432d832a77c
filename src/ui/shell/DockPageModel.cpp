/*
 * Drives the dock strip over an asynchronous Bridge. Calls that answer with a mode or status are
 * awaited in the coroutines toggle and changeMode, whose results go through the same applyMode and
 * applyStatus as the subscribed events, so an answer and an event with equal content notify QML
 * once. Nobody waits for these coroutines: a QCoro task starts at once and runs on after its Task
 * object is dropped. Drag calls are sent without looking at an answer.
 */
#include "ui/shell/DockPageModel.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDockPage, "kelu.ui.dock", QtInfoMsg)

namespace kelu::ui
{

using namespace Qt::StringLiterals;

DockPageModel::DockPageModel(bridge::Bridge& bridge, core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_scheduler(scheduler)
{
}

QStringList DockPageModel::views()
{
    // The order is that of the buttons. The agent is among them, but isAvailable turns it down.
    return {u"home"_s, u"projects"_s, u"tasks"_s, u"calendar"_s, u"agent"_s, u"game"_s};
}

bool DockPageModel::isAvailable(const QString& view)
{
    return view != u"agent" && views().contains(view);
}

void DockPageModel::start()
{
    // The subscriptions are kept in the model and set up before the mode is requested, so changes
    // that come while the answer is pending are received too.
    m_subscriptions.push_back(
        m_bridge.onDockMode(this, [this](const bridge::DockMode& mode) { applyMode(mode); }));
    m_subscriptions.push_back(
        m_bridge.onStatus(this, [this](const bridge::PanelStatus& status) { applyStatus(status); }));
    m_subscriptions.push_back(
        m_bridge.onGameHint(this, [this](const bridge::GameHint& hint) { applyGameHint(hint); }));
    changeMode(m_bridge.getDockMode());
}

void DockPageModel::applyMode(const bridge::DockMode& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Without auto-hide the strip must not fold up any more, so a running leave delay is dropped;
    // likewise the hover delay once there is no tab to open.
    if (!m_mode.autoHide)
        m_leaveTimer.reset();
    if (!m_mode.tab)
        m_tabTimer.reset();
    emit modeChanged();
}

void DockPageModel::applyStatus(const bridge::PanelStatus& status)
{
    // The view name counts only while the panel is visible; otherwise the strip marks no button.
    const QString view = status.visible ? status.view.value_or(QString()) : QString();
    if (view == m_currentView)
        return;
    m_currentView = view;
    emit currentViewChanged();
}

void DockPageModel::applyGameHint(const bridge::GameHint& hint)
{
    // Both conditions are needed: unlocked with 0 rounds left reads as not available.
    const bool unlocked = hint.unlocked && hint.roundsLeft > 0;
    if (unlocked == m_gameUnlocked)
        return;
    m_gameUnlocked = unlocked;
    emit gameUnlockedChanged();
    // Only becoming available draws the eye; losing it does not.
    if (unlocked)
        emit wiggle();
}

// ---------------------------------------------------------------------------------------
// Buttons and hovering

void DockPageModel::activateView(const QString& view)
{
    if (isAvailable(view))
        toggle(view);
}

// Takes the name by value, because the coroutine can outlast the string its caller passed by
// reference.
QCoro::Task<> DockPageModel::toggle(QString view)
{
    // The model may be destroyed while the call is pending. The guard is then null, and the answer
    // is dropped without touching any member.
    QPointer<DockPageModel> self(this);
    QCoro::Task<bridge::BridgeResult<bridge::PanelStatus>> call = m_bridge.togglePanel(view);
    const bridge::BridgeResult<bridge::PanelStatus> status = co_await std::move(call);
    if (self && status.ok())
        applyStatus(status.value());
}

// Owns the call it is given, so the pending request lives in the coroutine until it is answered. A
// failed call leaves the shown mode as it was.
QCoro::Task<> DockPageModel::changeMode(QCoro::Task<bridge::BridgeResult<bridge::DockMode>> call)
{
    QPointer<DockPageModel> self(this);
    const bridge::BridgeResult<bridge::DockMode> mode = co_await std::move(call);
    if (self && mode.ok())
        applyMode(mode.value());
}

void DockPageModel::activateTab()
{
    // Ends a hover delay still running when the tab is clicked, which would otherwise activate it
    // again.
    m_tabTimer.reset();
    if (m_mode.collapsed)
        changeMode(m_bridge.setDockCollapsed(false));
    else
        changeMode(m_bridge.dockPeek(true));
}

void DockPageModel::collapse()
{
    changeMode(m_bridge.setDockCollapsed(true));
}

void DockPageModel::tabHovered(bool inside)
{
    // The delay runs only while the pointer is inside and an auto-hiding dock shows its tab; any
    // other case cancels it.
    if (!inside || !m_mode.autoHide || !m_mode.tab) {
        m_tabTimer.reset();
        return;
    }
    m_tabTimer = m_scheduler.after(kTabHoverMs, [this] { activateTab(); });
}

void DockPageModel::stripHovered(bool inside)
{
    // Entering the strip cancels the pending fold-up, so leaving for 300 ms and returning keeps it
    // open; the next leave starts a full 500 ms again.
    if (inside || !m_mode.autoHide || m_mode.tab) {
        m_leaveTimer.reset();
        return;
    }
    m_leaveTimer = m_scheduler.after(kLeaveMs, [this] { changeMode(m_bridge.dockPeek(false)); });
}

// ---------------------------------------------------------------------------------------
// Dragging

void DockPageModel::gripPressed(double screenY)
{
    m_dragStartY = screenY;
    m_dragDelta = 0;
    // With nothing sent yet in this drag, the next frame passes on its delta whatever the previous
    // drag ended with.
    m_sentDelta.reset();
    m_bridge.dragStart();
}

void DockPageModel::gripMoved(double screenY)
{
    if (!m_dragStartY)
        return;
    // The distance is always taken from the pressed position, so each value replaces the one
    // before it and moves between two frames can be skipped.
    m_dragDelta = screenY - *m_dragStartY;
    // Pointer events come far more often than frames; the process gets the latest position
    // once per drawn frame.
    if (!m_frameRequested) {
        // Stays set until frameDrawn or gripReleased clears it, so many moves ask for one frame.
        m_frameRequested = true;
        emit frameWanted();
    }
}

void DockPageModel::frameDrawn()
{
    if (!m_firstFrameLogged) {
        // The start-up time as a person sees it: until the strip is on the screen.
        m_firstFrameLogged = true;
        qCInfo(lcDockPage).noquote() << "Dock: erstes Bild um" << QDateTime::currentMSecsSinceEpoch();
    }
    m_frameRequested = false;
    // Frames are also drawn without a drag or without movement; neither sends anything.
    if (!m_dragStartY || m_sentDelta == m_dragDelta)
        return;
    m_sentDelta = m_dragDelta;
    m_bridge.dragTo(m_dragDelta);
}

void DockPageModel::gripReleased(double screenY)
{
    if (!m_dragStartY)
        return;
    // Computed from the release position itself, since the latest move may not have had its frame
    // yet. It has to go out before dragEnd to count as part of the drag.
    const double delta = screenY - *m_dragStartY;
    m_dragStartY.reset();
    m_frameRequested = false;
    m_bridge.dragTo(delta);
    m_bridge.dragEnd();
}

void DockPageModel::gripKey(bool up, bool large)
{
    const int step = large ? kKeyStepLarge : kKeyStep;
    // A key press is a complete drag of its own: Down with the small step sends 24, Up sends -24.
    m_bridge.dragStart();
    m_bridge.dragTo(up ? -step : step);
    m_bridge.dragEnd();
}

} // namespace kelu::ui
