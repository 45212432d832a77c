/*
 * Starts the whole shell against a fake platform and checks what a user or the pages would notice:
 * window places, settings files, autostart, hotkeys, links and events. The fixture owns the
 * platform, a temporary home and the event log; startShell builds a shell on them, records its
 * services' events and runs start. Since the fixture outlives each shell, a test can drop one and
 * start another to see what was kept on disk. Events are drained before the log is read, and tests
 * that care about timing bring a manual clock.
 */
#include "EventLog.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "platform/fake/FakePlatform.h"
#include "services/Diagnostics.h"
#include "services/DockPanel.h"
#include "services/Hotkeys.h"
#include "services/Links.h"
#include "services/ShellControl.h"
#include "shell/BlurCheck.h"
#include "shell/DockPanelController.h"
#include "shell/Shell.h"
#include "shell/ShellWindows.h"
#include "store/credentials/MemoryCredentialStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace kelu;
using services::DockMode;
using services::PanelShow;
using services::PanelStatus;

namespace
{

// The shell loads whatever page it is given; this one only shows back its window label.
const QUrl kPage(QStringLiteral("qrc:/test/StandInPage.qml"));

// A fresh account: empty folders, one 1920 × 1080 monitor at scale 1.
class ShellStart : public ::testing::Test
{
protected:
    ShellStart()
    {
        platform.setMonitors({{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}});
        // All three folders lie inside the temporary home, so no test reads or writes the real
        // user's settings.
        platform.setRoamingAppDataDir(home.filePath("roaming"));
        platform.setLocalAppDataDir(home.filePath("local"));
        platform.setDownloadsDir(home.filePath("Downloads"));
    }

    // A clock and timers that move only when the test says so.
    struct ManualTime {
        // The scheduler is built from this clock, so the clock has to be declared first. A test
        // declares its ManualTime before the shell, which is then destroyed before the clock and
        // timers it was given.
        core::ManualClock clock{1'700'000'000'000};
        core::ManualScheduler scheduler{clock};
    };

    // With the system's clock and timers unless the test brings its own. The events of the
    // shell's services are recorded from the start on.
    std::unique_ptr<shell::Shell> startShell(ManualTime* time = nullptr)
    {
        // Both branches use the same platform, credentials and folders; they differ in the source
        // of time alone.
        auto s = time
                     ? std::make_unique<shell::Shell>(platform, credentials, shell::defaultFolders(platform),
                                                      time->clock, time->scheduler)
                     : std::make_unique<shell::Shell>(platform, credentials, shell::defaultFolders(platform));
        // Emptied here so that a second start within one test begins with a fresh log. Watching
        // has to come before start, or the events sent during the start would be missed.
        events.clear();
        events.watch(s->services().dockPanel);
        events.watch(s->services().hotkeys);
        events.watch(s->services().links);
        const auto error = s->start(engine, kPage);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller gets the shell even after a failed start.
        EXPECT_FALSE(error.has_value()) << qPrintable(error.value_or(""));
        // Lets events that are still queued arrive, so the caller can look at the log at once.
        kelu::test::drainEvents();
        return s;
    }

    // Built from the same defaultFolders call that startShell hands to the shell, so both sides
    // mean the same file.
    QString settingsFile(const char* name) const
    {
        return shell::defaultFolders(platform).settings + "/" + name;
    }

