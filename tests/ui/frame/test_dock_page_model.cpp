/*
 * Drives the dock strip's page model against a fake dock panel, with clock and scheduler moved by
 * hand, so hover delays and drag frames are exact numbers instead of real waits. A test pushes a
 * mode or status through the fake, or calls the model as the page would, and lets queued events
 * run. It then compares the model's properties and the texts recorded in dock.calls. That list
 * keeps growing, so tests clear it before the steps whose calls they compare.
 */
#include "ui/frame/DockPageModel.h"

#include "core/Clock.h"
#include "core/Scheduler.h"

#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using ui::DockPageModel;

class DockPage : public ::testing::Test
{
protected:
    // start() runs once the members exist, and already records a dockModeGet in dock.calls. A test
    // that needs another mode at the start cannot use this fixture.
    DockPage() { model.start(); }

    void settle() { drainEvents(); }

    // Declaration order matters: the scheduler refers to the clock, and the model to all four
    // members above it, so the model is built last and destroyed first.
    core::ManualClock clock{1'700'000'000'000};
    core::ManualScheduler scheduler{clock};
    FakeDockPanel dock;
    services::PageEvents pageEvents;
    DockPageModel model{dock, pageEvents, clock, scheduler};
};

// A plain TEST, because the mode has to be in the fake before start(). No events are drained
// before the checks, so they pass only if start() itself takes over the mode.
TEST(DockPageStart, ShowsTheDocksModeAtOnce)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    FakeDockPanel dock;
    dock.mode = {true, false, services::DockSide::Left, true};
    services::PageEvents pageEvents;
    DockPageModel model{dock, pageEvents, clock, scheduler};
    model.start();
    // No event comes until the mode changes: the strip must be drawn right from the start.
    EXPECT_TRUE(model.tab());
    EXPECT_TRUE(model.collapsed());
    EXPECT_EQ(model.side(), u"left"_s);
    EXPECT_EQ(dock.calls, QStringList{u"dockModeGet"_s});
}

TEST_F(DockPage, ViewButtonsToggleThePanelAndMarkTheOpenView)
{
    settle();
    const double clickedAt = double(clock.nowMs());
    model.activateView(u"tasks"_s);
    settle();
    EXPECT_EQ(model.currentView(), u"tasks"_s);
    clock.advance(250);
    model.activateView(u"home"_s);
    settle();
    EXPECT_EQ(model.currentView(), u"home"_s);
    // The view is already open, so this click closes it and currentView becomes empty. The clock
    // has not moved since the last click, hence clickedAt + 250 twice below.
    model.activateView(u"home"_s);
    settle();
    EXPECT_EQ(model.currentView(), QString());
    // Each click carries the page's time of the click, from which the panel's first frame
    // is timed.
    EXPECT_EQ(dock.requestedAts, (QList<double>{clickedAt, clickedAt + 250, clickedAt + 250}));

    // The agent is still to come: its button does nothing.
    dock.calls.clear();
    model.activateView(u"agent"_s);
    settle();
    EXPECT_TRUE(dock.calls.isEmpty());
    EXPECT_FALSE(DockPageModel::isAvailable(u"agent"_s));

    // A panel opened elsewhere (hotkey, tray) is marked too.
    dock.sendStatus({true, u"calendar"_s, false});
    settle();
    EXPECT_EQ(model.currentView(), u"calendar"_s);
}

