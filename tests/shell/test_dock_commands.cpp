/*
 * Drives the dock and the panel by command name with JSON arguments and checks four results: the
 * JSON answer, the window rectangles, the recorded events and the saved dock file. Commands go
 * through the fixture's ok() where success is expected and through call() where the error is
 * examined. Time moves only when a test advances the fixture's timing. State carries over from one
 * command to the next, so the table tests either build on the previous row or reset the state at
 * the start of a row.
 */
#include "DockFixture.h"

#include <QDir>
#include <QFile>

using namespace kelu;
using kelu::test::drainEvents;
using kelu::test::mode;
using kelu::test::status;

namespace
{

// On DP-1 (work area 1920 × 1040 at scale 1): 684 px of room above and below the dock.
const QRect kRightDock(1920 - 8 - 56, 342, 56, 356);
// The left dock keeps the same 8 px margin as the right one. Its top is half of the free height:
// (1040 - 356) / 2 = 342.
const QRect kLeftDock(8, 342, 56, 356);
// The tab lies flush with the screen edge, without the margin, and is centred on the dock's
// height: (356 - 96) / 2 = 130 px below the dock's top.
const QRect kRightTab(1920 - 6, 342 + 130, 6, 96);
const QRect kLeftTab(0, 342 + 130, 6, 96);

// Adds nothing to the fixture; it gives the tests below a suite name of their own.
class DockCommands : public test::DockFixture
{
};

TEST_F(DockCommands, ModeCommandsStoreSaveAndPlaceTheDock)
{
    // The rows are one continuous sequence, so their order matters. The last argument of mode()
    // tells whether the tab stands in for the dock: it is true while collapsed, or while auto-hide
    // is on without a peek. After the first peek, for example, auto-hide is still true but the tab
    // is false and the full dock is expected.
    const struct {
        const char* command;
        QJsonObject args;
        QJsonObject mode;
        QRect dock;
    } steps[] = {
        {"dock_set_collapsed", {{"collapsed", true}}, mode(true, false, "right", true), kRightTab},
        // Auto-hide on while collapsed: collapsed goes, the tab stays (not peeking).
        {"dock_set_auto_hide", {{"enabled", true}}, mode(false, true, "right", true), kRightTab},
        {"dock_peek", {{"peek", true}}, mode(false, true, "right", false), kRightDock},
        // Every change of collapsed ends a peek.
        {"dock_set_collapsed", {{"collapsed", false}}, mode(false, true, "right", true), kRightTab},
        {"dock_peek", {{"peek", true}}, mode(false, true, "right", false), kRightDock},
        {"dock_set_auto_hide", {{"enabled", false}}, mode(false, false, "right", false), kRightDock},
        {"dock_set_side", {{"side", "left"}}, mode(false, false, "left", false), kLeftDock},
        {"dock_set_collapsed", {{"collapsed", true}}, mode(true, false, "left", true), kLeftTab},
        // Only switching auto-hide on clears collapsed.
        {"dock_set_auto_hide", {{"enabled", false}}, mode(true, false, "left", true), kLeftTab},
        {"dock_mode_get", {}, mode(true, false, "left", true), kLeftTab},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        // Several commands occur more than once, so the arguments are needed to find the failing
        // row.
        SCOPED_TRACE(QJsonDocument(step.args).toJson(QJsonDocument::Compact).constData());
        // Comes before the command, so that the events read below belong to this step alone.
        settle();
        EXPECT_EQ(ok(step.command, step.args), step.mode);
        EXPECT_EQ(dockRect(), step.dock);
        const auto sent = payloadsOf("dock:mode");
        // Reading the mode places nothing and so sends nothing; the other commands send exactly
        // one dock:mode, equal to their answer.
        if (QLatin1String(step.command) == QLatin1String("dock_mode_get"))
            EXPECT_TRUE(sent.isEmpty());
        else
            EXPECT_EQ(sent, QList<QJsonValue>{step.mode}) << "each placement tells the pages";

        // Peeking is not compared with the file: after a peek the saved collapsed and autoHide
        // values must be the same as before it.
        const shell::DockStore saved = savedStore();
        EXPECT_EQ(saved.collapsed, step.mode["collapsed"].toBool());
        EXPECT_EQ(saved.autoHide, step.mode["autoHide"].toBool());
        EXPECT_EQ(shell::toString(saved.side), step.mode["side"].toString());
    }
}

TEST_F(DockCommands, AFailedWriteKeepsTheChangeInMemory)
{
    // This has to come before the first command that saves, since mkpath cannot make a folder
    // where a file already exists.
    QDir().mkpath(dock.path); // a folder where the file should be
    EXPECT_EQ(ok("dock_set_side", {{"side", "left"}}), mode(false, false, "left", false));
    EXPECT_EQ(dockRect(), kLeftDock);
    EXPECT_EQ(ok("dock_mode_get"), mode(false, false, "left", false));
}

TEST_F(DockCommands, ASideOtherThanLeftOrRightChangesNothing)
{
    // The panel is opened first because an accepted side change hides it. That makes it visible
    // whether the side was checked before anything was touched.
    ok("panel_toggle", {{"view", "tasks"}, {"requestedAt", 1}});
    const QRect dockBefore = dockRect();
    // "Left" shows that the case of the letters counts, and the empty string that there is no
    // default side.
    for (const char* side : {"top", "Left", ""}) {
        SCOPED_TRACE(side);
        settle();
        const auto r = call("dock_set_side", {{"side", side}});
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains("left") && r.error.contains("right")) << qPrintable(r.error);
        EXPECT_TRUE(panelVisible()) << "the panel is not hidden for a refused side";
        EXPECT_EQ(dockRect(), dockBefore);
        EXPECT_TRUE(events.isEmpty());
        // Opening the panel writes no file either, so a file found here would come from the
        // refused command.
        EXPECT_FALSE(QFile::exists(dock.path));
    }
}

