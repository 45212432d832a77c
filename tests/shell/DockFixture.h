#pragma once

// The dock and panel of the process side without pages: two plain windows on the fake
// platform, the real controller, drag, service and blur check, a hand-driven clock and the
// events the service sends.

#include "EventLog.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "platform/fake/FakePlatform.h"
#include "shell/BlurCheck.h"
#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"
#include "shell/DockPanelService.h"
#include "shell/DockStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace kelu::test
{

// Focus as the test sets it.
class ScriptedFocus final : public shell::WindowFocus
{
public:
    bool ourWindowFocused() const override { return focused; }
    void lose()
    {
        focused = false;
        emit lost();
    }
    bool focused = true;
};

class DockFixture : public ::testing::Test
{
protected:
    // DP-1 at 100 % with a 40 px taskbar; DP-2 at 150 % to its right, taller.
    const platform::Monitor dp1{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
    const platform::Monitor dp2{"DP-2", {1920, 0, 2880, 1620}, {1920, 0, 2880, 1580}, 1.5};

    DockFixture()
    {
        platform.setMonitors({dp1, dp2});
        dock.path = home.filePath("settings/dock.json");
        controller.setWindows(&dockWindow, &panelWindow);
        events.watch(service);
        // What the start-up does: the dock on the primary monitor, panel hidden.
        controller.placeDock();
        settle();
    }

    // The answer of a call, once the events it sent have arrived.
    template <typename T> services::Result<T> call(services::Result<T> r)
    {
        drainEvents();
        return r;
    }
    // The value of a call that must succeed, once its events have arrived.
    template <typename T> T ok(const services::Result<T>& r)
    {
        drainEvents();
        EXPECT_TRUE(r.ok()) << qPrintable(r.error());
        return r.ok() ? r.value() : T{};
    }

    void settle()
    {
        drainEvents();
        events.clear();
    }

    QRect dockRect() const { return platform.windowGeometry(dockWindow); }
    QRect panelRect() const { return platform.windowGeometry(panelWindow); }
    bool panelVisible() const { return panel.visible; }
    shell::DockStore savedStore() const { return shell::loadDockStore(dock.path); }

    template <typename T> QList<T> payloadsOf(const QString& name) const
    {
        return events.payloadsOf<T>(name);
    }

    QTemporaryDir home;
    platform::FakePlatform platform;
    core::ManualClock clock{1'700'000'000'000};
    core::ManualScheduler scheduler{clock};
    shell::DockState dock;
    shell::PanelState panel;
    QWindow dockWindow;
    QWindow panelWindow;
    shell::DockPanelController controller{platform, dock, panel, clock};
    shell::DockDrag drag{platform, controller, dock};
    shell::DockPanelService service{controller, drag, dock, panel, clock};
    ScriptedFocus focus;
    shell::BlurCheck blurCheck{focus, controller, panel, clock, scheduler};
    EventLog events;
};

inline services::DockMode mode(bool collapsed, bool autoHide, services::DockSide side, bool tab)
{
    return {collapsed, autoHide, side, tab};
}

inline services::PanelStatus status(bool visible, std::optional<QString> view, bool focusMode)
{
    return {visible, std::move(view), focusMode};
}

} // namespace kelu::test
