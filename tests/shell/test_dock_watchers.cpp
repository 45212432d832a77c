#include "DockFixture.h"
#include "shell/MonitorFollower.h"

#include <QGuiApplication>

using namespace kelu;
using kelu::test::drainEvents;

namespace
{

const QRect kDockOnDp1(1920 - 8 - 56, 342, 56, 356);
// Scale 1.5 on DP-2: 84 × 534, 12 px from the right edge, centred in 1580.
const QRect kDockOnDp2(1920 + 2880 - 12 - 84, 523, 84, 534);

platform::ForegroundWindow userWindow(QRect rect, QString className = "Chrome_WidgetWin_1")
{
    platform::ForegroundWindow w;
    w.id = 77;
    w.processId = 4242;
    w.className = std::move(className);
    w.rect = rect;
    return w;
}

const QRect kOnDp1(200, 200, 800, 600);
const QRect kOnDp2(2500, 200, 800, 600);

class BlurCheckTest : public test::DockFixture
{
};

TEST_F(BlurCheckTest, HidesTheOpenPanelOnlyWhenNeitherWindowGotTheFocusBack)
{
    const struct {
        const char* name;
        bool open;
        std::optional<qint64> focusBackAt; // ms after the loss
        qint64 wait;
        bool hidden;
        std::optional<qint64> shownAgainAt = {}; // ms after the loss, the focus still elsewhere
    } cases[] = {
        {"119 ms after the loss the panel is still open", true, {}, 119, false},
        {"at 120 ms it hides", true, {}, 120, true},
        {"the dock took the focus", true, 50, 200, false},
        {"the focus came back just in time", true, 119, 120, false},
        {"a hidden panel stays as it is", false, {}, 200, false},
        {"a hotkey showed it again before the focus arrived", true, {}, 200, false, 60},
        {"a hidden panel shown during the wait", false, {}, 200, false, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks still waiting from the case before find the focus at home.
        focus.focused = true;
        scheduler.advance(1000);
        if (c.open)
            ASSERT_FALSE(
                controller.showPanel("home", 1, shell::PanelIntent::None, shell::PanelSource::Click));
        else
            controller.hidePanel();
        panel.lastHidden.reset();
        settle();

        const qint64 lostAt = clock.nowMs();
        focus.lose();
        if (c.focusBackAt) {
            scheduler.advance(*c.focusBackAt);
            focus.focused = true;
        }
        if (c.shownAgainAt) {
            scheduler.advance(*c.shownAgainAt);
            ASSERT_FALSE(
                controller.showPanel("tasks", 1, shell::PanelIntent::Capture, shell::PanelSource::Hotkey));
            settle();
        }
        scheduler.advance(c.wait - c.focusBackAt.value_or(0) - c.shownAgainAt.value_or(0));
        drainEvents();

        const bool open = (c.open || c.shownAgainAt) && !c.hidden;
        EXPECT_EQ(panelVisible(), open);
        EXPECT_EQ(panelWindow.isVisible(), open);
        if (c.hidden) {
            ASSERT_TRUE(panel.lastHidden.has_value());
            EXPECT_EQ(panel.lastHidden->toMSecsSinceEpoch(), lostAt + 120) << "the moment of the hide";
            EXPECT_EQ(payloadsOf<services::PanelStatus>("panel:status"),
                      QList<services::PanelStatus>{test::status(false, "home", false)});
        } else {
            EXPECT_FALSE(panel.lastHidden.has_value());
            EXPECT_TRUE(payloadsOf<services::PanelStatus>("panel:status").isEmpty());
        }
    }
}

TEST(WindowFocus, ReportsLossAndFocusOfTheTwoWindows)
{
    QWindow dock;
    QWindow panel;
    QWindow elsewhere;
    shell::QtWindowFocus focus(&dock, &panel);
    int losses = 0;
    QObject::connect(&focus, &shell::WindowFocus::lost, [&] { ++losses; });
    const auto activate = [](QWindow& w) {
        w.show();
        w.requestActivate();
        return test::spinUntil([&] { return QGuiApplication::focusWindow() == &w; });
    };

    ASSERT_TRUE(activate(panel));
    EXPECT_TRUE(focus.ourWindowFocused());
    EXPECT_EQ(losses, 0);

    ASSERT_TRUE(activate(dock));
    EXPECT_TRUE(focus.ourWindowFocused());
    EXPECT_EQ(losses, 1) << "the panel lost it, to the dock";

    ASSERT_TRUE(activate(elsewhere));
    EXPECT_FALSE(focus.ourWindowFocused());
    EXPECT_EQ(losses, 2);
}

class Follower : public test::DockFixture
{
protected:
    shell::MonitorFollower follower{platform, controller, dock, panel, clock, scheduler};
};

TEST_F(Follower, MovesTheDockOnceTheUserStayed400msOnAnotherMonitor)
{
    platform.setForegroundWindow(userWindow(kOnDp2));
    follower.start();
    scheduler.advance(100); // seen first: the candidate
    scheduler.advance(300);
    EXPECT_EQ(dockRect(), kDockOnDp1) << "300 ms are not enough";
    scheduler.advance(100);
    drainEvents();
    EXPECT_EQ(dockRect(), kDockOnDp2);
    EXPECT_EQ(payloadsOf<services::DockMode>("dock:mode"),
              QList<services::DockMode>{test::mode(false, false, services::DockSide::Right, false)});

    // From now on DP-2 is the dock's monitor: nothing more to do.
    const auto calls = platform.geometryCalls().size();
    scheduler.advance(2000);
    EXPECT_EQ(platform.geometryCalls().size(), calls);
}

TEST_F(Follower, ComingBackToTheDocksMonitorForgetsTheCandidate)
{
    platform.setForegroundWindow(userWindow(kOnDp2));
    follower.start();
    scheduler.advance(300);
    platform.setForegroundWindow(userWindow(kOnDp1));
    scheduler.advance(100);
    platform.setForegroundWindow(userWindow(kOnDp2));
    scheduler.advance(100); // a new candidate
    scheduler.advance(300);
    EXPECT_EQ(dockRect(), kDockOnDp1);
    scheduler.advance(100);
    EXPECT_EQ(dockRect(), kDockOnDp2);
}

TEST_F(Follower, OnlyTheUsersOwnWindowsCount)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    const struct {
        const char* name;
        std::optional<platform::ForegroundWindow> window;
        bool moves;
    } cases[] = {
        {"an application window", userWindow(kOnDp2), true},
        {"a window off every monitor goes by the nearest", userWindow({6000, 200, 400, 300}), true},
        {"no foreground window", std::nullopt, false},
        {"a window of this process",
         [&] {
             auto w = userWindow(kOnDp2);
             w.processId = ownPid;
             return w;
         }(),
         false},
        {"desktop", userWindow(kOnDp2, "Progman"), false},
        {"desktop worker", userWindow(kOnDp2, "WorkerW"), false},
        {"taskbar", userWindow(kOnDp2, "Shell_TrayWnd"), false},
        {"second taskbar", userWindow(kOnDp2, "Shell_SecondaryTrayWnd"), false},
        {"task view", userWindow(kOnDp2, "MultitaskingViewFrame"), false},
        {"explorer host", userWindow(kOnDp2, "XamlExplorerHostIslandWindow"), false},
        {"foreground staging", userWindow(kOnDp2, "ForegroundStaging"), false},
        {"task switcher", userWindow(kOnDp2, "TaskSwitcherWnd"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.placeDockOn(dp1, false);
        platform.setForegroundWindow(c.window);
        shell::MonitorFollower each(platform, controller, dock, panel, clock, scheduler);
        each.start();
        scheduler.advance(1000);
        EXPECT_EQ(dockRect(), c.moves ? kDockOnDp2 : kDockOnDp1);
    }
}

TEST_F(Follower, ADragHoldsTheDockWhereThePageMovesIt)
{
    platform.setForegroundWindow(userWindow(kOnDp2));
    follower.start();
    ok(service.dockDragStart());
    scheduler.advance(1000);
    EXPECT_EQ(dockRect(), kDockOnDp1);

    // The drag ends with the dock where the user works: the follower has re-read its
    // monitor meanwhile and leaves it there.
    controller.placeDockOn(dp2, false);
    scheduler.advance(100);
    ok(service.dockDragEnd());
    const auto calls = platform.geometryCalls().size();
    scheduler.advance(1000);
    EXPECT_EQ(platform.geometryCalls().size(), calls);
    EXPECT_EQ(dockRect(), kDockOnDp2);
}

TEST_F(Follower, AfterADragTheCandidateStartsAfresh)
{
    platform.setForegroundWindow(userWindow(kOnDp2));
    follower.start();
    ok(service.dockDragStart());
    scheduler.advance(1000);
    ok(service.dockDragEnd());
    scheduler.advance(400);
    EXPECT_EQ(dockRect(), kDockOnDp1);
    scheduler.advance(100);
    EXPECT_EQ(dockRect(), kDockOnDp2);
}

} // namespace
