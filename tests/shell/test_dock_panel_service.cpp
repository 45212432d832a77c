/*
 * Calls the dock and panel service directly with typed values and checks its results, the window
 * rectangles, the typed events and the saved dock file. The fixture's ok() unwraps a result that
 * should succeed, and call() keeps one whose error is examined. Some tests go past the service to
 * the controller, to place the dock on a chosen monitor or to hide and show the panel. Windows,
 * settings and events persist within a test, so table rows either continue from the row before or
 * first put the state back.
 */
#include "DockFixture.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <functional>
#include <limits>

using namespace kelu;
using kelu::services::DockMode;
using kelu::services::DockSide;
using kelu::services::PanelStatus;
using kelu::test::drainEvents;
using kelu::test::mode;
using kelu::test::status;

namespace
{

// On DP-1 (work area 1920 × 1040 at scale 1): 684 px of room above and below the dock.
const QRect kRightDock(1920 - 8 - 56, 342, 56, 356);
// Same 8 px margin as on the right. The top is half of the free height, (1040 - 356) / 2 = 342, so
// the dock is centred.
const QRect kLeftDock(8, 342, 56, 356);
// The tab touches the screen edge and sits in the middle of the dock's height: 130 px are left
// above and below its 96 px.
const QRect kRightTab(1920 - 6, 342 + 130, 6, 96);
const QRect kLeftTab(0, 342 + 130, 6, 96);

// Adds no members; the class exists so that these tests run under their own suite name.
class DockPanelService : public test::DockFixture
{
};

TEST_F(DockPanelService, ModeChangesStoreSaveAndPlaceTheDock)
{
    // Each call is wrapped in a lambda, so it runs when the loop reaches its row and not while the
    // table is built. The rows depend on each other: "auto-hide on" starts from the collapsed dock
    // of the row before. The tab is expected when the dock is collapsed, or when auto-hide is on
    // without a peek.
    const struct {
        const char* name;
        std::function<services::Result<DockMode>()> call;
        DockMode mode;
        QRect dock;
    } steps[] = {
        {"collapse", [&] { return service.dockSetCollapsed(true); }, mode(true, false, DockSide::Right, true),
         kRightTab},
        // Auto-hide on while collapsed: collapsed goes, the tab stays (not peeking).
        {"auto-hide on", [&] { return service.dockSetAutoHide(true); },
         mode(false, true, DockSide::Right, true), kRightTab},
        {"peek", [&] { return service.dockPeek(true); }, mode(false, true, DockSide::Right, false),
         kRightDock},
        // Every change of collapsed ends a peek.
        {"expand", [&] { return service.dockSetCollapsed(false); }, mode(false, true, DockSide::Right, true),
         kRightTab},
        {"peek again", [&] { return service.dockPeek(true); }, mode(false, true, DockSide::Right, false),
         kRightDock},
        {"auto-hide off", [&] { return service.dockSetAutoHide(false); },
         mode(false, false, DockSide::Right, false), kRightDock},
        {"left", [&] { return service.dockSetSide(DockSide::Left); },
         mode(false, false, DockSide::Left, false), kLeftDock},
        {"collapse on the left", [&] { return service.dockSetCollapsed(true); },
         mode(true, false, DockSide::Left, true), kLeftTab},
        // Only switching auto-hide on clears collapsed.
        {"auto-hide off again", [&] { return service.dockSetAutoHide(false); },
         mode(true, false, DockSide::Left, true), kLeftTab},
        {"get", [&] { return service.dockModeGet(); }, mode(true, false, DockSide::Left, true), kLeftTab},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears the way for this step: the list read below must hold one placement, not those of
        // earlier rows.
        settle();
        EXPECT_EQ(ok(step.call()), step.mode);
        EXPECT_EQ(dockRect(), step.dock);
        const auto sent = payloadsOf<DockMode>("dock:mode");
        // "get" is the one row that changes nothing, so it must not send an event.
        if (QLatin1String(step.name) == QLatin1String("get"))
            EXPECT_TRUE(sent.isEmpty());
        else
            EXPECT_EQ(sent, QList<DockMode>{step.mode}) << "each placement tells the pages";

        // The tab and the peek are not compared with the file. The peek rows still check that the
        // saved settings stay as they were.
        const shell::DockStore saved = savedStore();
        EXPECT_EQ(saved.collapsed, step.mode.collapsed);
        EXPECT_EQ(saved.autoHide, step.mode.autoHide);
        EXPECT_EQ(saved.side, step.mode.side);
    }
}

// The service reports success and moves the dock although the file cannot be written; the last
// call shows that later reads see the new side.
TEST_F(DockPanelService, AFailedWriteKeepsTheChangeInMemory)
{
    // Must run before the first save, because mkpath fails once a file of that name exists.
    QDir().mkpath(dock.path); // a folder where the file should be
    EXPECT_EQ(ok(service.dockSetSide(DockSide::Left)), mode(false, false, DockSide::Left, false));
    EXPECT_EQ(dockRect(), kLeftDock);
    EXPECT_EQ(ok(service.dockModeGet()), mode(false, false, DockSide::Left, false));
}

TEST_F(DockPanelService, ChangingTheSideHidesAnOpenPanelFirst)
{
    ok(service.panelToggle(QString("tasks"), 1));
    settle();
    EXPECT_EQ(ok(service.dockSetSide(DockSide::Left)), mode(false, false, DockSide::Left, false));
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(panelWindow.isVisible());
    // Ends the test when there are no events, since first() needs a list that is not empty.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.all().first().name, "panel:status");
    // Exactly one status is expected: the panel is reported hidden once, with its view kept, and
    // the side change adds no second report.
    EXPECT_EQ(payloadsOf<PanelStatus>("panel:status"), QList<PanelStatus>{status(false, "tasks", false)});
    // The hide places the dock too, so the placement on the new side is looked for at the end of
    // the list.
    EXPECT_EQ(payloadsOf<DockMode>("dock:mode").last(), mode(false, false, DockSide::Left, false));
    EXPECT_EQ(dockRect(), kLeftDock);
}

TEST_F(DockPanelService, ToggleOpensWithTheClickAndThePagesTime)
{
    // The page's time comes in as a double and goes out as whole milliseconds; this value passes
    // through unchanged.
    EXPECT_EQ(ok(service.panelToggle(QString("calendar"), 1700000000123.0)), status(true, "calendar", false));
    EXPECT_TRUE(panelWindow.isVisible());
    const services::PanelShow shown{"calendar", 1700000000123, services::PanelIntent::None,
                                    services::PanelSource::Click};
    EXPECT_EQ(payloadsOf<services::PanelShow>("panel:show"), QList<services::PanelShow>{shown});
    EXPECT_EQ(payloadsOf<PanelStatus>("panel:status").last(), status(true, "calendar", false));
    // The tab becomes the full dock, the panel shows beside it, then the dock is placed with
    // the panel open: the pages hear of it in that order.
    EXPECT_EQ(events.names(), (QStringList{"dock:mode", "panel:show", "panel:status", "dock:mode"}));
}

// A show without the time of its request (a deep link, the tray) is stamped with the
// process's clock, and opens the view the panel showed last.
TEST_F(DockPanelService, AShowWithoutARequestTimeTakesTheClocksTime)
{
    // Leaves calendar as the last view, along with a page time that the later show must not take
    // over.
    ok(service.panelToggle(QString("calendar"), 1700000000123.0));
    controller.hidePanel();
    // Drops the first show, so that the list below tells only of the second.
    settle();
    // The clock is moved before the show, so a time remembered from earlier would differ from
    // nowMs() below.
    clock.advance(5000);
    // The result tests false when the show goes through; the test stops here otherwise.
    ASSERT_FALSE(controller.showPanelWithLastView(services::PanelSource::Other));
    drainEvents();
    const auto shows = payloadsOf<services::PanelShow>("panel:show");
    ASSERT_FALSE(shows.isEmpty());
    EXPECT_EQ(shows.last().view, "calendar");
    EXPECT_EQ(shows.last().requestedAt, clock.nowMs());
}

TEST_F(DockPanelService, ThePagesClockBecomesWholeMilliseconds)
{
    // A double that is not finite or lies outside the 64-bit range has no defined conversion to an
    // integer in C++, so such times are sent as 0. The limit is about 9.22e18, which 1e19 exceeds.
    // An ordinary fraction is rounded, not cut off: 123.6 at the end becomes 124.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double requestedAt;
        qint64 sent;
    } cases[] = {
        {"rounded to the nearest", 1700000000123.6, 1700000000124},
        {"not a number", std::nan(""), 0},
        {"infinite", inf, 0},
        {"beyond the 64-bit range", 1e19, 0},
        {"below it", -1e19, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel has to be closed for each row, because a second toggle of home would close it
        // and send no show.
        controller.hidePanel();
        settle();
        ok(service.panelToggle(QString("home"), c.requestedAt));
        const auto shows = payloadsOf<services::PanelShow>("panel:show");
        // Must hold before the first element is read; it also rules out a second show for one
        // click.
        ASSERT_EQ(shows.size(), 1);
        EXPECT_EQ(shows[0].requestedAt, c.sent);
    }
}

enum class Do { Toggle, LoseFocus, Wait, Hide };
// One scripted action. A field that the action does not use keeps its default.
struct Step {
    Do what;
    const char* view = nullptr; // Toggle
    qint64 ms = 0;              // Wait
};

TEST_F(DockPanelService, ToggleClosesSwitchesAndRespectsAJustHiddenPanel)
{
    // The final state alone does not show how a case got there, so hidden statuses are counted
    // too. "The focus loss counts for one click only" runs: open, hidden by the focus loss (1),
    // first click refused with another hidden status (2), second click opens. A hide asked for by
    // the page leaves no such mark, so the next click opens the panel at once with a count of 1.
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
        // Hiding comes before the two resets: the view outlives a hide, so clearing it is a
        // separate step.
        controller.hidePanel();
        panel.view.reset();
        panel.lastHidden.reset();
        // Gives the focus back after a case that lost it, so that the next focus loss is a real
        // change.
        focus.focused = true;
        // Keeps the statuses sent by the reset above out of this case's count.
        settle();

        // Holds the answer to the latest toggle; the other actions leave it alone, and each case
        // ends with a toggle.
        PanelStatus last;
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Do::Toggle:
                last = ok(service.panelToggle(QString(step.view), 1));
                break;
            case Do::LoseFocus:
                focus.lose();
                // The hide waits for the delayed check. Advancing by exactly that delay puts the
                // hide at the current time, so the 299 and 300 ms waits measure from it.
                scheduler.advance(shell::BlurCheck::kDelayMs);
                drainEvents();
                break;
            case Do::Wait:
                scheduler.advance(step.ms);
                break;
            case Do::Hide:
                ok(service.panelHide());
                break;
            }
        }
        EXPECT_EQ(last, status(c.visible, c.view, false)) << "the toggle answers the status";
        EXPECT_EQ(panelWindow.isVisible(), c.visible);
        int hides = 0;
        // Adds 1 for each status that reports the panel hidden, whether it was hidden just then or
        // was hidden already.
        for (const PanelStatus& s : payloadsOf<PanelStatus>("panel:status"))
            hides += !s.visible;
        EXPECT_EQ(hides, c.hides);
    }
}

