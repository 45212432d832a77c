// The global hotkeys of the process side against the fake platform: the checks and the
// alternatives, hotkeys.json, registration at start, changing a hotkey, and what a press
// opens.
#include "DockFixture.h"
#include "shell/HotkeyRules.h"
#include "shell/HotkeyService.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace kelu;
using services::HotkeyStatus;
using services::HotkeyStatuses;
using services::PanelShow;
using shell::HotkeyAction;
using shell::HotkeyProblem;
using test::drainEvents;

namespace
{

QString text(std::optional<HotkeyProblem> problem)
{
    return problem ? shell::toString(*problem) : QStringLiteral("none");
}

TEST(HotkeyRules, ChecksInTheirOrder)
{
    const struct {
        const char* accelerator;
        std::optional<HotkeyProblem> problem;
    } cases[] = {
        {"Ctrl+Alt+Space", std::nullopt},
        {"Alt+Shift+Space", std::nullopt},
        {"Ctrl+Space", std::nullopt},
        {"Control+Shift+N", std::nullopt},
        {"CmdOrCtrl+F5", std::nullopt},
        {"CommandOrControl+Period", std::nullopt},
        {"Alt+Numpad5", std::nullopt},
        {"Shift+A", HotkeyProblem::NeedsModifier},
        {"Super+Shift+N", HotkeyProblem::NeedsModifier}, // the Windows key does not count
        {"Meta+Space", HotkeyProblem::NeedsModifier},
        {"F8", HotkeyProblem::NeedsModifier},
        {"Alt+Space", HotkeyProblem::Reserved},
        {" alt + space ", HotkeyProblem::Reserved},
        {"Option+Space", HotkeyProblem::Reserved},
        {"Ctrl+Alt+Foo", HotkeyProblem::Invalid},
        {"Shift+Foo", HotkeyProblem::Invalid}, // unreadable comes before the modifier check
        {"Ctrl+Alt+", HotkeyProblem::Invalid},
        {"Ctrl++N", HotkeyProblem::Invalid},
        {"Ctrl+Alt", HotkeyProblem::Invalid},
        {"N+Ctrl", HotkeyProblem::Invalid},
        {"", HotkeyProblem::Invalid},
        {"Ctrl+Alt+\u212a", HotkeyProblem::Invalid}, // the Kelvin sign is not a K
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accelerator);
        EXPECT_EQ(text(shell::checkAccelerator(QString::fromUtf8(c.accelerator))), text(c.problem));
    }
}

