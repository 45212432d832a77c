/*
 * Checks what the panel's frame displays and which calls it makes, with a fake dock panel in place
 * of the real one and a clock moved by hand. Shows, modes and statuses go in through the fake. The
 * model turns them, together with its inputs and the user's actions, into title, body, palette,
 * navigation target and first frame time. Calls travel back as texts in dock.calls. Events are
 * queued on the way, so they are drained before results that depend on them are read.
 */
#include "ui/frame/PanelFrameModel.h"

#include "core/Clock.h"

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
using ui::PanelFrameModel;

constexpr qint64 kNow = 1'700'000'000'000;

// Leaves the model signed in, with data ready and no onboarding, and with the calls made during
// the start already cleared. Tests therefore see just their own calls.
class PanelFrame : public ::testing::Test
{
protected:
    PanelFrame()
    {
        // Set before start(), which is how the model knows the left side without a mode event.
        dock.mode.side = services::DockSide::Left;
        // The callback stands for the page side's preparations for a show. Recording the view lets
        // tests check that it ran, and for which show.
        model.start([this](const services::PanelShow& s) { staleChecks.append(s.view); });
        model.setInputs({true, true, false});
        drainEvents();
        dock.calls.clear();
    }

    void showPanel(const QString& view, services::PanelIntent intent = services::PanelIntent::None,
                   services::PanelSource source = services::PanelSource::Click)
    {
        // The request carries the current time of the manual clock, so whatever a test advances
        // afterwards counts as time since the request.
        dock.sendShow({view, clock.nowMs(), intent, source});
        drainEvents();
    }

    core::ManualClock clock{kNow};
    FakeDockPanel dock;
    PanelFrameModel model{dock, clock};
    QStringList staleChecks;
};

TEST_F(PanelFrame, TitleAndBodyFollowSignInDataIntentAndSettings)
{
    model.setBuiltViews({u"tasks"_s});
    struct Case {
        const char* name;
        // In order: signed in, data ready, onboarding due.
        PanelFrameModel::Inputs inputs;
        QString view;
        services::PanelIntent intent;
        bool settings;
        QString title;
        QString body;
    };
    const Case cases[] = {
        {"signed out", {false, false, false}, u"tasks"_s, {}, false, u"auth.title"_s, u"sign-in"_s},
        {"settings win", {true, true, false}, u"tasks"_s, {}, true, u"panel.settings"_s, u"settings"_s},
        {"settings signed out",
         {false, false, false},
         u"home"_s,
         {},
         true,
         u"panel.settings"_s,
         u"settings"_s},
        {"onboarding", {true, true, true}, u"tasks"_s, {}, false, u"onboarding.title"_s, u"onboarding"_s},
        {"built view", {true, true, false}, u"tasks"_s, {}, false, u"nav.tasks"_s, u"tasks"_s},
        {"data not ready", {true, false, false}, u"tasks"_s, {}, false, u"nav.tasks"_s, u"placeholder"_s},
        {"view not built", {true, true, false}, u"home"_s, {}, false, u"nav.home"_s, u"placeholder"_s},
        {"capture",
         {true, true, false},
         u"tasks"_s,
         services::PanelIntent::Capture,
         false,
         u"capture.title"_s,
         u"capture"_s},
        {"capture loading",
         {true, false, false},
         u"tasks"_s,
         services::PanelIntent::Capture,
         false,
         u"capture.title"_s,
         u"capture-loading"_s},
    };
    // The cases share one model. Settings left open by one case are closed by the next show, so
    // toggleSettings has to come after showPanel and then opens them. Settings win even when
    // signed out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setInputs(c.inputs);
        showPanel(c.view, c.intent);
        if (c.settings)
            model.toggleSettings();
        EXPECT_EQ(model.titleKey(), c.title);
        EXPECT_EQ(model.body(), c.body);
    }
}

