/*
 * Keeps the dock strip's state in step with the DockPanel service. Modes and statuses arrive as
 * signals and as answers to the model's own calls, and both ways end in applyMode or applyStatus,
 * which drop repeats so that QML is notified of real changes. Hovering starts timers that a mode
 * change can cancel. A drag runs from gripPressed through gripMoved and frameDrawn to
 * gripReleased, with m_dragStartY telling whether one is under way.
 */
#include "ui/frame/DockPageModel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDockPage, "kelu.ui.dock", QtInfoMsg)

namespace kelu::ui
{

using namespace Qt::StringLiterals;

DockPageModel::DockPageModel(services::DockPanel& dockPanel, services::PageEvents& pageEvents,
                             const core::Clock& clock, core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_dockPanel(dockPanel), m_pageEvents(pageEvents), m_clock(clock),
      m_scheduler(scheduler)
{
}

QStringList DockPageModel::views()
{
    // The agent is listed here but refused by isAvailable, so it has a place among the buttons
    // while activateView ignores it.
    return {u"home"_s, u"projects"_s, u"tasks"_s, u"calendar"_s, u"agent"_s, u"game"_s};
}

bool DockPageModel::isAvailable(const QString& view)
{
    return view != u"agent" && views().contains(view);
}

void DockPageModel::start()
{
    // Connected before the first read below, so later changes reach the model from the start.
    connect(&m_dockPanel, &services::DockPanel::dockModeChanged, this, &DockPageModel::applyMode);
    connect(&m_dockPanel, &services::DockPanel::panelStatusChanged, this, &DockPageModel::applyStatus);
    connect(&m_pageEvents, &services::PageEvents::gameHintChanged, this, &DockPageModel::applyGameHint);
    changeMode(m_dockPanel.dockModeGet());
}

void DockPageModel::applyMode(const services::DockMode& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // A delay still running from the old mode would otherwise act on a dock to which it no longer
    // applies.
    if (!m_mode.autoHide)
        m_leaveTimer.reset();
    if (!m_mode.tab)
        m_tabTimer.reset();
    emit modeChanged();
}

void DockPageModel::applyStatus(const services::PanelStatus& status)
{
    // A hidden panel counts as no open view, even if its status still names one.
    const QString view = status.visible ? status.view.value_or(QString()) : QString();
    if (view == m_currentView)
        return;
    m_currentView = view;
    emit currentViewChanged();
}

void DockPageModel::applyGameHint(const services::GameHint& hint)
{
    // An unlocked game with no rounds left counts as locked, so the badge goes when the last round
    // is used.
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

void DockPageModel::toggle(const QString& view)
{
    // The answer is applied at once; a signal that brings the same view afterwards changes
    // nothing.
    const services::Result<services::PanelStatus> status =
        m_dockPanel.panelToggle(view, double(m_clock.nowMs()));
    if (status.ok())
        applyStatus(status.value());
}

void DockPageModel::changeMode(const services::Result<services::DockMode>& mode)
{
    if (mode.ok())
        applyMode(mode.value());
}

void DockPageModel::activateTab()
{
    // A click can come before the hover delay has run out; dropping the timer keeps the tab from
    // being activated a second time.
    m_tabTimer.reset();
    if (m_mode.collapsed)
        changeMode(m_dockPanel.dockSetCollapsed(false));
    else
        changeMode(m_dockPanel.dockPeek(true));
}

void DockPageModel::collapse()
{
    changeMode(m_dockPanel.dockSetCollapsed(true));
}

void DockPageModel::tabHovered(bool inside)
{
    // Leaving after 100 ms drops the timer before its 150 ms are over, so a pointer just passing
    // across the tab opens nothing.
    if (!inside || !m_mode.autoHide || !m_mode.tab) {
        m_tabTimer.reset();
        return;
    }
    m_tabTimer = m_scheduler.after(kTabHoverMs, [this] { activateTab(); });
}

void DockPageModel::stripHovered(bool inside)
{
    // The reverse of tabHovered: the delay starts on leaving, and coming back within it keeps the
    // strip open.
    if (inside || !m_mode.autoHide || m_mode.tab) {
        m_leaveTimer.reset();
        return;
    }
    m_leaveTimer = m_scheduler.after(kLeaveMs, [this] { changeMode(m_dockPanel.dockPeek(false)); });
}

// ---------------------------------------------------------------------------------------
// Dragging

void DockPageModel::gripPressed(double screenY)
{
    m_dragStartY = screenY;
    m_dragDelta = 0;
    // Empty differs from every delta, so the first frame of a new drag sends its position even if
    // it equals the last one sent before.
    m_sentDelta.reset();
    m_dockPanel.dockDragStart();
}

void DockPageModel::gripMoved(double screenY)
{
    if (!m_dragStartY)
        return;
    // Measured from the press, not from the previous move: pressed at 400, moves to 430 and 450
    // give 30 and 50. Skipping the 30 between two frames therefore loses nothing.
    m_dragDelta = screenY - *m_dragStartY;
    // Pointer events come far more often than frames; the process gets the latest position
    // once per drawn frame.
    if (!m_frameRequested) {
        m_frameRequested = true;
        emit frameWanted();
    }
}

void DockPageModel::frameDrawn()
{
    if (!m_firstFrameLogged) {
        // The start-up time as a person sees it: until the strip is on the screen.
        m_firstFrameLogged = true;
        qCInfo(lcDockPage).noquote() << "Dock: erstes Bild um" << m_clock.nowMs();
    }
    m_frameRequested = false;
    if (!m_dragStartY || m_sentDelta == m_dragDelta)
        return;
    m_sentDelta = m_dragDelta;
    m_dockPanel.dockDragTo(m_dragDelta);
}

void DockPageModel::gripReleased(double screenY)
{
    if (!m_dragStartY)
        return;
    // The last move may still be waiting for a frame, so the final position is sent directly,
    // before the drag ends. Clearing the start makes later moves and frames do nothing until the
    // next press.
    const double delta = screenY - *m_dragStartY;
    m_dragStartY.reset();
    m_frameRequested = false;
    m_dockPanel.dockDragTo(delta);
    m_dockPanel.dockDragEnd();
}

void DockPageModel::gripKey(bool up, bool large)
{
    const int step = large ? kKeyStepLarge : kKeyStep;
    m_dockPanel.dockDragStart();
    // Screen coordinates grow downwards, so up is negative: Up with the large step sends -96.
    m_dockPanel.dockDragTo(up ? -step : step);
    m_dockPanel.dockDragEnd();
}

} // namespace kelu::ui