TEST_F(DockPage, TheTabExpandsACollapsedDockAndOtherwisePeeks)
{
    struct Case {
        const char* name;
        bool collapsed;
        bool autoHide;
        QString call;
    };
    const Case cases[] = {
        {"collapsed", true, false, u"dockSetCollapsed false"_s},
        {"auto-hide", false, true, u"dockPeek true"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fake and one model, so a peek must not carry over into the next
        // case.
        dock.peeking = false;
        dock.mode = {c.collapsed, c.autoHide, services::DockSide::Right, true};
        // Assigning dock.mode changes just the fake's own state; the model hears of it through the
        // event sent here.
        dock.sendMode(dock.mode);
        settle();
        ASSERT_TRUE(model.tab());
        dock.calls.clear();
        model.activateTab();
        settle();
        EXPECT_EQ(dock.calls, QStringList{c.call});
        EXPECT_FALSE(model.tab());
    }
}

TEST_F(DockPage, AutoHideOpensAfterRestingOnTheTabAndClosesAfterLeavingTheStrip)
{
    dock.mode = {false, true, services::DockSide::Left, true};
    dock.sendMode(dock.mode);
    settle();
    dock.calls.clear();

    // Passing over the tab quickly does nothing.
    model.tabHovered(true);
    scheduler.advance(DockPageModel::kTabHoverMs - 1);
    model.tabHovered(false);
    // One millisecond was left on the hover delay. A timer that survived leaving the tab would
    // fire in this stretch and show up as a dockPeek call.
    scheduler.advance(1000);
    settle();
    EXPECT_TRUE(dock.calls.isEmpty());

    model.tabHovered(true);
    scheduler.advance(DockPageModel::kTabHoverMs);
    settle();
    EXPECT_EQ(dock.calls, QStringList{u"dockPeek true"_s});
    // The leave half below starts from a peeking dock, so the test stops here if the tab is still
    // showing.
    ASSERT_FALSE(model.tab());

    // Leaving and coming back in time keeps it open; staying away closes it.
    dock.calls.clear();
    model.stripHovered(false);
    scheduler.advance(DockPageModel::kLeaveMs - 1);
    model.stripHovered(true);
    scheduler.advance(1000);
    settle();
    EXPECT_TRUE(dock.calls.isEmpty());
    model.stripHovered(false);
    scheduler.advance(DockPageModel::kLeaveMs);
    settle();
    EXPECT_EQ(dock.calls, QStringList{u"dockPeek false"_s});
    EXPECT_TRUE(model.tab());
}

TEST_F(DockPage, DraggingSendsAtMostOneMovePerFrameAndTheFinalPositionOnRelease)
{
    settle();
    dock.calls.clear();
    QSignalSpy frames(&model, &DockPageModel::frameWanted);

    // Offsets count from this press at 500. The twenty moves up to 520 ask for a single frame,
    // which sends 520 - 500 = 20; the frame after 540 sends 40. The release sends 45 without
    // waiting for a frame, so the last position is not lost, and the end follows it.
    model.gripPressed(500);
    for (int y = 501; y <= 520; ++y)
        model.gripMoved(y);
    EXPECT_EQ(frames.size(), 1);
    model.frameDrawn();
    model.frameDrawn(); // nothing new moved: nothing sent
    model.gripMoved(530);
    model.gripMoved(540);
    model.frameDrawn();
    model.gripReleased(545);
    settle();

    EXPECT_EQ(dock.calls, (QStringList{u"dockDragStart"_s, u"dockDragTo 20"_s, u"dockDragTo 40"_s,
                                       u"dockDragTo 45"_s, u"dockDragEnd"_s}));

    // Arrow keys on the grip: one whole drag each.
    dock.calls.clear();
    // No frameDrawn is needed here: a key press sends start, offset and end by itself. The offsets
    // are -24 for the first call and 96 for the second.
    model.gripKey(true, false);
    model.gripKey(false, true);
    settle();
    EXPECT_EQ(dock.calls, (QStringList{u"dockDragStart"_s, u"dockDragTo -24"_s, u"dockDragEnd"_s,
                                       u"dockDragStart"_s, u"dockDragTo 96"_s, u"dockDragEnd"_s}));
}

TEST_F(DockPage, TheGameButtonWigglesOnlyWhenTheGameBecomesAvailable)
{
    QSignalSpy wiggles(&model, &DockPageModel::wiggle);
    struct Step {
        bool unlocked;
        int roundsLeft;
        bool badge;
        // Running total since the start of the test, not the count for this step: the spy is never
        // cleared.
        int wiggles;
    };
    const Step steps[] = {
        {true, 0, false, 0},                      // unlocked but no rounds left
        {true, 3, true, 1},   {true, 2, true, 1}, // already on: no second wiggle
        {false, 2, false, 1}, {true, 1, true, 2},
    };
    // The steps build on each other. The badge needs the unlock and at least one round left, and a
    // wiggle comes when it turns from off to on: at {true, 3}, then again at {true, 1} after
    // {false, 2} switched it off.
    for (const Step& s : steps) {
        pageEvents.broadcastGameHint({s.unlocked, s.roundsLeft});
        settle();
        EXPECT_EQ(model.gameUnlocked(), s.badge);
        EXPECT_EQ(wiggles.size(), s.wiggles);
    }
}

} // namespace
} // namespace kelu::test