TEST_F(DockCommands, ChangingTheSideHidesAnOpenPanelFirst)
{
    ok("panel_toggle", {{"view", "tasks"}, {"requestedAt", 1}});
    settle();
    EXPECT_EQ(ok("dock_set_side", {{"side", "left"}}), mode(false, false, "left", false));
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(panelWindow.isVisible());
    // Stops the test here if nothing was sent, because first() must not be called on an empty
    // list.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().first, "panel:status");
    EXPECT_EQ(events.first().second, status(false, "tasks", false));
    // Hiding the panel places the dock as well, so only the last dock:mode is sure to carry the
    // new side.
    EXPECT_EQ(payloadsOf("dock:mode").last(), mode(false, false, "left", false));
    EXPECT_EQ(dockRect(), kLeftDock);
}

TEST_F(DockCommands, ToggleOpensWithTheClickAndThePagesTime)
{
    // The time is a double because JSON numbers are doubles; a value of this size is still held
    // exactly, far below 2^53.
    EXPECT_EQ(ok("panel_toggle", {{"view", "calendar"}, {"requestedAt", 1700000000123.0}}),
              status(true, "calendar", false));
    EXPECT_TRUE(panelWindow.isVisible());
    // A show without an intent carries a JSON null under that key; the key itself is not left out.
    const QJsonObject shown{{"view", "calendar"},
                            {"requestedAt", 1700000000123.0},
                            {"intent", QJsonValue()},
                            {"source", "click"}};
    EXPECT_EQ(payloadsOf("panel:show"), QList<QJsonValue>{shown});
    EXPECT_EQ(payloadsOf("panel:status").last(), status(true, "calendar", false));
}

enum class Do { Toggle, LoseFocus, Wait, Hide };
// One action of a scripted case. The defaults let a row name just the fields its action reads.
struct Step {
    Do what;
    const char* view = nullptr; // Toggle
    qint64 ms = 0;              // Wait
};

