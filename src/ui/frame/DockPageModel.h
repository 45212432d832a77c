#pragma once

// What the dock strip does, without its drawing: the dock mode and the open view as the
// process reports them, the view buttons, the tab with its hover delay, auto-hide's leave
// delay, dragging with the grip (at most one move per drawn frame) and moving it by keyboard,
// and the game badge. The QML page lays it out and forwards pointer and key input.

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "services/DockPanel.h"
#include "services/PageEvents.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelu::ui
{

class DockPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool tab READ tab NOTIFY modeChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY modeChanged)
    Q_PROPERTY(bool autoHide READ autoHide NOTIFY modeChanged)
    Q_PROPERTY(QString side READ side NOTIFY modeChanged)
    Q_PROPERTY(QString currentView READ currentView NOTIFY currentViewChanged)
    Q_PROPERTY(bool gameUnlocked READ gameUnlocked NOTIFY gameUnlockedChanged)
    Q_PROPERTY(QStringList views READ views CONSTANT)

public:
    // Pointer resting on the tab this long opens it (auto-hide).
    static constexpr qint64 kTabHoverMs = 150;
    // With auto-hide, the strip goes back to a tab this long after the pointer left it.
    static constexpr qint64 kLeaveMs = 500;
    static constexpr int kKeyStep = 24;
    static constexpr int kKeyStepLarge = 96;

    // Everything given must outlive the model. A view button's click is stamped with the
    // time `clock` tells.
    DockPageModel(services::DockPanel& dockPanel, services::PageEvents& pageEvents, const core::Clock& clock,
                  core::Scheduler& scheduler, QObject* parent = nullptr);

    // Reads the dock mode, then follows its changes, the panel's status and the game's hint.
    void start();

    bool tab() const { return m_mode.tab; }
    bool collapsed() const { return m_mode.collapsed; }
    bool autoHide() const { return m_mode.autoHide; }
    QString side() const { return services::toString(m_mode.side); }
    // The view open in the visible panel, or empty.
    QString currentView() const { return m_currentView; }
    bool gameUnlocked() const { return m_gameUnlocked; }
    // The view buttons from top to bottom.
    static QStringList views();
    // Whether a view button does anything (the agent is still to come).
    Q_INVOKABLE static bool isAvailable(const QString& view);

    // A view button: opens, switches or closes the panel.
    Q_INVOKABLE void activateView(const QString& view);
    // The tab: expands a collapsed dock, else peeks.
    Q_INVOKABLE void activateTab();
    Q_INVOKABLE void collapse();
    // Pointer entering (true) or leaving (false) the tab and the strip.
    Q_INVOKABLE void tabHovered(bool inside);
    Q_INVOKABLE void stripHovered(bool inside);

    // Dragging with the grip, in screen coordinates of the pointer.
    Q_INVOKABLE void gripPressed(double screenY);
    Q_INVOKABLE void gripMoved(double screenY);
    Q_INVOKABLE void gripReleased(double screenY);
    // A frame was drawn: the latest movement goes to the process (once per frame).
    Q_INVOKABLE void frameDrawn();
    // Up or Down on the grip: one whole drag of 24 pixels (96 with Shift).
    Q_INVOKABLE void gripKey(bool up, bool large);

signals:
    void modeChanged();
    void currentViewChanged();
    void gameUnlockedChanged();
    // The game button should wiggle (the game has just become available).
    void wiggle();
    // A drag movement waits for the next drawn frame.
    void frameWanted();

private:
    void applyMode(const services::DockMode& mode);
    void applyStatus(const services::PanelStatus& status);
    void applyGameHint(const services::GameHint& hint);
    void toggle(const QString& view);
    // Shows the mode a dock call answers; a failed call changes nothing.
    void changeMode(const services::Result<services::DockMode>& mode);

    services::DockPanel& m_dockPanel;
    services::PageEvents& m_pageEvents;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    services::DockMode m_mode;
    QString m_currentView;
    bool m_gameUnlocked = false;
    core::TimerHandle m_tabTimer;
    core::TimerHandle m_leaveTimer;
    std::optional<double> m_dragStartY;
    double m_dragDelta = 0;
    std::optional<double> m_sentDelta;
    bool m_frameRequested = false;
    bool m_firstFrameLogged = false;
};

} // namespace kelu::ui