TEST_F(PanelFrame, EachShowClosesSettingsChecksStalenessAndOpensThePaletteForTheCommandIntent)
{
    // Opened first, so that the show has something to close.
    model.toggleSettings();
    showPanel(u"tasks"_s);
    EXPECT_FALSE(model.settingsOpen());
    EXPECT_FALSE(model.paletteOpen());
    EXPECT_EQ(staleChecks, QStringList{u"tasks"_s});

    // Created after the first show, so the count of one below belongs to the hotkey show alone.
    QSignalSpy shown(&model, &PanelFrameModel::shown);
    showPanel(u"home"_s, services::PanelIntent::Command, services::PanelSource::Hotkey);
    EXPECT_TRUE(model.paletteOpen());
    EXPECT_EQ(model.view(), u"home"_s);
    // The pages see the intent and the source by their names.
    EXPECT_EQ(model.intent(), u"command"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), (QVariantList{u"home"_s, u"hotkey"_s}));
    // With the palette open, Escape is the palette's; without it, it hides the panel.
    EXPECT_FALSE(model.escapePressed());
    model.closePalette();
    EXPECT_TRUE(model.escapePressed());
    drainEvents();
    // A single panelHide: the Escape that was left to the palette sent nothing to the dock.
    EXPECT_EQ(dock.calls, QStringList{u"panelHide"_s});

    model.paletteShortcut();
    EXPECT_TRUE(model.paletteOpen());
    showPanel(u"home"_s);
    EXPECT_FALSE(model.paletteOpen());

    // Views answer `shown` by taking the keyboard and timing themselves: by then the show's
    // state and the page side's preparations must be in place.
    QStringList seenAtShown;
    // Runs inside the emission, so it captures what a view would find at that moment. The last
    // recorded check was for home, so reading tasks here proves that this show's check came before
    // the signal.
    QObject::connect(&model, &ui::PanelFrameModel::shown, &model,
                     [&] { seenAtShown << model.body() + u' ' + staleChecks.last(); });
    model.setInputs({true, true, false});
    showPanel(u"tasks"_s, services::PanelIntent::Capture, services::PanelSource::Hotkey);
    EXPECT_EQ(seenAtShown, QStringList{u"capture tasks"_s});
}

TEST_F(PanelFrame, ANavigationTargetSurvivesOnlyTheShowItCaused)
{
    struct Case {
        const char* name;
        QString showView;
        services::PanelIntent intent;
        // Time between navigating and the show. The target is kept at 1999 ms and dropped at 2000,
        // so the limit itself is already too late.
        qint64 afterMs;
        bool kept;
    };
    const Case cases[] = {
        {"same view, soon", u"projects"_s, {}, 1999, true},
        {"too late", u"projects"_s, {}, 2000, false},
        {"another view", u"tasks"_s, {}, 10, false},
        {"with an intent", u"projects"_s, services::PanelIntent::Capture, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from another view, which makes the navigation below a change of view
        // and drops a target kept by the case before.
        showPanel(u"home"_s);
        dock.calls.clear();
        dock.requestedAts.clear();
        model.navigate(u"projects"_s, u"p-1"_s);
        drainEvents();
        EXPECT_EQ(dock.calls, QStringList{u"panelToggle projects"_s});
        EXPECT_EQ(dock.requestedAts, QList<double>{double(clock.nowMs())});
        // The view has already changed here, before the test sends the matching show.
        EXPECT_EQ(model.view(), u"projects"_s);
        clock.advance(c.afterMs);
        showPanel(c.showView, c.intent);
        EXPECT_EQ(model.detailTarget().has_value(), c.kept);
    }
    // Navigating within the open view does not toggle the panel.
    dock.calls.clear();
    // The target is the view already open, so the detail changes without a panelToggle, which
    // would close the panel.
    model.navigate(model.view(), u"x"_s);
    drainEvents();
    EXPECT_TRUE(dock.calls.isEmpty());
}

TEST_F(PanelFrame, HeaderButtonsFocusModeSideAndTheFirstFrameTime)
{
    EXPECT_EQ(model.side(), u"left"_s);
    dock.sendMode({false, false, services::DockSide::Right, false});
    drainEvents();
    EXPECT_EQ(model.side(), u"right"_s);

    model.toggleFocusMode();
    drainEvents();
    // The toggle sends the opposite of the focus mode the model knows. This status reports it as
    // on, so the next toggle sends false.
    dock.sendStatus({true, u"tasks"_s, true});
    drainEvents();
    EXPECT_TRUE(model.focusMode());
    model.toggleFocusMode();
    model.close();
    drainEvents();
    EXPECT_EQ(dock.calls,
              (QStringList{u"panelSetFocusMode true"_s, u"panelSetFocusMode false"_s, u"panelHide"_s}));

    // Requested at the current clock time; the first frame comes 37 ms later. The second frame, at
    // 137 ms, must leave the 37 standing.
    showPanel(u"tasks"_s);
    clock.advance(37);
    model.frameDrawn();
    clock.advance(100);
    model.frameDrawn(); // later frames of the same show do not count
    EXPECT_EQ(model.firstFrameMs(), 37);
}

} // namespace
} // namespace kelu::test
