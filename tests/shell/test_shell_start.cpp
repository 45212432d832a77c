#include "ManualTiming.h"
#include "platform/fake/FakePlatform.h"
#include "shell/BlurCheck.h"
#include "shell/DockPanelController.h"
#include "shell/Shell.h"
#include "shell/ShellWindows.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "store/MemoryCredentialStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Kelu_UiPlugin)

using namespace kelu;
using kelu::test::await;

namespace
{

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Kelu/Ui/Main.qml"));

// A fresh account: empty folders, one 1920 × 1080 monitor at scale 1.
class ShellStart : public ::testing::Test
{
protected:
    ShellStart()
    {
        platform.setMonitors({{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}});
        platform.setRoamingAppDataDir(home.filePath("roaming"));
        platform.setLocalAppDataDir(home.filePath("local"));
        platform.setDownloadsDir(home.filePath("Downloads"));
    }

    // With the system's clock and timers unless the test brings its own.
    std::unique_ptr<shell::Shell> startShell(shell::Timing* timing = nullptr)
    {
        auto s = timing
                     ? std::make_unique<shell::Shell>(platform, credentials, shell::defaultFolders(platform),
                                                      *timing)
                     : std::make_unique<shell::Shell>(platform, credentials, shell::defaultFolders(platform));
        s->events().connect(&s->events(), &store::EventBus::delivered,
                            [this](const QString& name, const QJsonValue& payload) {
                                events.append({name, payload});
                            });
        const auto error = s->start(engine, kPage);
        EXPECT_FALSE(error.has_value()) << qPrintable(error.value_or(""));
        kelu::test::drainEvents();
        return s;
    }

    QString settingsFile(const char* name) const
    {
        return shell::defaultFolders(platform).settings + "/" + name;
    }

    void writeSettings(const char* name, const QByteArray& text) const
    {
        QDir().mkpath(shell::defaultFolders(platform).settings);
        QFile f(settingsFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray readSettings(const char* name) const
    {
        QFile f(settingsFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& e : events)
            names << e.first;
        return names;
    }

    QTemporaryDir home;
    platform::FakePlatform platform;
    store::MemoryCredentialStore credentials;
    QQmlEngine engine;
    QList<QPair<QString, QJsonValue>> events;
};

TEST_F(ShellStart, FirstStartPlacesTheDockSwitchesAutostartOnAndLeavesTheMarker)
{
    const auto shell = startShell();
    QQuickView* dock = shell->windows().dock();
    QQuickView* panel = shell->windows().panel();
    ASSERT_TRUE(dock && panel);
    EXPECT_EQ(platform.geometrySetFor(*dock), QRect(1920 - 8 - 56, 362, 56, 356));
    EXPECT_EQ(platform.showCount(*dock), 1) << "the dock is shown without taking focus";
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(dock->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dock->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(platform.keptOutOfTaskbar(*dock) && platform.keptOutOfTaskbar(*panel));
    EXPECT_EQ(dock->rootObject()->property("window"), "dock");
    EXPECT_EQ(panel->rootObject()->property("window"), "panel");

    EXPECT_EQ(platform.autostartRequests(), QList<bool>{true});
    EXPECT_EQ(readSettings("autostart.json"), R"({"initialized":true})");
    EXPECT_EQ(eventNames(), (QStringList{"dock:mode", "hotkeys:status"}));
    EXPECT_EQ(events[0].second,
              (QJsonObject{{"collapsed", false}, {"autoHide", false}, {"side", "right"}, {"tab", false}}));
    EXPECT_FALSE(QFile::exists(settingsFile("dock.json"))) << "nothing is written until a value changes";
}

TEST_F(ShellStart, LaterStartsLeaveAutostartAsTheUserSetIt)
{
    startShell().reset();
    platform.setAutostartState(false); // the user switched it off meanwhile
    startShell();
    EXPECT_EQ(platform.autostartRequests(), QList<bool>{true});
    EXPECT_FALSE(platform.autostartState());
}

TEST_F(ShellStart, FailedAutostartWritesNoMarkerAndIsTriedAgain)
{
    platform.setAutostartFailure("Zugriff verweigert");
    startShell().reset();
    EXPECT_FALSE(QFile::exists(settingsFile("autostart.json")));
    platform.setAutostartFailure("");
    startShell();
    EXPECT_TRUE(platform.autostartState());
    EXPECT_TRUE(QFile::exists(settingsFile("autostart.json")));
}

TEST_F(ShellStart, DockSettingsFromFileAndDefaultsForAMalformedOne)
{
    writeSettings("dock.json", R"({"positions":{"DP-1":0},"side":"left","unknown":1})");
    auto shell = startShell();
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()), QRect(8, 0, 56, 356));
    shell.reset();

    writeSettings("dock.json", R"({"positions":{"DP-1":0},"side":"left","collapsed":"yes"})");
    shell = startShell();
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()), QRect(1920 - 64, 362, 56, 356));
}

