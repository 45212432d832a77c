#include "shell/BlurCheck.h"

#include "shell/DockPanelController.h"
#include "shell/Timing.h"

#include <QGuiApplication>
#include <QMutexLocker>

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

BlurCheck::BlurCheck(WindowFocus& focus, DockPanelController& controller, PanelState& panel, Timing& timing,
                     QObject* parent)
    : QObject(parent), m_focus(focus), m_controller(controller), m_panel(panel), m_timing(timing)
{
    // Every loss gets its own look later; none replaces another.
    connect(&m_focus, &WindowFocus::lost, this, [this] {
        quint64 shows = 0;
        {
            QMutexLocker lock(&m_panel.lock);
            shows = m_panel.shows;
        }
        m_timing.after(kDelayMs, this, [this, shows] { check(shows); });
    });
}

void BlurCheck::check(quint64 showsAtLoss)
{
    if (m_focus.ourWindowFocused())
        return;
    {
        QMutexLocker lock(&m_panel.lock);
        if (!m_panel.visible || m_panel.shows != showsAtLoss)
            return;
        m_panel.lastHidden = m_timing.now();
    }
    m_controller.hidePanel();
}

} // namespace kelu::shell