TEST(HotkeyRules, SuggestionsSkipWhatAnyActionHasAndStopAtTwo)
{
    using shell::Accelerators;
    const Accelerators defaults = shell::defaultAccelerators();
    const struct {
        const char* name;
        HotkeyAction action;
        Accelerators current;
        QStringList suggestions;
    } cases[] = {
        {"panel at its default", HotkeyAction::Panel, defaults, {"Ctrl+Shift+Space", "Ctrl+Alt+T"}},
        {"capture at its default", HotkeyAction::Capture, defaults, {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}},
        {"a candidate held by another action in other letter case",
         HotkeyAction::Panel,
         {"Ctrl+Alt+Space", "ctrl+shift+space", "Ctrl+Alt+K"},
         {"Ctrl+Alt+T", "Ctrl+Alt+W"}},
        {"the default is free again once the action moved away",
         HotkeyAction::Command,
         {"Ctrl+Shift+Alt+K", "Ctrl+Alt+N", "Ctrl+Alt+J"},
         {"Ctrl+Alt+K"}},
        {"nothing left", HotkeyAction::Capture, {"Ctrl+Alt+N", "Ctrl+Alt+A", "Ctrl+Shift+Alt+N"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell::hotkeySuggestions(c.action, c.current), c.suggestions);
    }
}

TEST(HotkeyRules, FileWithAnythingButTheActionTextsCountsAsAbsent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hotkeys.json");
    const shell::Accelerators defaults = shell::defaultAccelerators();
    const struct {
        const char* file; // nullptr: no file
        shell::Accelerators expected;
    } cases[] = {
        {nullptr, defaults},
        {R"({})", defaults},
        {R"({"capture":"Ctrl+Alt+Q"})", {"Ctrl+Alt+Space", "Ctrl+Alt+Q", "Ctrl+Alt+K"}},
        {R"({"command":"x","panel":"Ctrl+Alt+P","capture":"Alt+Space"})", {"Ctrl+Alt+P", "Alt+Space", "x"}},
        {R"({"panel":"Ctrl+Alt+P","extra":"Ctrl+Alt+E"})", defaults},
        {R"({"panel":"Ctrl+Alt+P","Capture":"Ctrl+Alt+Q"})", defaults},
        {R"({"panel":"Ctrl+Alt+P","capture":1})", defaults},
        {R"({"panel":null})", defaults},
        {R"({"panel":["Ctrl+Alt+P"]})", defaults},
        {R"(["Ctrl+Alt+P"])", defaults},
        {R"({"panel":"Ctrl+Alt+P")", defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        QFile::remove(path);
        if (c.file) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        EXPECT_EQ(shell::loadAccelerators(path), c.expected);
    }
}

HotkeyStatus status(HotkeyAction action, const char* accelerator, std::optional<HotkeyProblem> problem = {},
                    QStringList suggestions = {})
{
    return {action, accelerator, problem, suggestions};
}

const HotkeyStatuses kDefaultStatuses{status(HotkeyAction::Panel, "Ctrl+Alt+Space"),
                                      status(HotkeyAction::Capture, "Ctrl+Alt+N"),
                                      status(HotkeyAction::Command, "Ctrl+Alt+K")};

class Hotkeys : public test::DockFixture
{
protected:
    Hotkeys() { events.watch(hotkeys); }

    platform::FakeGlobalHotkeys& system() { return platform.hotkeys(); }
    QString filePath() const { return home.filePath("settings/hotkeys.json"); }
    void writeFile(const QByteArray& content) const
    {
        QDir().mkpath(home.filePath("settings"));
        QFile f(filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray file() const
    {
        QFile f(filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void start()
    {
        hotkeys.start();
        drainEvents();
    }
    // Starts, then forgets what the start did, so a test sees only its own steps.
    void started()
    {
        start();
        system().clearCalls();
        settle();
    }
    HotkeyStatuses set(HotkeyAction action, const QString& accelerator)
    {
        return ok(hotkeys.hotkeysSet(action, accelerator));
    }
    void press(const char* accelerator)
    {
        ASSERT_TRUE(system().press(accelerator)) << accelerator << " is not registered";
        drainEvents();
    }
    QList<PanelShow> shows() const { return payloadsOf<PanelShow>("panel:show"); }
    QList<HotkeyStatuses> statusEvents() const { return payloadsOf<HotkeyStatuses>("hotkeys:status"); }

    shell::HotkeyService hotkeys{platform, controller, panel, clock, filePath()};
};

TEST_F(Hotkeys, StartRegistersTheActionsInOrderAndTellsTheirStatus)
{
    start();
    EXPECT_EQ(system().calls(),
              (QStringList{"register 0 Ctrl+Alt+Space", "register 1 Ctrl+Alt+N", "register 2 Ctrl+Alt+K"}));
    EXPECT_EQ(statusEvents(), QList<HotkeyStatuses>{kDefaultStatuses});
    EXPECT_EQ(ok(hotkeys.hotkeysGet()), kDefaultStatuses);
    EXPECT_TRUE(file().isEmpty()) << "nothing is written until a hotkey changes";
}

TEST_F(Hotkeys, StartKeepsEachFailureWithItsAlternatives)
{
    // Capture has the panel's combination (another spelling, so no duplicate is seen: the
    // system refuses it), command one the checks refuse, and another application holds the
    // panel's first candidate.
    writeFile(R"({"panel":"Ctrl+Alt+T","capture":"ctrl+alt+t","command":"Alt+Space"})");
    system().refuse("Ctrl+Alt+W");
    start();
    EXPECT_EQ(system().calls(), (QStringList{"register 0 Ctrl+Alt+T", "register 1 ctrl+alt+t"}))
        << "what the checks refuse is not offered to the system";
    const HotkeyStatuses expected{
        status(HotkeyAction::Panel, "Ctrl+Alt+T"),
        status(HotkeyAction::Capture, "ctrl+alt+t", HotkeyProblem::Conflict,
               {"Ctrl+Alt+N", "Ctrl+Shift+Alt+N"}),
        status(HotkeyAction::Command, "Alt+Space", HotkeyProblem::Reserved,
               {"Ctrl+Alt+K", "Ctrl+Shift+Alt+K"}),
    };
    EXPECT_EQ(statusEvents(), QList<HotkeyStatuses>{expected});
    EXPECT_EQ(ok(hotkeys.hotkeysGet()), expected);
    EXPECT_EQ(system().registered(), (QMap<int, QString>{{0, "Ctrl+Alt+T"}}));
}

TEST_F(Hotkeys, NothingIsAnsweredBeforeTheStart)
{
    const QString notLoaded = "Tastenkürzel noch nicht geladen";
    EXPECT_EQ(call(hotkeys.hotkeysGet()).error(), notLoaded);
    EXPECT_EQ(call(hotkeys.hotkeysSet(HotkeyAction::Panel, "Ctrl+Alt+P")).error(), notLoaded);
    EXPECT_EQ(call(hotkeys.hotkeysPause(true)).error(), notLoaded);
    EXPECT_EQ(call(hotkeys.hotkeysPause(false)).error(), notLoaded);
    EXPECT_TRUE(system().calls().isEmpty()) << "nothing is registered or given back";
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(file().isEmpty());

    start();
    EXPECT_EQ(system().calls().size(), 3) << "the start registers all three as usual";
}

TEST_F(Hotkeys, ChangeRegistersSavesAndTells)
{
    started();
    const HotkeyStatuses changed{status(HotkeyAction::Panel, "Ctrl+Alt+T"), kDefaultStatuses[1],
                                 kDefaultStatuses[2]};
    EXPECT_EQ(set(HotkeyAction::Panel, "Ctrl+Alt+T"), changed);
    EXPECT_EQ(system().calls(), (QStringList{"unregister 0", "register 0 Ctrl+Alt+T"}));
    EXPECT_EQ(file(), "{\n  \"panel\": \"Ctrl+Alt+T\",\n  \"capture\": \"Ctrl+Alt+N\",\n  \"command\": "
                      "\"Ctrl+Alt+K\"\n}");
    EXPECT_EQ(statusEvents(), QList<HotkeyStatuses>{changed});

    // The old combination is free again and the new one works.
    EXPECT_FALSE(system().press("Ctrl+Alt+Space"));
    press("Ctrl+Alt+T");
    EXPECT_TRUE(panelVisible());
}

TEST_F(Hotkeys, AChangeHoldsWhenItsFileCannotBeWritten)
{
    started();
    QDir().mkpath(filePath()); // a folder where the file should be
    const HotkeyStatuses changed{kDefaultStatuses[0], status(HotkeyAction::Capture, "Ctrl+Alt+Q"),
                                 kDefaultStatuses[2]};
    EXPECT_EQ(set(HotkeyAction::Capture, "Ctrl+Alt+Q"), changed);
    EXPECT_EQ(ok(hotkeys.hotkeysGet()), changed);
    press("Ctrl+Alt+Q");
    EXPECT_TRUE(panelVisible());
}

TEST_F(Hotkeys, TheSameCombinationInOtherLetterCaseChangesNothing)
{
    started();
    EXPECT_EQ(set(HotkeyAction::Capture, "ctrl+ALT+n"), kDefaultStatuses);
    EXPECT_TRUE(system().calls().isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "nothing is sent";
    EXPECT_TRUE(file().isEmpty());
}

TEST_F(Hotkeys, ARefusedChangeShowsItsProblemAndKeepsThePreviousCombination)
{
    const struct {
        HotkeyAction action;
        const char* accelerator;
        HotkeyProblem problem;
        QStringList suggestions;
        bool systemAsked;
    } cases[] = {
        {HotkeyAction::Capture,
         "ctrl+alt+space",
         HotkeyProblem::Duplicate,
         {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"},
         false},
        {HotkeyAction::Command,
         "Ctrl+Alt+N",
         HotkeyProblem::Duplicate,
         {"Ctrl+Shift+Alt+K", "Ctrl+Alt+J"},
         false},
        {HotkeyAction::Panel,
         "Shift+A",
         HotkeyProblem::NeedsModifier,
         {"Ctrl+Shift+Space", "Ctrl+Alt+T"},
         false},
        {HotkeyAction::Panel,
         "Alt+Space",
         HotkeyProblem::Reserved,
         {"Ctrl+Shift+Space", "Ctrl+Alt+T"},
         false},
        {HotkeyAction::Panel,
         "Ctrl+Alt+Hyper",
         HotkeyProblem::Invalid,
         {"Ctrl+Shift+Space", "Ctrl+Alt+T"},
         false},
        // Another application holds it; it is still offered, nobody here has it.
        {HotkeyAction::Panel,
         "Ctrl+Alt+T",
         HotkeyProblem::Conflict,
         {"Ctrl+Shift+Space", "Ctrl+Alt+T"},
         true},
        // Ours under another spelling: the system tells it apart from the others.
        {HotkeyAction::Capture,
         "Ctrl + Alt + K",
         HotkeyProblem::Conflict,
         {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"},
         true},
    };
    system().refuse("Ctrl+Alt+T");
    started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accelerator);
        system().clearCalls();
        settle();
        const int index = int(c.action);
        const QString previous = kDefaultStatuses[index].accelerator;
        HotkeyStatuses expected = kDefaultStatuses;
        expected[index] = HotkeyStatus{c.action, previous, c.problem, c.suggestions};
        EXPECT_EQ(set(c.action, c.accelerator), expected);

        EXPECT_EQ(statusEvents(), QList<HotkeyStatuses>{kDefaultStatuses})
            << "the event tells the state, which has not changed";
        EXPECT_EQ(ok(hotkeys.hotkeysGet()), kDefaultStatuses) << "the problem of a try is not kept";
        EXPECT_EQ(system().registered(),
                  (QMap<int, QString>{{0, "Ctrl+Alt+Space"}, {1, "Ctrl+Alt+N"}, {2, "Ctrl+Alt+K"}}));
        if (c.systemAsked) {
            const QString id = QString::number(index);
            EXPECT_EQ(system().calls(),
                      (QStringList{"unregister " + id, "register " + id + " " + c.accelerator,
                                   "register " + id + " " + previous}))
                << "the previous combination is registered again";
        } else {
            EXPECT_TRUE(system().calls().isEmpty());
        }
        EXPECT_TRUE(file().isEmpty());
    }
    press("Ctrl+Alt+Space");
    EXPECT_TRUE(panelVisible()) << "the previous hotkey still works";
}

TEST_F(Hotkeys, AStartFailureIsFixedByAnotherCombinationOrByTryingAgain)
{
    system().refuse("Ctrl+Alt+N");
    system().refuse("Ctrl+Alt+A");
    started();
    const HotkeyStatus failed = status(HotkeyAction::Capture, "Ctrl+Alt+N", HotkeyProblem::Conflict,
                                       {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"});
    EXPECT_EQ(ok(hotkeys.hotkeysGet())[1], failed);

    // Refused again: nothing to fall back to, and the start's problem stays.
    EXPECT_EQ(set(HotkeyAction::Capture, "Ctrl+Alt+A")[1], failed);
    EXPECT_EQ(system().calls(), (QStringList{"unregister 1", "register 1 Ctrl+Alt+A"}));
    EXPECT_EQ(ok(hotkeys.hotkeysGet())[1], failed);
    ASSERT_FALSE(statusEvents().isEmpty());
    EXPECT_EQ(statusEvents().last()[1], failed);

    // The same combination again is a retry, not "unchanged".
    system().clearCalls();
    EXPECT_EQ(set(HotkeyAction::Capture, "Ctrl+Alt+N")[1], failed);
    EXPECT_EQ(system().calls(), (QStringList{"unregister 1", "register 1 Ctrl+Alt+N"}));

    // The other application let go of it.
    system().allowAll();
    EXPECT_EQ(set(HotkeyAction::Capture, "ctrl+alt+n"),
              (HotkeyStatuses{kDefaultStatuses[0], status(HotkeyAction::Capture, "ctrl+alt+n"),
                              kDefaultStatuses[2]}));
    EXPECT_EQ(ok(hotkeys.hotkeysGet())[1], status(HotkeyAction::Capture, "ctrl+alt+n"));
    EXPECT_TRUE(file().contains("\"capture\": \"ctrl+alt+n\""));
    press("Ctrl+Alt+N");
    EXPECT_EQ(shows().size(), 1);
}

// While the settings record, the keys must reach the recorder: Ctrl+Alt+Space recorded for
// quick capture is a duplicate, not a toggled panel.
TEST_F(Hotkeys, APauseGivesTheCombinationsBackUntilItEnds)
{
    const QMap<int, QString> all{{0, "Ctrl+Alt+Space"}, {1, "Ctrl+Alt+N"}, {2, "Ctrl+Alt+K"}};
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the recorder ends it", [&] { ok(hotkeys.hotkeysPause(false)); }},
        {"a change ends it, made with every combination in place",
         [&] {
             EXPECT_EQ(set(HotkeyAction::Capture, "Ctrl+Alt+Space")[1],
                       status(HotkeyAction::Capture, "Ctrl+Alt+N", HotkeyProblem::Duplicate,
                              {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}));
         }},
        {"the panel hiding ends it", [&] { controller.hidePanel(); }},
        {"the page hiding the panel ends it", [&] { ok(service.panelHide()); }},
    };
    started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.hidePanel();
        ASSERT_TRUE(call(service.panelToggle(QString("home"), 1)).ok());
        ok(hotkeys.hotkeysPause(true));
        ok(hotkeys.hotkeysPause(true));
        EXPECT_TRUE(system().registered().isEmpty());
        EXPECT_FALSE(system().press("Ctrl+Alt+Space"));
        EXPECT_EQ(ok(hotkeys.hotkeysGet()), kDefaultStatuses) << "a pause is no problem to show";

        c.end();
        drainEvents();
        EXPECT_EQ(system().registered(), all);
        const bool visible = panelVisible();
        press("Ctrl+Alt+Space");
        EXPECT_NE(panelVisible(), visible) << "the panel hotkey works again";
    }
}

TEST_F(Hotkeys, ACombinationTakenDuringAPauseBecomesAConflict)
{
    system().refuse("Ctrl+Alt+K"); // held by another application since the start
    started();
    ok(hotkeys.hotkeysPause(true));
    system().refuse("Ctrl+Alt+N"); // taken while ours was given back
    settle();
    system().clearCalls();
    ok(hotkeys.hotkeysPause(false));

    const HotkeyStatuses expected{kDefaultStatuses[0],
                                  status(HotkeyAction::Capture, "Ctrl+Alt+N", HotkeyProblem::Conflict,
                                         {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}),
                                  status(HotkeyAction::Command, "Ctrl+Alt+K", HotkeyProblem::Conflict,
                                         {"Ctrl+Shift+Alt+K", "Ctrl+Alt+J"})};
    EXPECT_EQ(system().calls(), (QStringList{"register 0 Ctrl+Alt+Space", "register 1 Ctrl+Alt+N"}))
        << "what did not work before the pause is not tried again";
    EXPECT_EQ(statusEvents(), QList<HotkeyStatuses>{expected});
    EXPECT_EQ(ok(hotkeys.hotkeysGet()), expected);
}

TEST_F(Hotkeys, ThePanelHotkeyTogglesThePanelWithItsLastView)
{
    started();
    press("Ctrl+Alt+Space");
    EXPECT_TRUE(panelVisible());
    ASSERT_EQ(shows().size(), 1);
    EXPECT_EQ(shows()[0].view, "home");
    EXPECT_EQ(shows()[0].intent, services::PanelIntent::None);
    EXPECT_EQ(shows()[0].source, services::PanelSource::Hotkey);

    press("Ctrl+Alt+Space");
    EXPECT_FALSE(panelVisible());

    ASSERT_TRUE(call(service.panelToggle(QString("calendar"), 1)).ok());
    controller.hidePanel();
    settle();
    press("Ctrl+Alt+Space");
    ASSERT_EQ(shows().size(), 1);
    EXPECT_EQ(shows()[0].view, "calendar");
}

TEST_F(Hotkeys, CaptureAndCommandShowThePanelWithTheirIntentWhetherOrNotItIsOpen)
{
    started();
    const struct {
        const char* accelerator;
        const char* view;
        services::PanelIntent intent;
    } cases[] = {{"Ctrl+Alt+N", "tasks", services::PanelIntent::Capture},
                 {"Ctrl+Alt+K", "home", services::PanelIntent::Command}};
    for (const auto& c : cases) {
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::string(c.accelerator) +
                         (open ? " over the open panel" : " with the panel hidden"));
            if (open)
                ASSERT_TRUE(call(service.panelToggle(QString("projects"), 1)).ok());
            else
                controller.hidePanel();
            settle();
            press(c.accelerator);
            EXPECT_TRUE(panelVisible());
            ASSERT_EQ(shows().size(), 1);
            EXPECT_EQ(shows()[0],
                      (PanelShow{c.view, clock.nowMs(), c.intent, services::PanelSource::Hotkey}));
        }
    }
}

TEST_F(Hotkeys, ThePanelIsRequestedWhenTheKeyWentDown)
{
    started();
    const struct {
        const char* name;
        std::optional<quint32> systemClock;
        quint32 pressTime;
        qint64 ago;
    } cases[] = {
        {"40 ms before the press reached us", 100'040, 100'000, 40},
        {"across the wrap of the system's 32-bit clock", 25, 0xffff'fff0, 41},
        {"a clock that cannot be read counts from now", {}, 100'000, 0},
        {"a stamp from the future is another clock's", 100'000, 100'040, 0},
        {"so is one older than a minute", 200'000, 100'000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system().setSystemClock(c.systemClock);
        for (const char* accelerator : {"Ctrl+Alt+N", "Ctrl+Alt+K", "Ctrl+Alt+Space"}) {
            controller.hidePanel();
            settle();
            ASSERT_TRUE(system().press(accelerator, c.pressTime));
            drainEvents();
            ASSERT_EQ(shows().size(), 1) << accelerator;
            EXPECT_EQ(shows()[0].requestedAt, clock.nowMs() - c.ago) << accelerator;
        }
    }
}

TEST_F(Hotkeys, NothingHappensOnlyWhileAFullScreenGameRuns)
{
    started();
    const struct {
        platform::NotificationState state;
        bool acts;
    } cases[] = {
        {platform::NotificationState::RunningDirect3dFullScreen, false},
        {platform::NotificationState::Busy, true},
        {platform::NotificationState::PresentationMode, true},
        {platform::NotificationState::AcceptsNotifications, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        controller.hidePanel();
        settle();
        platform.setNotificationState({c.state, {}});
        for (const char* accelerator : {"Ctrl+Alt+Space", "Ctrl+Alt+N", "Ctrl+Alt+K"})
            press(accelerator);
        EXPECT_EQ(panelVisible(), c.acts);
        EXPECT_EQ(shows().size(), c.acts ? 3 : 0);
    }
}

int notificationStateLogLines = 0;

void countNotificationStateLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("kelu.shell") && message.contains("full-screen"))
        ++notificationStateLogLines;
}

TEST_F(Hotkeys, WithoutANotificationStateTheHotkeysWorkAndSaySoOnce)
{
    started();
    platform.setNotificationState({platform::NotificationState::AcceptsNotifications, "nicht verfügbar"});
    notificationStateLogLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countNotificationStateLines);
    press("Ctrl+Alt+Space");
    press("Ctrl+Alt+Space");
    press("Ctrl+Alt+N");
    qInstallMessageHandler(previous);
    EXPECT_EQ(shows().size(), 2);
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(notificationStateLogLines, 1);
}

} // namespace
