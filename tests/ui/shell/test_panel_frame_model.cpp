/*
 * Checks what PanelFrameModel shows and which commands it sends, using a real command table and
 * event bus with scripted answers. The fixture starts the model signed in with its data ready;
 * showPanel() then plays the process's part by sending panel:show, and other events report dock
 * and panel changes. Commands are kept as short strings in `calls`, the views handed to the
 * staleness callback in `staleChecks`. Events and commands are followed by drainEvents() before
 * their effects are read, and the clock moves only when a test advances it.
 */
#include "ui/shell/PanelFrameModel.h"

#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "core/Clock.h"

#include "support/QtPrinters.h"
#include "support/RecordingBridge.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using ui::PanelFrameModel;

constexpr qint64 kNow = 1'700'000'000'000;

class PanelFrame : public ::testing::Test
{
protected:
    PanelFrame()
    {
        for (const QString& name : {u"panel_hide"_s, u"panel_toggle"_s, u"panel_set_focus_mode"_s})
            commands.addSync(name, [this, name](const store::Args& args) {
                // Adds the one argument the tests care about: "panel_set_focus_mode on",
                // "panel_toggle projects", or the bare "panel_hide".
                calls.append(name + (args.values().contains(u"enabled")
                                         ? u" "_s + (args.values()[u"enabled"].toBool() ? u"on"_s : u"off"_s)
                                     : args.values().contains(u"view")
                                         ? u" "_s + args.values()[u"view"].toString()
                                         : QString()));
                // The answer is a default status whatever was asked, so the script keeps no panel
                // state. A test that needs a changed status has to send panel:status itself.
                return store::CommandResult::success(bridge::PanelStatus{}.toJson());
            });
        // Gives the model its starting side, left. It is not added to `calls`, so exact
        // comparisons of that list need no entry for it.
        commands.addSync(u"dock_mode_get"_s, [](const store::Args&) {
            return store::CommandResult::success(bridge::DockMode{false, false, u"left"_s, false}.toJson());
        });
        model.start([this](const bridge::PanelShow& s) { staleChecks.append(s.view); });
        // In order: signed in, data ready, onboarding due. Tests that do not set their own inputs
        // rely on this state.
        model.setInputs({true, true, false});
        drainEvents();
    }

    // Stands in for the process opening the panel. The show is stamped with the manual clock, so
    // time a test adds afterwards is the time since the request.
    void showPanel(const QString& view, std::optional<QString> intent = std::nullopt,
                   const QString& source = u"click"_s)
    {
        events.send(u"panel:show"_s,
                    bridge::PanelShow{view, double(clock.nowMs()), std::move(intent), source}.toJson());
        drainEvents();
    }

    // The bridge is built from the table and the bus, and the model from the bridge and the clock,
    // so the order of these members matters.
    core::ManualClock clock{kNow};
    store::CommandTable commands;
    store::EventBus events;
    RecordingBridge bridge{commands, events};
    PanelFrameModel model{bridge, clock};
    QStringList calls;
    QStringList staleChecks;
};

TEST_F(PanelFrame, TitleAndBodyFollowSignInDataIntentAndSettings)
{
    model.setBuiltViews({u"tasks"_s});
    struct Case {
        const char* name;
        PanelFrameModel::Inputs inputs;
        QString view;
        std::optional<QString> intent;
        bool settings;
        QString title;
        QString body;
    };
    // The rows fix the precedence: settings come before sign-in, sign-in and onboarding before the
    // view. The capture intent replaces the view's title and body, and without data its body is
    // "capture-loading". Since "tasks" is the one built view, "home" falls back to the placeholder
    // even with data ready.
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
        {"capture", {true, true, false}, u"tasks"_s, u"capture"_s, false, u"capture.title"_s, u"capture"_s},
        {"capture loading",
         {true, false, false},
         u"tasks"_s,
         u"capture"_s,
         false,
         u"capture.title"_s,
         u"capture-loading"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setInputs(c.inputs);
        showPanel(c.view, c.intent);
        // A toggle opens the settings here because the show just closed them. The two settings
        // cases follow one another: if the second show left them open, this call would close them
        // and the body would be "sign-in".
        if (c.settings)
            model.toggleSettings();
        EXPECT_EQ(model.titleKey(), c.title);
        EXPECT_EQ(model.body(), c.body);
    }
}

