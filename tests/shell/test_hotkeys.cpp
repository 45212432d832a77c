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

QJsonObject status(const char* action, const char* accelerator, QJsonValue problem = QJsonValue(),
                   QStringList suggestions = {})
{
    return {{"action", action},
            {"accelerator", accelerator},
            {"problem", problem},
            {"suggestions", QJsonArray::fromStringList(suggestions)}};
}

const QJsonArray kDefaultStatuses{status("panel", "Ctrl+Alt+Space"), status("capture", "Ctrl+Alt+N"),
                                  status("command", "Ctrl+Alt+K")};

class Hotkeys : public test::DockFixture
{
protected:
    Hotkeys() { service.registerCommands(commands); }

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
        service.start();
        drainEvents();
    }
    // Starts, then forgets what the start did, so a test sees only its own steps.
    void started()
    {
        start();
        system().clearCalls();
        settle();
    }
    QJsonValue set(const char* action, const QString& accelerator)
    {
        return ok("hotkeys_set", {{"action", action}, {"accelerator", accelerator}});
    }
    void press(const char* accelerator)
    {
        ASSERT_TRUE(system().press(accelerator)) << accelerator << " is not registered";
        drainEvents();
    }
    QList<QJsonObject> shows() const
    {
        QList<QJsonObject> out;
        for (const QJsonValue& v : payloadsOf("panel:show"))
            out << v.toObject();
        return out;
    }

    shell::HotkeyService service{platform, bus, controller, panel, timing, filePath()};
};

TEST_F(Hotkeys, StartRegistersTheActionsInOrderAndTellsTheirStatus)
{
    start();
    EXPECT_EQ(system().calls(),
              (QStringList{"register 0 Ctrl+Alt+Space", "register 1 Ctrl+Alt+N", "register 2 Ctrl+Alt+K"}));
    EXPECT_EQ(payloadsOf("hotkeys:status"), QList<QJsonValue>{kDefaultStatuses});
    EXPECT_EQ(ok("hotkeys_get"), kDefaultStatuses);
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
    const QJsonArray expected{
        status("panel", "Ctrl+Alt+T"),
        status("capture", "ctrl+alt+t", "conflict", {"Ctrl+Alt+N", "Ctrl+Shift+Alt+N"}),
        status("command", "Alt+Space", "reserved", {"Ctrl+Alt+K", "Ctrl+Shift+Alt+K"}),
    };
    EXPECT_EQ(payloadsOf("hotkeys:status"), QList<QJsonValue>{expected});
    EXPECT_EQ(ok("hotkeys_get"), expected);
    EXPECT_EQ(system().registered(), (QMap<int, QString>{{0, "Ctrl+Alt+T"}}));
}

TEST_F(Hotkeys, CommandsAnswerOnlyOnceStartedAndOnlyForTheThreeActions)
{
    EXPECT_FALSE(call("hotkeys_get").ok());
    start();
    const auto unknown = call("hotkeys_set", {{"action", "palette"}, {"accelerator", "Ctrl+Alt+P"}});
    EXPECT_FALSE(unknown.ok());
    for (const char* name : {"panel", "capture", "command"})
        EXPECT_TRUE(unknown.error.contains(name)) << qPrintable(unknown.error);
    EXPECT_TRUE(call("hotkeys_set", {{"action", "panel"}}).error.contains("accelerator"));
    EXPECT_EQ(system().calls().size(), 3) << "nothing registered for a refused call";
}

TEST_F(Hotkeys, ChangeRegistersSavesAndTells)
{
    started();
    const QJsonArray changed{status("panel", "Ctrl+Alt+T"), kDefaultStatuses[1], kDefaultStatuses[2]};
    EXPECT_EQ(set("panel", "Ctrl+Alt+T"), changed);
    EXPECT_EQ(system().calls(), (QStringList{"unregister 0", "register 0 Ctrl+Alt+T"}));
    EXPECT_EQ(file(), "{\n  \"panel\": \"Ctrl+Alt+T\",\n  \"capture\": \"Ctrl+Alt+N\",\n  \"command\": "
                      "\"Ctrl+Alt+K\"\n}");
    EXPECT_EQ(payloadsOf("hotkeys:status"), QList<QJsonValue>{changed});

    // The old combination is free again and the new one works.
    EXPECT_FALSE(system().press("Ctrl+Alt+Space"));
    press("Ctrl+Alt+T");
    EXPECT_TRUE(panelVisible());
}