    // To be called before startShell when the shell should find the text at its start. A failed
    // ASSERT leaves this helper but not the test that called it.
    void writeSettings(const char* name, const QByteArray& text) const
    {
        // On a fresh account the settings folder does not exist yet, and QFile does not create
        // folders.
        QDir().mkpath(shell::defaultFolders(platform).settings);
        QFile f(settingsFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A missing file and an empty one both read as empty; tests that need the difference ask
    // QFile::exists.
    QByteArray readSettings(const char* name) const
    {
        QFile f(settingsFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the folder goes last, after the objects that were
    // told to use it. Shells are locals of the test bodies and end before any of these members.
    QTemporaryDir home;
    platform::FakePlatform platform;
    store::MemoryCredentialStore credentials;
    QQmlEngine engine;
    test::EventLog events;
};

TEST_F(ShellStart, FirstStartPlacesTheDockSwitchesAutostartOnAndLeavesTheMarker)
{
    const auto shell = startShell();
    QQuickView* dock = shell->windows().dock();
    QQuickView* panel = shell->windows().panel();
    ASSERT_TRUE(dock && panel);
    // Right edge: 1920 - 8 - 56 = 1856. Centred: (1080 - 356) / 2 = 362.
    EXPECT_EQ(platform.geometrySetFor(*dock), QRect(1920 - 8 - 56, 362, 56, 356));
    EXPECT_EQ(platform.showCount(*dock), 1) << "the dock is shown without taking focus";
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(dock->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dock->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(platform.keptOutOfTaskbar(*dock) && platform.keptOutOfTaskbar(*panel));
    // The page shows back the label it was given, which proves that the two windows did not swap
    // roles.
    EXPECT_EQ(dock->rootObject()->property("window"), "dock");
    EXPECT_EQ(panel->rootObject()->property("window"), "panel");

    // Compares the whole list: one request, to switch on, and none after it.
    EXPECT_EQ(platform.autostartRequests(), QList<bool>{true});
    EXPECT_EQ(readSettings("autostart.json"), R"({"initialized":true})");
    const DockMode placed{false, false, services::DockSide::Right, false};
    // An exact list: the dock's mode comes before the hotkey status, and no other watched event
    // belongs to a plain start.
    EXPECT_EQ(events.names(), (QStringList{"dock:mode", "hotkeys:status"}));
    EXPECT_EQ(events.payloadsOf<DockMode>("dock:mode"), QList<DockMode>{placed});
    // A page that asks later gets the same mode that the event carried.
    EXPECT_EQ(shell->services().dockPanel.dockModeGet().valueOr({}), placed);
    EXPECT_FALSE(QFile::exists(settingsFile("dock.json"))) << "nothing is written until a value changes";
}

TEST_F(ShellStart, LaterStartsLeaveAutostartAsTheUserSetIt)
{
    // Runs a full first start and destroys the shell at once; what remains is the marker on disk.
    startShell().reset();
    platform.setAutostartState(false); // the user switched it off meanwhile
    startShell();
    // The single request stems from the first start. The second found the marker and asked for
    // nothing, so the user's choice stands.
    EXPECT_EQ(platform.autostartRequests(), QList<bool>{true});
    EXPECT_FALSE(platform.autostartState());
}

TEST_F(ShellStart, FailedAutostartWritesNoMarkerAndIsTriedAgain)
{
    platform.setAutostartFailure("Zugriff verweigert");
    startShell().reset();
    // The marker stands for a success. Written after a failure, it would keep later starts from
    // trying again.
    EXPECT_FALSE(QFile::exists(settingsFile("autostart.json")));
    platform.setAutostartFailure("");
    startShell();
    EXPECT_TRUE(platform.autostartState());
    EXPECT_TRUE(QFile::exists(settingsFile("autostart.json")));
}

TEST_F(ShellStart, DockSettingsFromFileAndDefaultsForAMalformedOne)
{
    // A fraction of 0 puts the dock at the top, and the unknown key does not spoil the known ones.
    writeSettings("dock.json", R"({"positions":{"DP-1":0},"side":"left","unknown":1})");
    auto shell = startShell();
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()), QRect(8, 0, 56, 356));
    // Assigning directly would build the new shell while the old one is still alive; the reset
    // keeps it to one at a time.
    shell.reset();

    // One value of the wrong type discards the whole file: side and position are valid here, yet
    // the dock ends up on the right at 362, as without a file.
    writeSettings("dock.json", R"({"positions":{"DP-1":0},"side":"left","collapsed":"yes"})");
    shell = startShell();
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()), QRect(1920 - 64, 362, 56, 356));
}

TEST_F(ShellStart, CollapsedDockStartsAsATab)
{
    writeSettings("dock.json", R"({"collapsed":true})");
    const auto shell = startShell();
    // The tab is 6 × 96, flush with the screen edge and centred on the full dock: 362 + 130 = 492.
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().dock()),
              QRect(1920 - 6, 362 + (356 - 96) / 2, 6, 96));
}