TEST_F(ShellStart, CollapsedDockStartsAsATab)
{
    writeSettings("dock.json", R"({"collapsed":true})");
    const auto shell = startShell();
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()),
              QRect(1920 - 6, 362 + (356 - 96) / 2, 6, 96));
}

TEST_F(ShellStart, WithoutAnyMonitorTheDockIsNotPlacedAndTheStartGoesOn)
{
    platform.setMonitors({}, -1);
    const auto shell = startShell();
    EXPECT_FALSE(platform.geometrySetFor(*shell->windows().dock()).has_value());
}

TEST_F(ShellStart, APageWithAnyOtherWindowLabelIsThePanel)
{
    QQmlComponent page(&engine, kPage);
    for (const char* label : {"sidebar", "", "Dock"}) {
        SCOPED_TRACE(label);
        std::unique_ptr<QObject> root(page.createWithInitialProperties({{"windowLabel", QString(label)}}));
        ASSERT_TRUE(root) << qPrintable(page.errorString());
        EXPECT_EQ(root->property("window"), "panel");
    }
}

TEST_F(ShellStart, APageThatDoesNotLoadFailsTheStart)
{
    shell::Shell s(platform, credentials, shell::defaultFolders(platform));
    const auto error = s.start(engine, QUrl("qrc:/no/such/page.qml"));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("dock"));
}

TEST_F(ShellStart, DiagnosticsConsentFollowsItsFile)
{
    struct Case {
        const char* file;
        bool consent;
    };
    for (const Case c : {Case{nullptr, false}, Case{R"({"consent":true})", true},
                         Case{R"({"consent":"yes"})", false}, Case{"{consent", false}}) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        QFile::remove(settingsFile("diagnostics.json"));
        if (c.file)
            writeSettings("diagnostics.json", c.file);
        const auto shell = startShell();
        EXPECT_EQ(await(shell->commands().call("diagnostics_consent")).value, QJsonValue(c.consent));
    }
}

TEST_F(ShellStart, DiagnosticsCommands)
{
    auto shell = startShell();
    ASSERT_TRUE(await(shell->commands().call("diagnostics_set_consent", {{"enabled", true}})).ok());
    EXPECT_EQ(readSettings("diagnostics.json"), "{\n  \"consent\": true\n}");
    EXPECT_EQ(await(shell->commands().call("diagnostics_consent")).value, QJsonValue(true));
    const auto panic = await(shell->commands().call("diagnostics_test_panic"));
    EXPECT_EQ(panic.error, "nicht verfügbar");

    shell.reset();
    shell = startShell();
    EXPECT_EQ(await(shell->commands().call("diagnostics_consent")).value, QJsonValue(true))
        << "kept across starts";
}

