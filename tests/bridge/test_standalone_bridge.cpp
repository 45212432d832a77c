/*
 * Tests the bridge that answers in place of a shell when a page runs without one. A table of
 * commands with their arguments and expected JSON goes through invoke(), one fresh bridge per row,
 * so no row sees what another changed. The remaining tests use the typed calls for behaviour that
 * needs more than one step: hotkeys, the refresh token, exported files and the panel's opening
 * event.
 */
#include "bridge/StandaloneBridge.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelu::bridge;
using kelu::test::await;

namespace
{

struct FallbackCase {
    const char* command;
    QJsonObject args;
    QJsonValue expected;

    // GoogleTest finds this function by argument type and uses it to show the parameter; without
    // it a failing case would be printed as raw bytes.
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.command; }
};

class StandaloneFallback : public ::testing::TestWithParam<FallbackCase>
{
};

// Builds the expected value with the same toJson the program has, so the table doesn't repeat the
// field names.
QJsonObject dockMode(bool collapsed, bool autoHide, const char* side, bool tab)
{
    return DockMode{collapsed, autoHide, side, tab}.toJson();
}

TEST_P(StandaloneFallback, AnswersWithoutAShell)
{
    StandaloneBridge bridge;
    const auto r = await(bridge.invoke(GetParam().command, GetParam().args));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), GetParam().expected) << GetParam().command;
}

// A setter answers with the defaults plus its own change. Collapsing the dock also turns `tab` on,
// peeking changes nothing in the dock mode, and panel_toggle shows a panel that starts out hidden.
// Commands with nothing to report answer null, which still counts as success.
INSTANTIATE_TEST_SUITE_P(
    Table, StandaloneFallback,
    ::testing::Values(
        FallbackCase{"diagnostics_consent", {}, false},
        FallbackCase{"updater_status", {}, QJsonObject{{"enabled", false}, {"currentVersion", "0.0.0"}}},
        FallbackCase{"updater_check", {{"channel", "beta"}}, QJsonValue()},
        FallbackCase{"autostart_get", {}, true}, FallbackCase{"autostart_set", {{"enabled", false}}, false},
        FallbackCase{"dock_mode_get", {}, dockMode(false, false, "right", false)},
        FallbackCase{"dock_set_collapsed", {{"collapsed", true}}, dockMode(true, false, "right", true)},
        FallbackCase{"dock_set_auto_hide", {{"enabled", true}}, dockMode(false, true, "right", false)},
        FallbackCase{"dock_set_side", {{"side", "left"}}, dockMode(false, false, "left", false)},
        FallbackCase{"dock_peek", {{"peek", true}}, dockMode(false, false, "right", false)},
        FallbackCase{"panel_toggle",
                     {{"view", "tasks"}, {"requestedAt", 1}},
                     QJsonObject{{"visible", true}, {"view", "tasks"}, {"focusMode", false}}},
        FallbackCase{"panel_set_focus_mode",
                     {{"enabled", true}},
                     QJsonObject{{"visible", false}, {"view", QJsonValue()}, {"focusMode", true}}},
        FallbackCase{"privacy_set_hide_in_fullscreen",
                     {{"enabled", false}},
                     QJsonObject{{"hideFromCapture", true}, {"applied", true}, {"hideInFullscreen", false}}},
        FallbackCase{"shell_pause", {{"untilMs", 5}}, QJsonValue()}));

TEST(StandaloneBridge, HotkeysAreTheDefaultsWithOneReplaced)
{
    StandaloneBridge bridge;
    const auto list = await(bridge.setHotkey("capture", "Ctrl+Shift+J"));
    ASSERT_TRUE(list.ok());
    // The list keeps its length and order, so the new accelerator appears at the place of
    // "capture" and its neighbours keep their defaults.
    ASSERT_EQ(list.value().size(), 3);
    EXPECT_EQ(list.value()[0].accelerator, "Ctrl+Alt+Space");
    EXPECT_EQ(list.value()[1].accelerator, "Ctrl+Shift+J");
    EXPECT_EQ(list.value()[2].accelerator, "Ctrl+Alt+K");
    EXPECT_FALSE(list.value()[1].problem.has_value());
}

TEST(StandaloneBridge, TokenLivesInThePageOnly)
{
    StandaloneBridge bridge;
    EXPECT_FALSE(await(bridge.getRefreshToken()).value().has_value());
    ASSERT_TRUE(await(bridge.setRefreshToken("t1")).ok());
    EXPECT_EQ(await(bridge.getRefreshToken()).value(), std::optional<QString>("t1"));
    ASSERT_TRUE(await(bridge.clearRefreshToken()).ok());
    EXPECT_FALSE(await(bridge.getRefreshToken()).value().has_value());
    // The bridge says itself that there is no shell behind it.
    EXPECT_FALSE(StandaloneBridge().hasShell());
}

TEST(StandaloneBridge, ExportLandsInItsFolderUnderItsOwnNameOnly)
{
    // Removed with its contents when the test ends.
    QTemporaryDir dir;
    StandaloneBridge bridge(dir.path());
    EXPECT_EQ(await(bridge.saveExport("report.csv", "a;b")).value(), "report.csv");
    // The directories in the name are dropped, so the file lands in the given folder and the
    // answer is the bare name "escape.csv".
    EXPECT_EQ(await(bridge.saveExport("../../escape.csv", "x")).value(), "escape.csv");
    EXPECT_TRUE(QFile::exists(dir.filePath("escape.csv")));
    QFile f(dir.filePath("report.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a;b");
}

TEST(StandaloneBridge, PanelOpensOnHomeOnceAndOtherEventsNeverFire)
{
    StandaloneBridge bridge;
    QList<PanelShow> shows;
    int others = 0;
    Subscription s = bridge.onShow(nullptr, [&](const PanelShow& show) { shows << show; });
    Subscription t = bridge.onStatus(nullptr, [&](const PanelStatus&) { ++others; });
    // Ended before the events are drained. As `others` must stay 0, the opening event may not be
    // delivered from inside onShow, and an ended subscription must not get it later.
    Subscription ended = bridge.onShow(nullptr, [&](const PanelShow&) { ++others; });
    ended.end();
    bridge.broadcastLocale("en");
    kelu::test::drainEvents();
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows[0].view, "home");
    // As a lower bound this shows a current time in milliseconds, not a zero or a count of
    // seconds.
    EXPECT_GT(shows[0].requestedAt, 1.7e12);
    EXPECT_EQ(others, 0);
}

} // namespace