TEST_F(DockCommands, ToggleClosesSwitchesAndRespectsAJustHiddenPanel)
{
    // The hides column tells apart cases that end alike. With tasks, blur, 299 ms, tasks, the
    // focus loss hides the panel (1) and the refused click reports it hidden again (2). At 300 ms
    // the click opens it, so the count stays at 1. With two clicks straight after the focus loss,
    // the first is refused (2) and uses up the mark, and the second opens the panel.
    const Step tasks{Do::Toggle, "tasks"};
    const Step home{Do::Toggle, "home"};
    const Step blur{Do::LoseFocus};
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool visible;
        const char* view;
        int hides; // panel:status with visible false
    } cases[] = {
        {"first click opens", {tasks}, true, "tasks", 0},
        {"the open view's button closes the panel", {tasks, tasks}, false, "tasks", 1},
        {"another view switches without hiding", {tasks, home}, true, "home", 0},
        {"a click within 300 ms of the focus loss keeps it closed",
         {tasks, blur, {Do::Wait, nullptr, 299}, tasks},
         false,
         "tasks",
         2},
        {"a click 300 ms after the focus loss opens it",
         {tasks, blur, {Do::Wait, nullptr, 300}, tasks},
         true,
         "tasks",
         1},
        {"the focus loss counts for one click only", {tasks, blur, tasks, tasks}, true, "tasks", 2},
        {"another view right after the focus loss opens", {tasks, blur, home}, true, "home", 1},
        {"a panel closed by the page is not just hidden", {tasks, {Do::Hide}, tasks}, true, "tasks", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hiding keeps the last view, as the statuses of a hidden panel show, so the view and the
        // hide mark have to be cleared separately afterwards.
        controller.hidePanel();
        {
            // The fields are reset under the panel's lock. The inner scope releases it before the
            // steps run, so they cannot block on it.
            QMutexLocker lock(&panel.lock);
            panel.view.reset();
            panel.lastHidden.reset();
        }
        // An earlier case may have ended without the focus. The settle() after it keeps the
        // reset's own events out of the hides count.
        focus.focused = true;
        settle();

        // Only Toggle sets this. Each case ends with a toggle, so it holds the answer to the last
        // step.
        QJsonValue last;
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Do::Toggle:
                last = ok("panel_toggle", {{"view", step.view}, {"requestedAt", 1}});
                break;
            case Do::LoseFocus:
                // Losing the focus does not hide the panel at once; the check falls due after the
                // delay. The clock stands at the end of the delay when the panel hides, so a
                // following Wait counts from the hide.
                focus.lose();
                timing.advance(shell::BlurCheck::kDelayMs);
                drainEvents();
                break;
            case Do::Wait:
                timing.advance(step.ms);
                break;
            case Do::Hide:
                ok("panel_hide");
                break;
            }
        }
        EXPECT_EQ(last, status(c.visible, c.view, false)) << "the command answers the status";
        EXPECT_EQ(panelWindow.isVisible(), c.visible);
        int hides = 0;
        for (const QJsonValue& s : payloadsOf("panel:status"))
            hides += !s["visible"].toBool();
        EXPECT_EQ(hides, c.hides);
    }
}