TEST_F(ShellStart, TheTrayTakesEnglishOnlyForExactlyEn)
{
    auto shell = startShell();
    EXPECT_EQ(shell->trayLocale(), "de");
    struct Case {
        const char* locale;
        const char* tray;
    };
    for (const Case& c :
         {Case{"en", "en"}, Case{"EN", "de"}, Case{"fr", "de"}, Case{"en", "en"}, Case{"de", "de"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_TRUE(await(shell->commands().call("tray_set_locale", {{"locale", c.locale}})).ok());
        EXPECT_EQ(shell->trayLocale(), c.tray);
    }
    // A call without the text is refused and changes nothing.
    EXPECT_FALSE(await(shell->commands().call("tray_set_locale", {})).ok());
    EXPECT_EQ(shell->trayLocale(), "de");
}

TEST_F(ShellStart, ConsentStaysSetWhenItsFileCannotBeWritten)
{
    auto shell = startShell();
    // A folder where the file should be.
    QDir().mkpath(settingsFile("diagnostics.json"));
    const auto r = await(shell->commands().call("diagnostics_set_consent", {{"enabled", true}}));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(await(shell->commands().call("diagnostics_consent")).value, QJsonValue(true));
}

struct LinkCase {
    const char* url;
    const char* event; // nullptr: ignored
};

TEST_F(ShellStart, DeepLinksOpenThePanelThenReachThePages)
{
    const auto shell = startShell();
    for (const LinkCase c : {LinkCase{"kelu-widget://auth/callback?code=abc&state=xyz", "auth:callback"},
                             LinkCase{"kelu-widget://invite?token=t1", "invite:open"},
                             LinkCase{"kelu-widget://unknown/path?x=1", nullptr}}) {
        SCOPED_TRACE(c.url);
        shell->dockPanel().hidePanel();
        kelu::test::drainEvents();
        events.clear();

        shell->handleLaunch({"kelu-widget", c.url}, false);
        kelu::test::drainEvents();
        if (!c.event) {
            EXPECT_TRUE(events.isEmpty());
            EXPECT_FALSE(shell->windows().panel()->isVisible());
            continue;
        }
        EXPECT_TRUE(shell->windows().panel()->isVisible());
        const QStringList names = eventNames();
        ASSERT_EQ(names.last(), c.event);
        EXPECT_EQ(events.last().second, QJsonValue(c.url)) << "the whole URL, query included";
        const auto show =
            std::find_if(events.begin(), events.end(), [](auto& e) { return e.first == "panel:show"; });
        ASSERT_NE(show, events.end());
        EXPECT_LT(show - events.begin(), names.size() - 1) << "the panel opens before the event";
        const QJsonObject payload = show->second.toObject();
        EXPECT_EQ(payload["view"], "home");
        EXPECT_TRUE(payload["intent"].isNull());
        EXPECT_EQ(payload["source"], "other");
    }
}

TEST_F(ShellStart, SecondLaunchOpensThePanelWithItsLastView)
{
    const auto shell = startShell();
    ASSERT_FALSE(
        shell->dockPanel().showPanel("tasks", 1, shell::PanelIntent::None, shell::PanelSource::Click));
    shell->dockPanel().hidePanel();
    kelu::test::drainEvents();
    events.clear();

    shell->handleLaunch({"kelu-widget"}, true);
    kelu::test::drainEvents();
    EXPECT_TRUE(shell->windows().panel()->isVisible());
    EXPECT_TRUE(eventNames().contains("panel:show"));
    for (const auto& e : events) {
        if (e.first == "panel:show") {
            EXPECT_EQ(e.second.toObject()["view"], "tasks");
        }
    }
    EXPECT_FALSE(eventNames().contains("auth:callback"));
}

TEST_F(ShellStart, ShowingThePanelPlacesItBesideTheDock)
{
    const auto shell = startShell();
    ASSERT_FALSE(shell->dockPanel().showPanelWithLastView(shell::PanelSource::Tray));
    const QRect dock(1920 - 64, 362, 56, 356);
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().panel()), QRect(dock.x() - 8 - 420, 16, 420, 1048));
    EXPECT_EQ(shell->dockPanel().panelStatus(),
              (QJsonObject{{"visible", true}, {"view", "home"}, {"focusMode", false}}));
}

TEST_F(ShellStart, TheDockFollowsTheUserFromTheStart)
{
    const platform::Monitor second{"DP-2", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1.0};
    platform.setMonitors({{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}, second});
    platform.setForegroundWindow(platform::ForegroundWindow{1, 4242, "Notepad", {2400, 100, 600, 400}, {}});
    test::ManualTiming timing;
    const auto shell = startShell(&timing);
    timing.advance(500);
    EXPECT_EQ(platform.monitorOf(*shell->windows().dock()), second);
}

TEST_F(ShellStart, LeavingBothWindowsHidesThePanel)
{
    test::ManualTiming timing;
    const auto shell = startShell(&timing);
    ASSERT_TRUE(await(shell->commands().call("panel_toggle", {{"view", "tasks"}, {"requestedAt", 1}})).ok());
    QQuickView* panel = shell->windows().panel();
    ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == panel; }));

    QWindow elsewhere;
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == &elsewhere; }));
    timing.advance(shell::BlurCheck::kDelayMs - 1);
    EXPECT_TRUE(panel->isVisible());
    timing.advance(1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(shell->dockPanel().panelStatus()["visible"], false);
}

TEST_F(ShellStart, HotkeysAreRegisteredFromTheirFileAndOpenThePanel)
{
    writeSettings("hotkeys.json", R"({"capture":"Ctrl+Shift+Alt+N"})");
    const auto shell = startShell();
    EXPECT_EQ(platform.hotkeys().registered(),
              (QMap<int, QString>{{0, "Ctrl+Alt+Space"}, {1, "Ctrl+Shift+Alt+N"}, {2, "Ctrl+Alt+K"}}));
    EXPECT_EQ(await(shell->commands().call("hotkeys_get")).value.toArray().at(1)["accelerator"],
              "Ctrl+Shift+Alt+N");

    ASSERT_TRUE(platform.hotkeys().press("Ctrl+Shift+Alt+N"));
    kelu::test::drainEvents();
    EXPECT_TRUE(shell->windows().panel()->isVisible());
    const auto show =
        std::find_if(events.begin(), events.end(), [](auto& e) { return e.first == "panel:show"; });
    ASSERT_NE(show, events.end());
    EXPECT_EQ(show->second["intent"], "capture");
    EXPECT_EQ(show->second["source"], "hotkey");
}

TEST_F(ShellStart, QuitAsksTheProcessToEnd)
{
    const auto shell = startShell();
    bool asked = false;
    QObject::connect(shell.get(), &shell::Shell::quitRequested, [&] { asked = true; });
    EXPECT_TRUE(await(shell->commands().call("shell_quit")).ok());
    EXPECT_TRUE(asked);
}

} // namespace