TEST_F(Hotkeys, AChangeHoldsWhenItsFileCannotBeWritten)
{
    started();
    QDir().mkpath(filePath()); // a folder where the file should be
    const QJsonArray changed{kDefaultStatuses[0], status("capture", "Ctrl+Alt+Q"), kDefaultStatuses[2]};
    EXPECT_EQ(set("capture", "Ctrl+Alt+Q"), changed);
    EXPECT_EQ(ok("hotkeys_get"), changed);
    press("Ctrl+Alt+Q");
    EXPECT_TRUE(panelVisible());
}

TEST_F(Hotkeys, TheSameCombinationInOtherLetterCaseChangesNothing)
{
    started();
    EXPECT_EQ(set("capture", "ctrl+ALT+n"), kDefaultStatuses);
    EXPECT_TRUE(system().calls().isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "nothing is sent";
    EXPECT_TRUE(file().isEmpty());
}

TEST_F(Hotkeys, ARefusedChangeShowsItsProblemAndKeepsThePreviousCombination)
{
    const struct {
        const char* action;
        const char* accelerator;
        const char* problem;
        QStringList suggestions;
        bool systemAsked;
    } cases[] = {
        {"capture", "ctrl+alt+space", "duplicate", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}, false},
        {"command", "Ctrl+Alt+N", "duplicate", {"Ctrl+Shift+Alt+K", "Ctrl+Alt+J"}, false},
        {"panel", "Shift+A", "needsModifier", {"Ctrl+Shift+Space", "Ctrl+Alt+T"}, false},
        {"panel", "Alt+Space", "reserved", {"Ctrl+Shift+Space", "Ctrl+Alt+T"}, false},
        {"panel", "Ctrl+Alt+Hyper", "invalid", {"Ctrl+Shift+Space", "Ctrl+Alt+T"}, false},
        // Another application holds it; it is still offered, nobody here has it.
        {"panel", "Ctrl+Alt+T", "conflict", {"Ctrl+Shift+Space", "Ctrl+Alt+T"}, true},
        // Ours under another spelling: the system tells it apart from the others.
        {"capture", "Ctrl + Alt + K", "conflict", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}, true},
    };
    system().refuse("Ctrl+Alt+T");
    started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accelerator);
        system().clearCalls();
        settle();
        QJsonArray expected = kDefaultStatuses;
        const int index = int(*shell::hotkeyActionFromString(c.action));
        expected[index] = status(c.action, qPrintable(kDefaultStatuses[index]["accelerator"].toString()),
                                 c.problem, c.suggestions);
        EXPECT_EQ(set(c.action, c.accelerator), expected);

        EXPECT_EQ(payloadsOf("hotkeys:status"), QList<QJsonValue>{kDefaultStatuses})
            << "the event tells the state, which has not changed";
        EXPECT_EQ(ok("hotkeys_get"), kDefaultStatuses) << "the problem of a try is not kept";
        EXPECT_EQ(system().registered(),
                  (QMap<int, QString>{{0, "Ctrl+Alt+Space"}, {1, "Ctrl+Alt+N"}, {2, "Ctrl+Alt+K"}}));
        if (c.systemAsked) {
            const QString id = QString::number(index);
            EXPECT_EQ(
                system().calls(),
                (QStringList{"unregister " + id, "register " + id + " " + c.accelerator,
                             "register " + id + " " + kDefaultStatuses[index]["accelerator"].toString()}))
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
    const QJsonObject failed =
        status("capture", "Ctrl+Alt+N", "conflict", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"});
    EXPECT_EQ(ok("hotkeys_get")[1], failed);

    // Refused again: nothing to fall back to, and the start's problem stays.
    EXPECT_EQ(set("capture", "Ctrl+Alt+A")[1],
              status("capture", "Ctrl+Alt+N", "conflict", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}));
    EXPECT_EQ(system().calls(), (QStringList{"unregister 1", "register 1 Ctrl+Alt+A"}));
    EXPECT_EQ(ok("hotkeys_get")[1], failed);
    EXPECT_EQ(payloadsOf("hotkeys:status").last()[1], failed);

    // The same combination again is a retry, not "unchanged".
    system().clearCalls();
    EXPECT_EQ(set("capture", "Ctrl+Alt+N")[1], failed);
    EXPECT_EQ(system().calls(), (QStringList{"unregister 1", "register 1 Ctrl+Alt+N"}));

    // The other application let go of it.
    system().allowAll();
    EXPECT_EQ(set("capture", "ctrl+alt+n"),
              (QJsonArray{kDefaultStatuses[0], status("capture", "ctrl+alt+n"), kDefaultStatuses[2]}));
    EXPECT_EQ(ok("hotkeys_get")[1], status("capture", "ctrl+alt+n"));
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
        {"the recorder ends it",
         [&] {
             ok("hotkeys_pause", {{"paused", false}});
         }},
        {"a change ends it, made with every combination in place",
         [&] {
             EXPECT_EQ(set("capture", "Ctrl+Alt+Space")[1],
                       status("capture", "Ctrl+Alt+N", "duplicate", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}));
         }},
        {"the panel hiding ends it", [&] { controller.hidePanel(); }},
    };
    started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.hidePanel();
        ASSERT_TRUE(call("panel_toggle", {{"view", "home"}, {"requestedAt", 1}}).ok());
        ok("hotkeys_pause", {{"paused", true}});
        ok("hotkeys_pause", {{"paused", true}});
        EXPECT_TRUE(system().registered().isEmpty());
        EXPECT_FALSE(system().press("Ctrl+Alt+Space"));
        EXPECT_EQ(ok("hotkeys_get"), kDefaultStatuses) << "a pause is no problem to show";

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
    ok("hotkeys_pause", {{"paused", true}});
    system().refuse("Ctrl+Alt+N"); // taken while ours was given back
    settle();
    system().clearCalls();
    ok("hotkeys_pause", {{"paused", false}});

    const QJsonArray expected{
        kDefaultStatuses[0], status("capture", "Ctrl+Alt+N", "conflict", {"Ctrl+Shift+Alt+N", "Ctrl+Alt+A"}),
        status("command", "Ctrl+Alt+K", "conflict", {"Ctrl+Shift+Alt+K", "Ctrl+Alt+J"})};
    EXPECT_EQ(system().calls(), (QStringList{"register 0 Ctrl+Alt+Space", "register 1 Ctrl+Alt+N"}))
        << "what did not work before the pause is not tried again";
    EXPECT_EQ(payloadsOf("hotkeys:status"), QList<QJsonValue>{expected});
    EXPECT_EQ(ok("hotkeys_get"), expected);
}