TEST_F(DockCommands, UnknownViewsAreRefused)
{
    const struct {
        // A JSON value rather than a string, so that null can be passed too; it is refused with
        // the same text as an empty name.
        QJsonValue view;
        const char* error;
    } cases[] = {
        {"agent", "unbekannte Ansicht: agent"},
        {"Home", "unbekannte Ansicht: Home"},
        {"", "unbekannte Ansicht: "},
        {QJsonValue(), "unbekannte Ansicht: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        settle();
        const auto r = call("panel_toggle", {{"view", c.view}, {"requestedAt", 1}});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(panelVisible());
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(DockCommands, HidingThePanelEndsFocusMode)
{
    ok("panel_toggle", {{"view", "home"}, {"requestedAt", 1}});
    EXPECT_EQ(ok("panel_set_focus_mode", {{"enabled", true}}), status(true, "home", true));
    // Drops the events of opening and widening, so that the lists below hold just what the hide
    // sends.
    settle();
    EXPECT_EQ(ok("panel_hide"), QJsonValue());
    EXPECT_FALSE(panelWindow.isVisible());
    EXPECT_EQ(payloadsOf("panel:status"), QList<QJsonValue>{status(false, "home", false)});
    EXPECT_EQ(payloadsOf("dock:mode").size(), 1) << "the dock is placed again";
}

TEST_F(DockCommands, FocusModeWidensThePanelBesideTheDock)
{
    // The width is capped by the room left of the dock. At 1920 px the dock starts at 1856, and a
    // 960 px panel starts at 1856 - 8 - 960 = 888. At 800 px the capped panel starts at 736 - 8 -
    // 712 = 16, exactly the margin.
    const struct {
        const char* name;
        QRect workArea;
        bool focusMode;
        int width;
    } cases[] = {
        {"normal at 1920 px", {0, 0, 1920, 1040}, false, 420},
        {"focus mode at 1920 px", {0, 0, 1920, 1040}, true, 960},
        // Dock at 800 - 64 = 736: 736 - 8 - 16 = 712 px between the margin and the gap.
        {"focus mode on a narrow monitor", {0, 0, 800, 1040}, true, 712},
        {"narrow monitor, normal width fits", {0, 0, 800, 1040}, false, 420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dock is placed after the monitor changes, since the panel's rectangle is worked out
        // from the dock's.
        platform.setMonitors({{"M", c.workArea, c.workArea, 1.0}});
        controller.placeDock();
        ok("panel_toggle", {{"view", "home"}, {"requestedAt", 1}});
        settle();
        EXPECT_EQ(ok("panel_set_focus_mode", {{"enabled", c.focusMode}}), status(true, "home", c.focusMode));
        EXPECT_EQ(payloadsOf("panel:status"), QList<QJsonValue>{status(true, "home", c.focusMode)});
        const QRect dock = dockRect();
        EXPECT_EQ(panelRect(), QRect(dock.x() - 8 - c.width, 16, c.width, 1040 - 32));
        // Without this the next row's toggle would find home open and close it.
        ok("panel_hide");
    }
}

TEST_F(DockCommands, DraggingMovesWithinTheWorkAreaAndKeepsTheFraction)
{
    // On the first monitor the dock starts at 342, so 100 gives 442. If the deltas 50, 80 and 100
    // were added up, the result would be 572. The value 1e300 does not fit an integer, so it has
    // to be limited before it is converted.
    const struct {
        const char* name;
        platform::Monitor monitor;
        std::vector<double> deltas; // each measured from the start of the drag
        int top;
        double fraction;
    } cases[] = {
        {"down by 100", dp1, {100}, 442, 442.0 / 684},
        {"deltas count from the start, not from the last move", dp1, {50, 80, 100}, 442, 442.0 / 684},
        {"beyond the top stops at the edge", dp1, {-100, -5000}, 0, 0.0},
        {"beyond the bottom stops at the edge", dp1, {5000}, 684, 1.0},
        {"a huge pointer movement", dp1, {1e300}, 684, 1.0},
        // Scale 1.5: 100 page pixels are 150 physical ones; dock 534 high in 1580, so 1046
        // of room and a centred top at 523.
        {"page pixels times the scale", dp2, {100}, 673, 673.0 / 1046},
        {"to the bottom at 150 %", dp2, {2000}, 1046, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets earlier positions, so that each row starts centred and saves exactly one entry.
        dock.store.positions.clear();
        controller.placeDockOn(c.monitor, false);
        const QRect before = dockRect();

        ok("dock_drag_start");
        for (double delta : c.deltas)
            ok("dock_drag_to", {{"delta", delta}});
        EXPECT_EQ(dockRect(),
                  QRect(before.x(), c.monitor.workArea.y() + c.top, before.width(), before.height()));
        ok("dock_drag_end");

        const shell::DockStore saved = savedStore();
        // Without this check a missing entry would read as 0.0 and pass for a dock at the top
        // edge.
        ASSERT_TRUE(saved.positions.contains(c.monitor.name));
        // Exactly 0 and 1 at the edges, not merely close.
        EXPECT_EQ(saved.positions.value(c.monitor.name), c.fraction);
        EXPECT_EQ(saved.positions.size(), 1);
    }
}

TEST_F(DockCommands, EachMonitorKeepsItsOwnPosition)
{
    ok("dock_drag_start");
    ok("dock_drag_to", {{"delta", -1000}});
    ok("dock_drag_end");
    EXPECT_EQ(dockRect().y(), 0);

    // A monitor the dock has not been on yet: centred.
    controller.placeDockOn(dp2, false);
    // These are the sizes of the first monitor times 1.5: margin 8 to 12, width 56 to 84, height
    // 356 to 534. The monitor begins at x = 1920.
    EXPECT_EQ(dockRect(), QRect(1920 + 2880 - 12 - 84, 523, 84, 534));
    ok("dock_drag_start");
    ok("dock_drag_to", {{"delta", 1000}});
    ok("dock_drag_end");

    controller.placeDockOn(dp1, false);
    EXPECT_EQ(dockRect().y(), 0);
    // From 523, the drag of 1000 page pixels asks for 1500 physical ones and stops at the bottom,
    // 1046.
    controller.placeDockOn(dp2, false);
    EXPECT_EQ(dockRect().y(), 1046);
    EXPECT_EQ(savedStore().positions, (QMap<QString, double>{{"DP-1", 0.0}, {"DP-2", 1.0}}));
}

TEST_F(DockCommands, MovingWithoutADragFails)
{
    // Counted once, before both rounds, so starting and ending a drag without a move must not set
    // any geometry either.
    const auto calls = platform.geometryCalls().size();
    for (const char* when : {"before any drag", "after the drag ended"}) {
        SCOPED_TRACE(when);
        const auto r = call("dock_drag_to", {{"delta", 100}});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, "kein Drag aktiv");
        EXPECT_EQ(platform.geometryCalls().size(), calls) << "nothing moves";
        ok("dock_drag_start");
        ok("dock_drag_end");
    }
}

} // namespace
