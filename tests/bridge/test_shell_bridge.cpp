/*
 * Tests the typed bridge between a page and the shell, in both directions. For calls, the
 * fixture's answer() registers a command with a fixed result, and the test checks the arguments it
 * received and the value or error the bridge made of the result. For events, the test sends JSON
 * on the EventBus, or broadcasts through a bridge, and collects what the subscribed handlers get.
 * The checks on events follow drainEvents, so they hold for queued delivery too. A last test
 * covers which addresses may be opened.
 */
#include "bridge/ShellBridge.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelu;
using namespace kelu::bridge;
using kelu::test::await;

namespace
{

class ShellBridgeTest : public ::testing::Test
{
protected:
    // The bridge is built from the table and the bus, so both must be declared before it: members
    // are constructed in that order and destroyed in reverse.
    ShellBridgeTest() : bridge(table, bus) {}

    // Registers a command that records its arguments and answers `answer`.
    void answer(const QString& name, store::CommandResult result)
    {
        // The handler runs after answer() has returned, so it keeps its own copies of the name and
        // the result. A second call of the same command overwrites the recorded arguments.
        table.addSync(name, [this, name, result](const store::Args& a) {
            received.insert(name, a.values());
            return result;
        });
    }

    store::CommandTable table;
    store::EventBus bus;
    ShellBridge bridge;
    QHash<QString, QJsonObject> received;
};

TEST_F(ShellBridgeTest, OperationsSendTheCommandsArgumentNames)
{
    answer("panel_toggle", store::CommandResult::success(PanelStatus{true, "tasks", false}.toJson()));
    answer("export_save", store::CommandResult::success("/home/u/Downloads/x.csv"));
    answer("hotkeys_set", store::CommandResult::success(QJsonArray{}));

    const auto status = await(bridge.togglePanel("tasks"));
    ASSERT_TRUE(status.ok()) << qPrintable(status.error());
    EXPECT_EQ(status.value(), (PanelStatus{true, "tasks", false}));
    EXPECT_EQ(received["panel_toggle"]["view"], QJsonValue("tasks"));
    // The time isn't predictable, so only a lower bound is checked. It is still enough to tell
    // milliseconds from seconds, which would be around 1.7e9.
    EXPECT_TRUE(received["panel_toggle"]["requestedAt"].toDouble() > 1.7e12)
        << "requestedAt is the page's now";

    EXPECT_EQ(await(bridge.saveExport("x.csv", "a;b")).value(), "/home/u/Downloads/x.csv");
    EXPECT_EQ(received["export_save"], (QJsonObject{{"fileName", "x.csv"}, {"contents", "a;b"}}));

    ASSERT_TRUE(await(bridge.setHotkey("capture", "Ctrl+Alt+J")).ok());
    EXPECT_EQ(received["hotkeys_set"], (QJsonObject{{"action", "capture"}, {"accelerator", "Ctrl+Alt+J"}}));
}

TEST_F(ShellBridgeTest, ErrorTextsPassThroughAndWrongShapesFail)
{
    answer("auth_token_set", store::CommandResult::failure("leeres Token"));
    answer("dock_mode_get", store::CommandResult::success(QJsonObject{{"collapsed", true}}));
    // A null token is a successful answer meaning that none is stored, so the call must be ok and
    // its value empty.
    answer("auth_token_get", store::CommandResult::success(QJsonValue()));
    // A text where a boolean belongs must fail instead of being read as consent.
    answer("diagnostics_consent", store::CommandResult::success("yes"));

    EXPECT_EQ(await(bridge.setRefreshToken("")).error(), "leeres Token");
    EXPECT_FALSE(await(bridge.getDockMode()).ok()) << "a dock mode without all its fields is no dock mode";
    const auto token = await(bridge.getRefreshToken());
    ASSERT_TRUE(token.ok());
    EXPECT_FALSE(token.value().has_value());
    EXPECT_FALSE(await(bridge.diagnosticsConsent()).ok());
    EXPECT_FALSE(await(bridge.updaterStatus()).ok()) << "not registered yet";
}

TEST_F(ShellBridgeTest, SubscriptionsDecodeAndEndWithTheirViewOrOnRequest)
{
    QStringList seen;
    auto view = std::make_unique<QObject>();
    // The view given as context bounds the life of the subscription; those made with nullptr have
    // no such owner and go on until they are ended.
    Subscription shows = bridge.onShow(view.get(), [&](const PanelShow& s) { seen << "show:" + s.view; });
    Subscription links = bridge.onInviteLink(nullptr, [&](const QString& url) { seen << url; });
    Subscription hotkeys = bridge.onHotkeyStatus(view.get(), [&](const QList<HotkeyStatus>& list) {
        for (const HotkeyStatus& h : list)
            seen << h.action + ":" + h.accelerator + ":" + h.problem.value_or("-") + ":" +
                        h.suggestions.join(",");
    });

    bus.send("panel:show", PanelShow{"tasks", 1, "capture", "hotkey"}.toJson());
    // The view must be a text. The handler isn't called for this message, so `seen` gets no entry
    // from it.
    bus.send("panel:show", QJsonObject{{"view", 3}}); // malformed: dropped
    bus.send("invite:open", "kelu-widget://invite?x=1");
    // Two entries cover both shapes: one without a problem, shown as "-", and one with a conflict
    // and a suggested replacement.
    bus.send("hotkeys:status",
             toJsonArray(QList<HotkeyStatus>{{"panel", "Ctrl+Alt+Space", std::nullopt, {}},
                                             {"capture", "Ctrl+Alt+N", "conflict", {"Ctrl+Alt+A"}}}));
    bus.send("hotkeys:status", QJsonArray{QJsonObject{{"action", "panel"}}}); // malformed: dropped
    kelu::test::drainEvents();
    EXPECT_EQ(seen, (QStringList{"show:tasks", "kelu-widget://invite?x=1",
                                 "panel:Ctrl+Alt+Space:-:", "capture:Ctrl+Alt+N:conflict:Ctrl+Alt+A"}));

    seen.clear();
    view.reset(); // the view is gone: its handler must not run
    // The other way to end: this subscription has no view, so it stops only through its own
    // handle.
    links.end();
    bus.send("panel:show", PanelShow{"home", 1, std::nullopt, "other"}.toJson());
    bus.send("invite:open", "kelu-widget://invite?x=2");
    kelu::test::drainEvents();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ShellBridgeTest, BroadcastsReachEveryPage)
{
    QStringList seen;
    Subscription a = bridge.onLocale(nullptr, [&](const QString& l) { seen << "a:" + l; });
    // A second bridge on the same table and bus stands for another page of the program.
    ShellBridge otherPage(table, bus);
    Subscription b =
        otherPage.onGameHint(nullptr, [&](const GameHint& h) { seen << QString("b:%1").arg(h.roundsLeft); });
    Subscription c = otherPage.onLocale(nullptr, [&](const QString& l) { seen << "c:" + l; });
    bridge.broadcastLocale("en");
    bridge.broadcastGameHint({true, 2});
    kelu::test::drainEvents();
    // The sender's own page hears the locale too. The order is that of the two broadcasts, then of
    // subscription, so "b:2" comes last although b subscribed before c.
    EXPECT_EQ(seen, (QStringList{"a:en", "c:en", "b:2"}));
}

TEST(OpenUrl, OnlyWebMailAndTelephoneLinks)
{
    for (const char* ok :
         {"https://kelu.app/status/x", "http://127.0.0.1:8080/", "mailto:a@b.de", "tel:+4930123"})
        EXPECT_TRUE(isOpenableUrl(ok)) << ok;
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "kelu-widget://invite",
                                "smb://host/share", "https://", "not a url", ""})
        EXPECT_FALSE(isOpenableUrl(refused)) << refused;
}

} // namespace
