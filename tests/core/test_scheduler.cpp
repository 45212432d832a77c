// The timer seam of the data layer: the hand-driven scheduler the tests rely on, and the Qt
// one the program runs on.

#include "core/Scheduler.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace kelu::core;
using kelu::test::spinUntil;

namespace
{

// A fixed start for the manual clock; the tests state their expectations as offsets from it.
constexpr qint64 kT0 = 1714982400000;

} // namespace

TEST(ManualScheduler, RunsDueTimersInOrderWithTheClockAtTheirDueTime)
{
    ManualClock clock(kT0);
    ManualScheduler scheduler(clock);
    QStringList ran;
    // Each timer notes its name and the clock's offset at the moment it runs, so one text checks
    // both the order and the time a callback sees.
    const auto record = [&](const char* name) {
        return [&ran, &clock, name] { ran << QStringLiteral("%1@%2").arg(name).arg(clock.nowMs() - kT0); };
    };
    TimerHandle late = scheduler.after(300, record("late"));
    TimerHandle first = scheduler.after(100, record("first"));
    TimerHandle tie = scheduler.after(100, record("tie"));
    // A delay in the past counts as due now: the next due time is kT0, and the callback sees
    // offset 0, not -50.
    TimerHandle past = scheduler.after(-50, record("past"));
    EXPECT_EQ(scheduler.nextDueMs(), kT0);
    EXPECT_EQ(scheduler.pendingCount(), 4u);

    // The clock stops at each due time on the way to 200, and timers due together run in the order
    // they were set. The one at 300 stays pending.
    scheduler.advance(200);
    EXPECT_EQ(ran, (QStringList{"past@0", "first@100", "tie@100"}));
    EXPECT_EQ(clock.nowMs(), kT0 + 200) << "the clock ends where it was moved to";
    EXPECT_FALSE(first.pending());
    EXPECT_TRUE(late.pending());

    // This reaches exactly 300, and a timer due at the very end of the move still runs.
    scheduler.advance(100);
    EXPECT_EQ(ran.last(), "late@300");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(scheduler.nextDueMs(), std::nullopt);
}

TEST(ManualScheduler, TimersSetWhileRunningTakePartWhenDueInTime)
{
    ManualClock clock(kT0);
    ManualScheduler scheduler(clock);
    QStringList ran;
    // Declared outside the callback because a handle that goes out of scope cancels its timer.
    TimerHandle chained;
    TimerHandle beyond;
    TimerHandle start = scheduler.after(10, [&] {
        ran << "start";
        // Delays count from the clock inside the callback, which stands at 10 and not at the
        // target of 50. This timer is due at 10 and runs in the same advance; the next is due at
        // 110 and waits.
        chained = scheduler.after(0, [&] { ran << "chained"; });
        beyond = scheduler.after(100, [&] { ran << "beyond"; });
    });
    scheduler.advance(50);
    EXPECT_EQ(ran, (QStringList{"start", "chained"}));
    EXPECT_TRUE(beyond.pending());
    EXPECT_EQ(scheduler.nextDueMs(), kT0 + 110);
}

TEST(ManualScheduler, ResettingOrDroppingTheHandleCancels)
{
    ManualClock clock(kT0);
    ManualScheduler scheduler(clock);
    int ran = 0;
    TimerHandle kept = scheduler.after(10, [&] { ++ran; });
    // Each timer adds a different power of ten, so the sum tells which of them ran.
    TimerHandle reset = scheduler.after(10, [&] { ran += 10; });
    {
        TimerHandle dropped = scheduler.after(10, [&] { ran += 100; });
    }
    TimerHandle replaced = scheduler.after(10, [&] { ran += 1000; });
    // Assigning a new handle cancels the timer held before, so the 1000 is never added.
    replaced = scheduler.after(20, [&] { ran += 10000; });
    reset.reset();
    EXPECT_FALSE(reset.pending());
    EXPECT_EQ(scheduler.pendingCount(), 2u);

    scheduler.advance(20);
    // 1 from the kept timer and 10000 from the replacement.
    EXPECT_EQ(ran, 10001);
}

TEST(ManualScheduler, ATimerMayReplaceItsOwnHandleWhileRunning)
{
    ManualClock clock(kT0);
    ManualScheduler scheduler(clock);
    int runs = 0;
    TimerHandle handle;
    // Held in a named function so that it can pass itself on. It overwrites the handle of the very
    // timer that is running, which must neither stop the callback nor cancel the new timer.
    std::function<void()> again = [&] {
        ++runs;
        handle = scheduler.after(30, again); // the way a retry re-arms itself
    };
    handle = scheduler.after(30, again);
    scheduler.advance(100);
    // The runs fall at 30, 60 and 90, so the next is due at 120.
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(handle.pending());
    EXPECT_EQ(scheduler.nextDueMs(), kT0 + 120);
}

TEST(ManualScheduler, HandlesMayOutliveTheScheduler)
{
    ManualClock clock(kT0);
    TimerHandle handle;
    {
        ManualScheduler scheduler(clock);
        handle = scheduler.after(10, [] {});
    }
    // The scheduler is gone at this point; the handle must report nothing pending and accept a
    // reset without reaching for it.
    EXPECT_FALSE(handle.pending());
    handle.reset();
}

TEST(QtScheduler, FiresOnTheEventLoopUnlessCancelled)
{
    QtScheduler scheduler;
    QStringList ran;
    TimerHandle fired = scheduler.after(5, [&] { ran << "fired"; });
    TimerHandle cancelled = scheduler.after(5, [&] { ran << "cancelled"; });
    TimerHandle selfReset;
    selfReset = scheduler.after(0, [&] {
        ran << "self";
        selfReset.reset(); // already running: nothing left to cancel
    });
    cancelled.reset();
    // Even a delay of 0 waits for the event loop, so `selfReset` has been assigned before its
    // callback uses it.
    EXPECT_TRUE(ran.isEmpty()) << "never from inside after()";

    ASSERT_TRUE(spinUntil([&] { return ran.size() == 2; }));
    EXPECT_TRUE(ran.contains("fired"));
    EXPECT_TRUE(ran.contains("self"));
    EXPECT_FALSE(fired.pending());
    // The condition is never true, so this spins until its limit runs out and gives the cancelled
    // timer time to show up if it were still alive.
    spinUntil([] { return false; }, 30);
    EXPECT_FALSE(ran.contains("cancelled"));
}
