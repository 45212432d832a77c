#pragma once

// The dock and panel of the process side without pages: two plain windows on the fake
// platform, the real controller, drag, commands and watchers, a hand-driven clock.

#include "ManualTiming.h"
#include "platform/fake/FakePlatform.h"
#include "shell/BlurCheck.h"
#include "shell/DockCommands.h"
#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"
#include "shell/DockStore.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "support/QtPrinters.h"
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
        bus.connect(&bus, &store::EventBus::delivered,
                    [this](const QString& name, const QJsonValue& payload) {
                        events.append({name, payload});
                    });
        shell::registerDockCommands(commands, controller, drag, dock, panel, timing);
        // What the start-up does: the dock on the primary monitor, panel hidden.
        controller.placeDock();
        settle();
    }

    // Runs a command; a failure becomes a test failure unless the test expects one.
    store::CommandResult call(const QString& name, const QJsonObject& args = {})
    {
        store::CommandResult r = await(commands.call(name, args));
        drainEvents();
        return r;
    }
    QJsonValue ok(const QString& name, const QJsonObject& args = {})
    {
        const store::CommandResult r = call(name, args);
        EXPECT_TRUE(r.ok()) << qPrintable(name) << ": " << qPrintable(r.error);
        return r.value;
    }

    void settle()
    {
        drainEvents();
        events.clear();
    }

    QRect dockRect() const { return platform.windowGeometry(dockWindow); }
    QRect panelRect() const { return platform.windowGeometry(panelWindow); }
    bool panelVisible()
    {
        QMutexLocker lock(&panel.lock);
        return panel.visible;
    }
    shell::DockStore savedStore() const { return shell::loadDockStore(dock.path); }

    QList<QJsonValue> payloadsOf(const QString& name) const
    {
        QList<QJsonValue> out;
        for (const auto& e : events)
            if (e.first == name)
                out << e.second;
        return out;
    }

    QTemporaryDir home;
    platform::FakePlatform platform;
    ManualTiming timing;
    store::EventBus bus;
    shell::DockState dock;
    shell::PanelState panel;
    QWindow dockWindow;
    QWindow panelWindow;
    shell::DockPanelController controller{platform, bus, dock, panel};
    shell::DockDrag drag{platform, controller, dock};
    ScriptedFocus focus;
    shell::BlurCheck blurCheck{focus, controller, panel, timing};
    store::CommandTable commands;
    QList<QPair<QString, QJsonValue>> events;
};

inline QJsonObject mode(bool collapsed, bool autoHide, const char* side, bool tab)
{
    return {{"collapsed", collapsed}, {"autoHide", autoHide}, {"side", side}, {"tab", tab}};
}

inline QJsonObject status(bool visible, QJsonValue view, bool focusMode)
{
    return {{"visible", visible}, {"view", view}, {"focusMode", focusMode}};
}

} // namespace kelu::test
