/*
 * Drives DockPageModel against scripted dock and panel commands, with time moved by hand. A call
 * on the model goes through the bridge to DockProcess, which notes it, updates its own mode or
 * panel status and returns that state as JSON; events put on the bus bring changes that the model
 * did not ask for. Tests act, drain the event queue with settle(), then compare both the model's
 * state and the recorded calls. Hover delays run on the manual scheduler, so a test can stop one
 * millisecond short of a limit.
 */
#include "ui/shell/DockPageModel.h"

#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "core/Clock.h"
#include "core/Scheduler.h"

#include "support/QtPrinters.h"
#include "support/RecordingBridge.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using ui::DockPageModel;

// The process's dock and panel commands, scripted: each call is recorded as "name args",
// the dock mode and panel status answered are whatever the test holds.
class DockProcess
{
public:
    DockProcess()
    {
        for (const QString& name : {u"dock_mode_get"_s, u"dock_set_collapsed"_s, u"dock_peek"_s})
            commands.addSync(name, [this, name](const store::Args& args) {
                record(name, args);
                if (name == u"dock_set_collapsed")
                    mode.collapsed = args.values()[u"collapsed"].toBool();
                if (name == u"dock_peek")
                    peek = args.values()[u"peek"].toBool();
                // The answer carries the tab state worked out afresh. With auto-hide on, no peek
                // and the panel closed this is (false || (true && true)) && true, so the tab
                // shows; after dock_peek peek=true the inner part is false and the strip takes its
                // place. A visible panel keeps the tab away even when the dock is collapsed.
                mode.tab = (mode.collapsed || (mode.autoHide && !peek)) && !status.visible;
                return store::CommandResult::success(mode.toJson());
            });
        for (const QString& name : {u"dock_drag_start"_s, u"dock_drag_to"_s, u"dock_drag_end"_s})
            commands.addSync(name, [this, name](const store::Args& args) {
                record(name, args);
                return store::CommandResult::success();
            });
        commands.addSync(u"panel_toggle"_s, [this](const store::Args& args) {
            record(u"panel_toggle"_s, args);
            const QString view = args.values()[u"view"].toString();
            // Asking for the view that is already showing closes the panel; any other request
            // leaves it open. With "home" showing, "home" gives !(true && true) = false, while
            // "tasks" gives true. The comparison needs the old view, so status.view is overwritten
            // afterwards.
            status.visible = !(status.visible && status.view == view);
            status.view = view;
            return store::CommandResult::success(status.toJson());
        });
    }

    // The calls made, without their arguments.
    QStringList names() const
    {
        QStringList out;
        for (const QString& call : calls)
            out.append(call.section(u' ', 0, 0));
        return out;
    }

    // The bridge is constructed from the two members above it, so they have to be declared first.
    store::CommandTable commands;
    store::EventBus events;
    RecordingBridge bridge{commands, events};
    bridge::DockMode mode;
    bridge::PanelStatus status;
    bool peek = false;
    QStringList calls;

private:
    // Writes a call as its name and then key=value pairs joined by commas, such as "dock_drag_to
    // delta=20". The requestedAt argument is left out so that expected strings need no time in
    // them, and trimmed() removes the space left behind a call without arguments.
    void record(const QString& name, const store::Args& args)
    {
        QStringList values;
        for (auto it = args.values().begin(); it != args.values().end(); ++it)
            if (it.key() != u"requestedAt")
                values.append(it.key() + u'=' + it.value().toVariant().toString());
        calls.append((name + u' ' + values.join(u',')).trimmed());
    }
};

class DockPage : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the handlers are registered by the time start()
    // can call them.
    DockPage() { model.start(); }

    void settle() { drainEvents(); }

    // Declaration order carries the dependencies: the scheduler takes the clock, and the model
    // takes the process's bridge and the scheduler. The model is therefore built last and
    // destroyed first.
    core::ManualClock clock{1'700'000'000'000};
    core::ManualScheduler scheduler{clock};
    DockProcess process;
    DockPageModel model{process.bridge, scheduler};
};

TEST_F(DockPage, ViewButtonsToggleThePanelAndMarkTheOpenView)
{
    settle();
    model.activateView(u"tasks"_s);
    settle();
    EXPECT_EQ(model.currentView(), u"tasks"_s);
    model.activateView(u"home"_s);
    settle();
    EXPECT_EQ(model.currentView(), u"home"_s);
    model.activateView(u"home"_s);
    settle();
    EXPECT_EQ(model.currentView(), QString());

    // The agent is still to come: its button does nothing.
    process.calls.clear();
    model.activateView(u"agent"_s);
    settle();
    EXPECT_TRUE(process.calls.isEmpty());
    EXPECT_FALSE(DockPageModel::isAvailable(u"agent"_s));

    // A panel opened elsewhere (hotkey, tray) is marked too.
    bridge::PanelStatus shown{true, u"calendar"_s, false};
    process.events.send(u"panel:status"_s, shown.toJson());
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
        {"collapsed", true, false, u"dock_set_collapsed collapsed=false"_s},
        {"auto-hide", false, true, u"dock_peek peek=true"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process outlives a case, and a peek left on from an auto-hide case would make the
        // tab formula false. Resetting it keeps the cases independent of their order.
        process.peek = false;
        process.mode = {c.collapsed, c.autoHide, u"right"_s, true};
        process.events.send(u"dock:mode"_s, process.mode.toJson());
        settle();
        ASSERT_TRUE(model.tab());
        process.calls.clear();
        model.activateTab();
        settle();
        EXPECT_EQ(process.calls, QStringList{c.call});
        EXPECT_FALSE(model.tab());
    }
}

