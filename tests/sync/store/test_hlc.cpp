/*
 * Checks how Hlc issues its stamps: a tick takes the wall clock's millisecond when that has moved
 * past the last one and otherwise raises a counter, so stamps keep rising even when the clock
 * stands still or goes back. Received stamps push that state forward, while held ones mark where a
 * rewind may fall back to after a refusal. Each case gets a fresh Hlc on a ManualClock, so no
 * state leaks from case to case and time moves just where a test moves it. The last tests cover
 * the device id that forms the tail of a stamp.
 */
#include "StoreTestSupport.h"

#include "sync/domain/Hlc.h"

#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;

using test::stamp;

TEST(HlcTick, FollowsTheWallClockAndCountsWithinOneMillisecond)
{
    struct Case {
        const char* name;
        QList<qint64> wallMs; // the wall clock at each tick
        QStringList expected;
    };
    // In the third case 1500 and 1999 lie behind the last stamp at 2000, so they only raise its
    // counter to 1 and 2, and 2001 starts again at 0. In the last case -5 never passes the
    // starting state of millisecond 0 with counter 0, so the first stamp already has counter 1.
    const Case cases[] = {
        {"rising clock resets the counter", {1000, 1001, 1005}, {stamp(1000), stamp(1001), stamp(1005)}},
        {"same millisecond counts up", {1000, 1000, 1000}, {stamp(1000, 0), stamp(1000, 1), stamp(1000, 2)}},
        {"clock going back keeps the last millisecond",
         {2000, 1500, 1999, 2001},
         {stamp(2000, 0), stamp(2000, 1), stamp(2000, 2), stamp(2001, 0)}},
        {"clock before the epoch still rises", {-5, -5}, {stamp(0, 1), stamp(0, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ManualClock clock;
        Hlc hlc(clock, QStringLiteral("dev"));
        QStringList got;
        for (qint64 ms : c.wallMs) {
            clock.set(ms);
            got.append(hlc.tick());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(HlcTick, CounterOverflowBorrowsTheNextMillisecond)
{
    core::ManualClock clock(1'700'000'000'000);
    Hlc hlc(clock, QStringLiteral("dev"));
    QString previous;
    // The bound is inclusive: counters 0 to 9999 use up the whole millisecond in 10,000 ticks
    // while the wall clock stands still.
    for (int i = 0; i <= kHlcMaxCounter; ++i) {
        const QString s = hlc.tick();
        ASSERT_LT(previous, s) << i;
        previous = s;
    }
    EXPECT_EQ(previous, stamp(1'700'000'000'000, 9999));
    // With no counter left, the tick moves one millisecond ahead of the wall clock instead of
    // widening the counter. The text comparison below depends on that, because it sorts stamps
    // correctly only while their parts keep a fixed width.
    const QString next = hlc.tick();
    EXPECT_EQ(next, stamp(1'700'000'000'001, 0));
    EXPECT_LT(previous, next);
    // The wall clock catching up to the borrowed millisecond must not repeat a stamp.
    clock.set(1'700'000'000'001);
    // Counter 0 of this millisecond was already issued as the borrowed stamp, so reaching it on
    // the wall clock must count on to 1.
    EXPECT_EQ(hlc.tick(), stamp(1'700'000'000'001, 1));
}

TEST(HlcReceive, LocalStampsStayAboveEverythingSeen)
{
    struct Case {
        const char* name;
        QString received;
        QString nextTick; // wall clock at 1000
    };
    // The malformed entries carry a millisecond above 1000 where they have one, so accepting one
    // would show up in the next tick: 9000 with counter 1 would lead to 9000 with counter 2
    // instead of 1000 with counter 0. The device of 17 letters is one over the limit of 16.
    const Case cases[] = {
        {"future stamp: same ms, rising counter", stamp(5000, 7, u"peer"_s), stamp(5000, 8)},
        {"older stamp changes nothing", stamp(900, 50, u"peer"_s), stamp(1000, 0)},
        {"same ms, greater counter is taken", stamp(1000, 40, u"peer"_s), stamp(1000, 41)},
        {"malformed: short ms", QStringLiteral("500000:0001:peer"), stamp(1000, 0)},
        {"malformed: upper-case device", QStringLiteral("0000000009000:0001:PEER"), stamp(1000, 0)},
        {"malformed: device too long", QStringLiteral("0000000009000:0001:") + QString(17, u'a'),
         stamp(1000, 0)},
        {"malformed: empty", QString(), stamp(1000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ManualClock clock(1000);
        Hlc hlc(clock, QStringLiteral("dev"));
        hlc.receive(c.received);
        EXPECT_EQ(hlc.tick(), c.nextTick);
    }
}

TEST(HlcReceive, WallClockOvertakesAReceivedFutureStamp)
{
    core::ManualClock clock(1000);
    Hlc hlc(clock, QStringLiteral("dev"));
    // 9998 leaves room for one more tick in millisecond 3000. The tick after that borrows 3001
    // although the wall clock still shows 1000, and 3002 is then the first wall time to take over
    // again.
    hlc.receive(stamp(3000, 9998, u"peer"_s));
    EXPECT_EQ(hlc.tick(), stamp(3000, 9999));
    EXPECT_EQ(hlc.tick(), stamp(3001, 0));
    clock.set(3002);
    EXPECT_EQ(hlc.tick(), stamp(3002, 0));
}

// The backend refused a stamp as too far ahead of its clock: the clock steps back to the
// latest stamp the backend holds and ticks on from there, following the wall clock unless
// that is what ran ahead.
TEST(HlcRewind, StepsBackToTheHeldStampsAndTheWallClockUnlessThatRanAhead)
{
    constexpr qint64 kNow = 1'700'000'000'000;
    constexpr qint64 kDay = 24 * 60 * 60 * 1000;
    struct Case {
        const char* name;
        qint64 wallMs;
        QStringList held;     // hold() each
        QStringList received; // receive() each, after the held ones
        QStringList expected; // the tick that was refused, the tick after the rewind, one more
                              // after the wall clock has moved on by a millisecond
    };
    // The first tick is the refused one. In the first three cases it ran three days ahead, or just
    // past the bound, because of a received stamp, so the wall clock is still believed. In the
    // fourth the wall clock itself is two days ahead, so the ticks go on from the held counter 7
    // to 8 and 9 and ignore it.
    const Case cases[] = {
        {"carried ahead by a learned stamp: back to the wall clock",
         kNow,
         {stamp(kNow - 5000, 3, u"peer"_s)},
         {stamp(kNow + 3 * kDay, 0, u"peer"_s)},
         {stamp(kNow + 3 * kDay, 1), stamp(kNow, 0), stamp(kNow + 1, 0)}},
        {"a held stamp ahead of the wall clock stays behind the fresh ones",
         kNow,
         {stamp(kNow + 5000, 3, u"peer"_s)},
         {stamp(kNow + 3 * kDay, 0, u"peer"_s)},
         {stamp(kNow + 3 * kDay, 1), stamp(kNow + 5000, 4), stamp(kNow + 5000, 5)}},
        {"a stamp beyond the bound is not held",
         kNow,
         {stamp(kNow + kHlcMaxAheadMs + 1, 0, u"peer"_s)},
         {stamp(kNow + kHlcMaxAheadMs + 1, 0, u"peer"_s)},
         {stamp(kNow + kHlcMaxAheadMs + 1, 1), stamp(kNow, 0), stamp(kNow + 1, 0)}},
        {"a wall clock two days ahead: count on from the held stamp, not from the wall clock",
         kNow + 2 * kDay,
         {stamp(kNow, 7, u"peer"_s)},
         {},
         {stamp(kNow + 2 * kDay, 0), stamp(kNow, 8), stamp(kNow, 9)}},
        {"nothing held yet: count on from the start",
         kNow + 2 * kDay,
         {},
         {},
         {stamp(kNow + 2 * kDay, 0), stamp(0, 1), stamp(0, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ManualClock clock(c.wallMs);
        Hlc hlc(clock, QStringLiteral("dev"));
        for (const QString& s : c.held)
            hlc.hold(s);
        for (const QString& s : c.received)
            hlc.receive(s);
        QStringList got{hlc.tick()};
        // The refused stamp is passed in. Its millisecond equals the wall clock's when that ran
        // ahead, and lies beyond it when a received stamp was the cause.
        hlc.rewind(got.first());
        got.append(hlc.tick());
        // Moving on by one millisecond separates the two outcomes: a clock that follows the wall
        // gives counter 0 at kNow + 1, one that counts on from a held stamp just raises the
        // counter.
        clock.advance(1);
        got.append(hlc.tick());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(HlcDeviceId, InvalidIdsAreRefused)
{
    struct Case {
        QString id;
        bool valid;
    };
    // Valid ids have 1 to 16 characters from the ASCII digits and lower-case letters. The id with
    // ä shows that a lower-case letter outside ASCII does not count.
    const Case cases[] = {
        {QStringLiteral("a"), true},
        {QStringLiteral("0123456789abcdef"), true},
        {QString(), false},
        {QStringLiteral("0123456789abcdefg"), false},
        {QStringLiteral("Abc"), false},
        {QStringLiteral("ab-c"), false},
        {QStringLiteral("äbc"), false},
    };
    core::ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(isValidDeviceId(c.id), c.valid);
        if (c.valid) {
            EXPECT_NO_THROW(Hlc(clock, c.id));
        } else {
            try {
                Hlc hlc(clock, c.id);
                // Reached only when the constructor accepted the id; without it a missing
                // exception would pass unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDeviceId& e) {
                EXPECT_EQ(e.message(), QStringLiteral("ungültige Geräte-ID"));
            }
        }
    }
}

TEST(HlcDeviceId, RandomIdsAreEightBase36Digits)
{
    // Two generators with the same seed must yield the same id, which shows that randomDeviceId
    // draws on nothing but the generator it is given.
    QRandomGenerator a(42), b(42);
    const QString id = randomDeviceId(a);
    EXPECT_EQ(id.size(), 8);
    EXPECT_TRUE(isValidDeviceId(id));
    EXPECT_EQ(id, randomDeviceId(b));
}

} // namespace
} // namespace kelu::sync