TEST_F(Hotkeys, ThePanelHotkeyTogglesThePanelWithItsLastView)
{
    started();
    press("Ctrl+Alt+Space");
    EXPECT_TRUE(panelVisible());
    ASSERT_EQ(shows().size(), 1);
    EXPECT_EQ(shows()[0]["view"], "home");
    EXPECT_TRUE(shows()[0]["intent"].isNull());
    EXPECT_EQ(shows()[0]["source"], "hotkey");

    press("Ctrl+Alt+Space");
    EXPECT_FALSE(panelVisible());

    ASSERT_TRUE(call("panel_toggle", {{"view", "calendar"}, {"requestedAt", 1}}).ok());
    controller.hidePanel();
    settle();
    press("Ctrl+Alt+Space");
    ASSERT_EQ(shows().size(), 1);
    EXPECT_EQ(shows()[0]["view"], "calendar");
}

TEST_F(Hotkeys, CaptureAndCommandShowThePanelWithTheirIntentWhetherOrNotItIsOpen)
{
    started();
    const struct {
        const char* accelerator;
        const char* view;
        const char* intent;
    } cases[] = {{"Ctrl+Alt+N", "tasks", "capture"}, {"Ctrl+Alt+K", "home", "command"}};
    for (const auto& c : cases) {
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::string(c.accelerator) +
                         (open ? " over the open panel" : " with the panel hidden"));
            if (open)
                ASSERT_TRUE(call("panel_toggle", {{"view", "projects"}, {"requestedAt", 1}}).ok());
            else
                controller.hidePanel();
            settle();
            press(c.accelerator);
            EXPECT_TRUE(panelVisible());
            ASSERT_EQ(shows().size(), 1);
            EXPECT_EQ(shows()[0], (QJsonObject{{"view", c.view},
                                               {"requestedAt", double(timing.nowMs())},
                                               {"intent", c.intent},
                                               {"source", "hotkey"}}));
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
            EXPECT_EQ(shows()[0]["requestedAt"], double(timing.nowMs() - c.ago)) << accelerator;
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