TEST_F(ShellStart, WithoutAnyMonitorTheDockIsNotPlacedAndTheStartGoesOn)
{
    platform.setMonitors({}, -1);
    const auto shell = startShell();
    // No geometry was ever set for the dock. That the start succeeded all the same is checked
    // inside startShell.
    EXPECT_FALSE(platform.geometrySetFor(*shell->windows().dock()).has_value());
}

TEST_F(ShellStart, APageThatDoesNotLoadFailsTheStart)
{
    // Built directly, because startShell treats an error from start as a test failure.
    shell::Shell s(platform, credentials, shell::defaultFolders(platform));
    const auto error = s.start(engine, QUrl("qrc:/no/such/page.qml"));
    ASSERT_TRUE(error.has_value());
    // The message has to say which window failed.
    EXPECT_TRUE(error->contains("dock"));
}

TEST_F(ShellStart, DiagnosticsConsentFollowsItsFile)
{
    struct Case {
        const char* file;
        bool consent;
    };
    // Consent needs a JSON true. No file, a string in its place and broken JSON all count as no
    // consent and none of them is an error.
    for (const Case c : {Case{nullptr, false}, Case{R"({"consent":true})", true},
                         Case{R"({"consent":"yes"})", false}, Case{"{consent", false}}) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // The rounds share one home, so the file of the round before has to go or the first-start
        // case would not hold.
        QFile::remove(settingsFile("diagnostics.json"));
        if (c.file)
            writeSettings("diagnostics.json", c.file);
        // A new shell per round, since the file under test is the one present at the start.
        const auto shell = startShell();
        const auto consent = shell->services().diagnostics.diagnosticsConsent();
        ASSERT_TRUE(consent.ok());
        EXPECT_EQ(consent.value(), c.consent);
    }
}

TEST_F(ShellStart, DiagnosticsConsentIsKeptAndTheTestCrashIsNotAvailable)
{
    auto shell = startShell();
    // Points into the shell and is dangling after the reset below, so the last check asks the new
    // shell instead.
    services::Diagnostics* diagnostics = &shell->services().diagnostics;
    ASSERT_TRUE(diagnostics->diagnosticsSetConsent(true).ok());
    // The text is compared exactly, so this file is indented while the autostart marker is written
    // compactly.
    EXPECT_EQ(readSettings("diagnostics.json"), "{\n  \"consent\": true\n}");
    EXPECT_TRUE(diagnostics->diagnosticsConsent().valueOr(false));
    EXPECT_EQ(diagnostics->diagnosticsTestPanic().error(), "nicht verfügbar");

    shell.reset();
    shell = startShell();
    EXPECT_TRUE(shell->services().diagnostics.diagnosticsConsent().valueOr(false)) << "kept across starts";
}