TEST_F(DockPanelService, UnknownViewsAreRefused)
{
    // The view is optional: no view and an empty one are refused with the same text. "Home" is
    // refused because names are matched with their case.
    const struct {
        std::optional<QString> view;
        const char* error;
    } cases[] = {
        {"agent", "unbekannte Ansicht: agent"},
        {"Home", "unbekannte Ansicht: Home"},
        {"", "unbekannte Ansicht: "},
        {std::nullopt, "unbekannte Ansicht: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        settle();
        const auto r = call(service.panelToggle(c.view, 1));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(panelVisible());
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(DockPanelService, HidingThePanelEndsFocusMode)
{
    ok(service.panelToggle(QString("home"), 1));
    EXPECT_EQ(ok(service.panelSetFocusMode(true)), status(true, "home", true));
    // Separates the hide from the events before it: one status and one dock placement are expected
    // from here on.
    settle();
    EXPECT_TRUE(call(service.panelHide()).ok());
    EXPECT_FALSE(panelWindow.isVisible());
    // The hidden status already has focus mode off, so the pages need no second event to learn
    // that it ended.
    EXPECT_EQ(payloadsOf<PanelStatus>("panel:status"), QList<PanelStatus>{status(false, "home", false)});
    EXPECT_EQ(payloadsOf<DockMode>("dock:mode").size(), 1) << "the dock is placed again";
}

TEST_F(DockPanelService, FocusModeWidensThePanelBesideTheDock)
{
    // Focus mode asks for 960 px but gets no more than the room beside the dock. On the wide
    // monitor the panel starts at 1856 - 8 - 960 = 888; on the narrow one 712 px reach exactly
    // from the 16 px margin to the gap.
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
        platform.setMonitors({{"M", c.workArea, c.workArea, 1.0}});
        // The panel is laid out from the dock, so the dock must be on the new monitor before the
        // panel opens.
        controller.placeDock();
        ok(service.panelToggle(QString("home"), 1));
        settle();
        EXPECT_EQ(ok(service.panelSetFocusMode(c.focusMode)), status(true, "home", c.focusMode));
        EXPECT_EQ(payloadsOf<PanelStatus>("panel:status"),
                  QList<PanelStatus>{status(true, "home", c.focusMode)});
        const QRect dock = dockRect();
        // The panel ends 8 px left of the dock and leaves 16 px free above and below, so its
        // height is 1008.
        EXPECT_EQ(panelRect(), QRect(dock.x() - 8 - c.width, 16, c.width, 1040 - 32));
        // Closes the panel for the next row, whose toggle of the same view would otherwise close
        // it instead of opening it.
        ok(service.panelHide());
    }
}

TEST_F(DockPanelService, DraggingMovesWithinTheWorkAreaAndKeepsTheFraction)
{
    // A position is saved as the share of the free height above the dock. Starting at 342, a delta
    // of 100 gives 442 of 684. The list 50, 80, 100 ends there too, where adding the deltas up
    // would give 572. 1e300 is far outside the integer range, so it must be limited while it is
    // still a double.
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
        // Each row needs a centred start and a store with no other monitors, or the size check at
        // the end would fail.
        dock.store.positions.clear();
        controller.placeDockOn(c.monitor, false);
        const QRect before = dockRect();

        ok(service.dockDragStart());
        for (double delta : c.deltas)
            ok(service.dockDragTo(delta));
        // A drag changes only the top; the left edge and the size stay. The expected top is
        // counted from the top of the work area.
        EXPECT_EQ(dockRect(),
                  QRect(before.x(), c.monitor.workArea.y() + c.top, before.width(), before.height()));
        ok(service.dockDragEnd());

        const shell::DockStore saved = savedStore();
        // Guards the comparison below, since value() answers 0.0 for a missing name, the same as
        // the top edge.
        ASSERT_TRUE(saved.positions.contains(c.monitor.name));
        // Exactly 0 and 1 at the edges, not merely close.
        EXPECT_EQ(saved.positions.value(c.monitor.name), c.fraction);
        EXPECT_EQ(saved.positions.size(), 1);
    }
}

TEST_F(DockPanelService, EachMonitorKeepsItsOwnPosition)
{
    ok(service.dockDragStart());
    ok(service.dockDragTo(-1000));
    ok(service.dockDragEnd());
    EXPECT_EQ(dockRect().y(), 0);

    // A monitor the dock has not been on yet: centred.
    controller.placeDockOn(dp2, false);
    // Everything is scaled by 1.5 on this monitor: the margin is 12, the width 84 and the height
    // 534. The first monitor's 1920 px lie to its left.
    EXPECT_EQ(dockRect(), QRect(1920 + 2880 - 12 - 84, 523, 84, 534));
    ok(service.dockDragStart());
    ok(service.dockDragTo(1000));
    ok(service.dockDragEnd());

    // Going back and forth shows that each position comes from the store, not from where the dock
    // stood last.
    controller.placeDockOn(dp1, false);
    EXPECT_EQ(dockRect().y(), 0);
    controller.placeDockOn(dp2, false);
    EXPECT_EQ(dockRect().y(), 1046);
    EXPECT_EQ(savedStore().positions, (QMap<QString, double>{{"DP-1", 0.0}, {"DP-2", 1.0}}));
}

TEST_F(DockPanelService, MovingWithoutADragFails)
{
    // Taken once for both rounds. The drag started and ended in the first round moves nothing, so
    // the count must still match in the second.
    const auto calls = platform.geometryCalls().size();
    for (const char* when : {"before any drag", "after the drag ended"}) {
        SCOPED_TRACE(when);
        const auto r = call(service.dockDragTo(100));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "kein Drag aktiv");
        EXPECT_EQ(platform.geometryCalls().size(), calls) << "nothing moves";
        ok(service.dockDragStart());
        ok(service.dockDragEnd());
    }
}

} // namespace