TEST_F(PanelFrame, EachShowClosesSettingsChecksStalenessAndOpensThePaletteForTheCommandIntent)
{
    model.toggleSettings();
    showPanel(u"tasks"_s);
    EXPECT_FALSE(model.settingsOpen());
    EXPECT_FALSE(model.paletteOpen());
    EXPECT_EQ(staleChecks, QStringList{u"tasks"_s});

    showPanel(u"home"_s, u"command"_s, u"hotkey"_s);
    EXPECT_TRUE(model.paletteOpen());
    EXPECT_EQ(model.view(), u"home"_s);
    // With the palette open, Escape is the palette's; without it, it hides the panel.
    EXPECT_FALSE(model.escapePressed());
    model.closePalette();
    // Two presses of Escape end in one panel_hide: the first returned false and was left to the
    // palette.
    EXPECT_TRUE(model.escapePressed());
    drainEvents();
    EXPECT_EQ(calls, QStringList{u"panel_hide"_s});

    model.paletteShortcut();
    EXPECT_TRUE(model.paletteOpen());
    showPanel(u"home"_s);
    EXPECT_FALSE(model.paletteOpen());

    // Views answer `shown` by taking the keyboard and timing themselves: by then the show's
    // state and the page side's preparations must be in place.
    QStringList seenAtShown;
    // The previous show was for "home", so "capture home" here would mean that the signal came
    // before the staleness check. The exact list also requires a single `shown` for the show.
    QObject::connect(&model, &ui::PanelFrameModel::shown, &model,
                     [&] { seenAtShown << model.body() + u' ' + staleChecks.last(); });
    model.setInputs({true, true, false});
    showPanel(u"tasks"_s, u"capture"_s, u"hotkey"_s);
    EXPECT_EQ(seenAtShown, QStringList{u"capture tasks"_s});
}

TEST_F(PanelFrame, ANavigationTargetSurvivesOnlyTheShowItCaused)
{
    struct Case {
        const char* name;
        QString showView;
        std::optional<QString> intent;
        qint64 afterMs;
        bool kept;
    };
    // The target must be claimed in under 2000 ms, by a show of the same view and without an
    // intent: 1999 keeps it, 2000 drops it.
    const Case cases[] = {
        {"same view, soon", u"projects"_s, {}, 1999, true},
        {"too late", u"projects"_s, {}, 2000, false},
        {"another view", u"tasks"_s, {}, 10, false},
        {"with an intent", u"projects"_s, u"capture"_s, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case away from "projects". Otherwise the navigation after the first case
        // would stay within the open view and send no panel_toggle.
        showPanel(u"home"_s);
        calls.clear();
        model.navigate(u"projects"_s, u"p-1"_s);
        drainEvents();
        EXPECT_EQ(calls, QStringList{u"panel_toggle projects"_s});
        EXPECT_EQ(model.view(), u"projects"_s);
        clock.advance(c.afterMs);
        showPanel(c.showView, c.intent);
        EXPECT_EQ(model.detailTarget().has_value(), c.kept);
    }
    // Navigating within the open view does not toggle the panel.
    calls.clear();
    model.navigate(model.view(), u"x"_s);
    drainEvents();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PanelFrame, HeaderButtonsFocusModeSideAndTheFirstFrameTime)
{
    EXPECT_EQ(model.side(), u"left"_s);
    events.send(u"dock:mode"_s, bridge::DockMode{false, false, u"right"_s, false}.toJson());
    drainEvents();
    EXPECT_EQ(model.side(), u"right"_s);

    model.toggleFocusMode();
    drainEvents();
    // The script's answer does not report focus mode as on, so the event has to. The next toggle
    // starts from that reported state, which is why it sends "off".
    events.send(u"panel:status"_s, bridge::PanelStatus{true, u"tasks"_s, true}.toJson());
    drainEvents();
    EXPECT_TRUE(model.focusMode());
    model.toggleFocusMode();
    model.close();
    drainEvents();
    EXPECT_EQ(calls,
              (QStringList{u"panel_set_focus_mode on"_s, u"panel_set_focus_mode off"_s, u"panel_hide"_s}));

    showPanel(u"tasks"_s);
    clock.advance(37);
    // The first frame after the show fixes the time at 37; the next one, at 37 + 100 = 137, must
    // leave it alone.
    model.frameDrawn();
    clock.advance(100);
    model.frameDrawn(); // later frames of the same show do not count
    EXPECT_EQ(model.firstFrameMs(), 37);
}

} // namespace
} // namespace kelu::test