TEST_F(DockPage, AutoHideOpensAfterRestingOnTheTabAndClosesAfterLeavingTheStrip)
{
    process.mode = {false, true, u"left"_s, true};
    process.events.send(u"dock:mode"_s, process.mode.toJson());
    settle();
    // Drops what start-up recorded, so the emptiness check below speaks for the hovering alone.
    process.calls.clear();

    // Passing over the tab quickly does nothing.
    model.tabHovered(true);
    // One millisecond short of the limit. Leaving must cancel the wait: a timer still pending
    // would fire within the 1000 ms that follow and record a peek.
    scheduler.advance(DockPageModel::kTabHoverMs - 1);
    model.tabHovered(false);
    scheduler.advance(1000);
    settle();
    EXPECT_TRUE(process.calls.isEmpty());

    model.tabHovered(true);
    // The limit itself counts as rested: exactly kTabHoverMs is enough to peek.
    scheduler.advance(DockPageModel::kTabHoverMs);
    settle();
    EXPECT_EQ(process.calls, QStringList{u"dock_peek peek=true"_s});
    ASSERT_FALSE(model.tab());

    // Leaving and coming back in time keeps it open; staying away closes it.
    process.calls.clear();
    model.stripHovered(false);
    // The same boundary on the way out: returning with 1 ms left must cancel the closing, or the
    // next 1000 ms would record peek=false.
    scheduler.advance(DockPageModel::kLeaveMs - 1);
    model.stripHovered(true);
    scheduler.advance(1000);
    settle();
    EXPECT_TRUE(process.calls.isEmpty());
    model.stripHovered(false);
    scheduler.advance(DockPageModel::kLeaveMs);
    settle();
    EXPECT_EQ(process.calls, QStringList{u"dock_peek peek=false"_s});
    EXPECT_TRUE(model.tab());
}

TEST_F(DockPage, DraggingSendsAtMostOneMovePerFrameAndTheFinalPositionOnRelease)
{
    settle();
    process.calls.clear();
    QSignalSpy frames(&model, &DockPageModel::frameWanted);

    model.gripPressed(500);
    // Twenty moves ask for a single frame, and they are not sent until frameDrawn(). By then the
    // newest position is 520, so the one move sent is 520 - 500 = 20.
    for (int y = 501; y <= 520; ++y)
        model.gripMoved(y);
    EXPECT_EQ(frames.size(), 1);
    model.frameDrawn();
    model.frameDrawn(); // nothing new moved: nothing sent
    model.gripMoved(530);
    model.gripMoved(540);
    model.frameDrawn();
    // Release does not wait for a frame: it sends 545 - 500 = 45 and then the end. Deltas count
    // from the press at 500, not from the move before, hence 20, 40, 45.
    model.gripReleased(545);
    settle();

    EXPECT_EQ(process.calls,
              (QStringList{u"dock_drag_start"_s, u"dock_drag_to delta=20"_s, u"dock_drag_to delta=40"_s,
                           u"dock_drag_to delta=45"_s, u"dock_drag_end"_s}));

    // Arrow keys on the grip: one whole drag each.
    process.calls.clear();
    // These two calls give -24 and 96, the second being four steps of 24 the other way. Each is
    // wrapped in its own start and end, so no drag stays open between key presses.
    model.gripKey(true, false);
    model.gripKey(false, true);
    settle();
    EXPECT_EQ(process.calls,
              (QStringList{u"dock_drag_start"_s, u"dock_drag_to delta=-24"_s, u"dock_drag_end"_s,
                           u"dock_drag_start"_s, u"dock_drag_to delta=96"_s, u"dock_drag_end"_s}));
}

TEST_F(DockPage, TheGameButtonWigglesOnlyWhenTheGameBecomesAvailable)
{
    QSignalSpy wiggles(&model, &DockPageModel::wiggle);
    struct Step {
        bool unlocked;
        double roundsLeft;
        bool badge;
        // The running total since the spy was made, not the count for this step.
        int wiggles;
    };
    const Step steps[] = {
        {true, 0, false, 0},                      // unlocked but no rounds left
        {true, 3, true, 1},   {true, 2, true, 1}, // already on: no second wiggle
        {false, 2, false, 1}, {true, 1, true, 2},
    };
    // The steps share one model and build on each other. The badge needs both the unlock and a
    // round left; the wiggle comes when it goes from off to on, so the last step reaches 2 because
    // the one before it switched the badge off.
    for (const Step& s : steps) {
        process.events.send(u"game:hint"_s, bridge::GameHint{s.unlocked, s.roundsLeft}.toJson());
        settle();
        EXPECT_EQ(model.gameUnlocked(), s.badge);
        EXPECT_EQ(wiggles.size(), s.wiggles);
    }
}

} // namespace
} // namespace kelu::test