TEST_F(ShellStart, TheTrayTakesEnglishOnlyForExactlyEn)
{
    auto shell = startShell();
    // German holds before any page has named a language.
    EXPECT_EQ(shell->trayLocale(), "de");
    struct Case {
        const char* locale;
        const char* tray;
    };
    // The rows run on one shell and build on each other. An "en" row stands before "EN", "" and
    // "de", so that the return to German is a real change and not the value left from before.
    for (const Case& c : {Case{"en", "en"}, Case{"EN", "de"}, Case{"fr", "de"}, Case{"en", "en"},
                          Case{"", "de"}, Case{"en", "en"}, Case{"de", "de"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_TRUE(shell->services().shell.traySetLocale(c.locale).ok());
        EXPECT_EQ(shell->trayLocale(), c.tray);
    }
}

TEST_F(ShellStart, ConsentStaysSetWhenItsFileCannotBeWritten)
{
    auto shell = startShell();
    // A folder where the file should be.
    QDir().mkpath(settingsFile("diagnostics.json"));
    // Opening a folder for writing fails, so the caller is told that the choice was not saved.
    EXPECT_FALSE(shell->services().diagnostics.diagnosticsSetConsent(true).ok());
    // The choice still holds in the running shell despite the error.
    EXPECT_TRUE(shell->services().diagnostics.diagnosticsConsent().valueOr(false));
}

struct LinkCase {
    const char* url;
    const char* event; // nullptr: ignored
};

TEST_F(ShellStart, DeepLinksOpenThePanelThenReachThePages)
{
    const auto shell = startShell();
    // One shell serves all rows, so each round first has to bring the panel back to hidden.
    for (const LinkCase c : {LinkCase{"kelu-widget://auth/callback?code=abc&state=xyz", "auth:callback"},
                             LinkCase{"kelu-widget://invite?token=t1", "invite:open"},
                             LinkCase{"kelu-widget://unknown/path?x=1", nullptr}}) {
        SCOPED_TRACE(c.url);
        // Hiding can send events of its own. They are drained and cleared before the launch,
        // otherwise the unknown link would not leave an empty log.
        shell->dockPanel().hidePanel();
        kelu::test::drainEvents();
        events.clear();

        // The arguments look like a command line: the program name first, then the link.
        shell->handleLaunch({"kelu-widget", c.url}, false);
        kelu::test::drainEvents();
        if (!c.event) {
            // An unknown link is dropped entirely: no event, and the panel does not come up
            // either.
            EXPECT_TRUE(events.isEmpty());
            EXPECT_FALSE(shell->windows().panel()->isVisible());
            continue;
        }
        EXPECT_TRUE(shell->windows().panel()->isVisible());
        const QStringList names = events.names();
        // The link event has to be the last one, after whatever opening the panel sends.
        ASSERT_EQ(names.last(), c.event);
        EXPECT_EQ(events.payloadsOf<QString>(c.event), QList<QString>{c.url})
            << "the whole URL, query included";
        const qsizetype show = names.indexOf("panel:show");
        // indexOf gives -1 when the event is absent, and -1 would pass the order check below.
        ASSERT_NE(show, -1);
        EXPECT_LT(show, names.size() - 1) << "the panel opens before the event";
        EXPECT_EQ(events.payloadsOf<PanelShow>("panel:show").first().view, "home");
        EXPECT_EQ(events.payloadsOf<PanelShow>("panel:show").first().intent, services::PanelIntent::None);
        EXPECT_EQ(events.payloadsOf<PanelShow>("panel:show").first().source, services::PanelSource::Other);
    }
}

TEST_F(ShellStart, SecondLaunchOpensThePanelWithItsLastView)
{
    const auto shell = startShell();
    // The result is an error if there is one, so false means the panel was shown. This call makes
    // "tasks" the last view.
    ASSERT_FALSE(
        shell->dockPanel().showPanel("tasks", 1, shell::PanelIntent::None, shell::PanelSource::Click));
    shell->dockPanel().hidePanel();
    kelu::test::drainEvents();
    events.clear();

    // No link among the arguments, so the launch just brings the panel up.
    shell->handleLaunch({"kelu-widget"}, true);
    kelu::test::drainEvents();
    EXPECT_TRUE(shell->windows().panel()->isVisible());
    const auto shows = events.payloadsOf<PanelShow>("panel:show");
    // Exactly one show, so the earlier one by click was cleared and the launch did not open the
    // panel twice.
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows[0].view, "tasks");
    EXPECT_EQ(shows[0].source, services::PanelSource::Other);
    EXPECT_FALSE(events.names().contains("auth:callback"));
    EXPECT_FALSE(events.names().contains("invite:open"));
}

TEST_F(ShellStart, ShowingThePanelPlacesItBesideTheDock)
{
    const auto shell = startShell();
    // Drops the events of the start, so the lists below hold what showing the panel caused.
    events.clear();
    ASSERT_FALSE(shell->dockPanel().showPanelWithLastView(shell::PanelSource::Tray));
    kelu::test::drainEvents();
    const QRect dock(1920 - 64, 362, 56, 356);
    // 1856 - 8 - 420 = 1428, with 16 kept free above and below: 1080 - 32 = 1048.
    EXPECT_EQ(platform.geometrySetFor(*shell->windows().panel()), QRect(dock.x() - 8 - 420, 16, 420, 1048));
    // No view was shown before, so the last view falls back to "home".
    const PanelStatus open{true, QString("home"), false};
    EXPECT_EQ(shell->dockPanel().panelStatus(), open);
    EXPECT_EQ(events.payloadsOf<PanelStatus>("panel:status"), QList<PanelStatus>{open});
    ASSERT_EQ(events.payloadsOf<PanelShow>("panel:show").size(), 1);
    EXPECT_EQ(events.payloadsOf<PanelShow>("panel:show")[0].source, services::PanelSource::Tray);
}

TEST_F(ShellStart, TheDockFollowsTheUserFromTheStart)
{
    const platform::Monitor second{"DP-2", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1.0};
    platform.setMonitors({{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}, second});
    // The window spans x 2400 to 3000, entirely on the second monitor, which begins at 1920.
    platform.setForegroundWindow(platform::ForegroundWindow{1, 4242, "Notepad", {2400, 100, 600, 400}, {}});
    ManualTime time;
    const auto shell = startShell(&time);
    // Moves the manual timers by half a second without waiting. The test makes no further call to
    // the shell, so the following must have been set up by the start.
    time.scheduler.advance(500);
    EXPECT_EQ(platform.monitorOf(*shell->windows().dock()), second);
}

TEST_F(ShellStart, LeavingBothWindowsHidesThePanel)
{
    ManualTime time;
    const auto shell = startShell(&time);
    ASSERT_TRUE(shell->services().dockPanel.panelToggle(QString("tasks"), 1).ok());
    QQuickView* panel = shell->windows().panel();
    // Focus comes from the real event loop even though the timers are manual, so it has to be
    // waited for.
    ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == panel; }));

    QWindow elsewhere;
    elsewhere.show();
    elsewhere.requestActivate();
    // The focus change must have arrived before time moves, or the delay would not have begun.
    ASSERT_TRUE(test::spinUntil([&] { return QGuiApplication::focusWindow() == &elsewhere; }));
    // Tests the edge of the delay: one millisecond short of it the panel still stands, and the
    // next one hides it.
    time.scheduler.advance(shell::BlurCheck::kDelayMs - 1);
    EXPECT_TRUE(panel->isVisible());
    time.scheduler.advance(1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(shell->dockPanel().panelStatus().visible);
    kelu::test::drainEvents();
    ASSERT_FALSE(events.payloadsOf<PanelStatus>("panel:status").isEmpty());
    EXPECT_FALSE(events.payloadsOf<PanelStatus>("panel:status").last().visible) << "the pages are told";
}

