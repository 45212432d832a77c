/*
 * Turns each focus loss of the two windows into a delayed check that may hide the panel.
 * QtWindowFocus supplies the loss signal and the current focus. BlurCheck ties each check to the
 * show counter that DockPanelController raises, and leaves the hiding to that controller.
 */
#include "shell/BlurCheck.h"

#include "shell/DockPanelController.h"

#include <QGuiApplication>

namespace kelu::shell
{

QtWindowFocus::QtWindowFocus(QWindow* dock, QWindow* panel, QObject* parent)
    : WindowFocus(parent), m_dock(dock), m_panel(panel)
{
    watch(dock);
    watch(panel);
}

void QtWindowFocus::watch(QWindow* window)
{
    if (!window)
        return;
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (!window->isActive())
            emit lost();
    });
}

bool QtWindowFocus::ourWindowFocused() const
{
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && (focus == m_dock || focus == m_panel);
}

BlurCheck::BlurCheck(WindowFocus& focus, DockPanelController& controller, PanelState& panel,
                     const core::Clock& clock, core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_focus(focus), m_controller(controller), m_panel(panel), m_clock(clock),
      m_scheduler(scheduler)
{
    connect(&m_focus, &WindowFocus::lost, this, [this] {
        std::erase_if(m_checks, [](const core::TimerHandle& h) { return !h.pending(); });
        // With shows at 4 here, a show during the delay makes it 5, and check(4) then leaves the
        // panel open.
        const quint64 shows = m_panel.shows;
        m_checks.push_back(m_scheduler.after(kDelayMs, [this, shows] { check(shows); }));
    });
}

void BlurCheck::check(quint64 showsAtLoss)
{
    if (m_focus.ourWindowFocused())
        return;
    if (!m_panel.visible || m_panel.shows != showsAtLoss)
        return;
    // panelToggle takes this time out: a click on the same view less than 300 ms later keeps the
    // panel closed.
    m_panel.lastHidden = m_clock.now();
    m_controller.hidePanel();
}

} // namespace kelu::shell
