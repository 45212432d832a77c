#pragma once

#include "core/Scheduler.h"
#include "shell/ProcessState.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <list>

namespace kelu::shell
{

class DockPanelController;

// Whether the dock or the panel window has keyboard focus, and when one of them loses it.
class WindowFocus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool ourWindowFocused() const = 0;

signals:
    // The dock or the panel window lost keyboard focus.
    void lost();
};

// Focus as the windowing system reports it for the two windows.
class QtWindowFocus final : public WindowFocus
{
    Q_OBJECT
public:
    QtWindowFocus(QWindow* dock, QWindow* panel, QObject* parent = nullptr);

    bool ourWindowFocused() const override;

private:
    void watch(QWindow* window);

    QPointer<QWindow> m_dock;
    QPointer<QWindow> m_panel;
};

// Hides the panel once the user has gone to another application: a focus loss is looked
// at again a little later, so that focus moving between the dock and the panel, or a
// click on the dock, is not taken for leaving. A show in between (a hotkey pressed just
// after the user went elsewhere) makes that loss old news: the panel was asked for again.
class BlurCheck final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDelayMs = 120;

    BlurCheck(WindowFocus& focus, DockPanelController& controller, PanelState& panel,
              const core::Clock& clock, core::Scheduler& scheduler, QObject* parent = nullptr);

private:
    void check(quint64 showsAtLoss);

    WindowFocus& m_focus;
    DockPanelController& m_controller;
    PanelState& m_panel;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    // One look per loss still to come; none replaces another.
    std::list<core::TimerHandle> m_checks;
};

} // namespace kelu::shell