TEST_F(ShellStart, HotkeysAreRegisteredFromTheirFileAndOpenThePanel)
{
    // Names one of the three hotkeys; the other two keep their defaults, as the map below shows.
    writeSettings("hotkeys.json", R"({"capture":"Ctrl+Shift+Alt+N"})");
    const auto shell = startShell();
    EXPECT_EQ(platform.hotkeys().registered(),
              (QMap<int, QString>{{0, "Ctrl+Alt+Space"}, {1, "Ctrl+Shift+Alt+N"}, {2, "Ctrl+Alt+K"}}));
    const auto statuses = shell->services().hotkeys.hotkeysGet();
    ASSERT_TRUE(statuses.ok());
    // The list follows the registration ids, so index 1 is the capture hotkey.
    EXPECT_EQ(statuses.value().at(1).accelerator, "Ctrl+Shift+Alt+N");

    // Pressed by its new accelerator, which ties the text in the file to the action behind it.
    ASSERT_TRUE(platform.hotkeys().press("Ctrl+Shift+Alt+N"));
    kelu::test::drainEvents();
    EXPECT_TRUE(shell->windows().panel()->isVisible());
    const auto shows = events.payloadsOf<PanelShow>("panel:show");
    ASSERT_EQ(shows.size(), 1);
    // The hotkey opens the panel with its own intent, where the launches and links above give None
    // or none at all.
    EXPECT_EQ(shows[0].intent, services::PanelIntent::Capture);
    EXPECT_EQ(shows[0].source, services::PanelSource::Hotkey);
}

TEST_F(ShellStart, QuitAsksTheProcessToEnd)
{
    const auto shell = startShell();
    bool asked = false;
    QObject::connect(shell.get(), &shell::Shell::quitRequested, [&] { asked = true; });
    EXPECT_TRUE(shell->services().shell.shellQuit().ok());
    kelu::test::drainEvents();
    // Looked at after draining, so the signal may arrive later than the answer to shellQuit.
    EXPECT_TRUE(asked);
}

} // namespace
