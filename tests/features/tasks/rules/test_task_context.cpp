/*
 * Checks how a profile's zone name and an instant become the local day that the lists work with. A
 * zone name is resolved first, with UTC standing in for names that are not accepted; the zone then
 * yields today, the Sunday that ends the week, and the time left until the next local midnight. A
 * context is a snapshot, so it has to be built again after midnight before tasks change lists.
 * Timestamps are parsed here too, because completion days are derived from them.
 */
#include "RulesTestSupport.h"
#include "features/tasks/SmartLists.h"
#include "features/tasks/TaskContext.h"

#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using test::kHour;
using test::kMinute;
using test::ms;

TEST(ProfileTimeZone, UnknownOrUnsafeNamesCountAsUtc)
{
    struct Case {
        QString name;
        int summerOffsetSeconds; // offset on 2025-07-01
        bool utcFallback;
    };
    // Names must match exactly: another case or a trailing blank already leads to UTC. In Etc
    // names the sign is reversed, so Etc/GMT+5 lies five hours behind UTC.
    const std::vector<Case> cases = {
        {"Europe/Berlin", 2 * 3600, false},
        {"America/New_York", -4 * 3600, false},
        {"Asia/Kolkata", 5 * 3600 + 1800, false},
        {"Etc/GMT+5", -5 * 3600, false},
        {"UTC", 0, false},
        // Names Qt would resolve to the computer's zone, to a file path or to a POSIX rule.
        {"", 0, true},
        {"localtime", 0, true},
        {"../../../etc/localtime", 0, true},
        {"/usr/share/zoneinfo/Europe/Berlin", 0, true},
        {"Europe/../Europe/Berlin", 0, true},
        {"ABC5", 0, true},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0, true},
        {"Not/AZone", 0, true},
        {"europe/berlin", 0, true},
        {"Europe/Berlin ", 0, true},
    };
    // A July instant falls into daylight saving time in Berlin and New York, so the offsets show
    // that the zone's rules are applied and not just a standard offset.
    const QDateTime summer = QDateTime::fromMSecsSinceEpoch(ms("2025-07-01T12:00:00Z"), Qt::UTC);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QTimeZone zone = profileTimeZone(c.name);
        ASSERT_TRUE(zone.isValid());
        EXPECT_EQ(zone.offsetFromUtc(summer), c.summerOffsetSeconds);
        // An offset of 0 alone would also fit another zone that stands at 0 on that day, so the
        // zone itself is compared.
        if (c.utcFallback) {
            EXPECT_EQ(zone, QTimeZone::utc());
        }
    }
}

TEST(TaskContext, TodayAndWeekEndInTheProfileZone)
{
    struct Case {
        const char* zone;
        const char* now;
        const char* today;
        const char* weekEnd;
    };
    // On a Sunday the week ends that same day. Kolkata is at +05:30, so 18:29:59.999Z is the last
    // millisecond of Sunday 30 March; one millisecond later it is Monday and the week end jumps to
    // 6 April. The end may also lie in another month or year than the instant.
    const std::vector<Case> cases = {
        // 23:30 UTC on Saturday 29 March is already Sunday in Berlin.
        {"Europe/Berlin", "2025-03-29T23:30:00Z", "2025-03-30", "2025-03-30"},
        {"America/New_York", "2025-03-29T23:30:00Z", "2025-03-29", "2025-03-30"},
        {"Pacific/Kiritimati", "2025-03-29T10:00:00Z", "2025-03-30", "2025-03-30"},
        {"Pacific/Pago_Pago", "2025-03-30T10:00:00Z", "2025-03-29", "2025-03-30"},
        {"Asia/Kolkata", "2025-03-30T18:29:59.999Z", "2025-03-30", "2025-03-30"},
        {"Asia/Kolkata", "2025-03-30T18:30:00Z", "2025-03-31", "2025-04-06"},
        {"Europe/Berlin", "2025-06-02T10:00:00Z", "2025-06-02", "2025-06-08"}, // Monday
        {"Europe/Berlin", "2025-12-31T23:00:00Z", "2026-01-01", "2026-01-04"},
        {"No/Such_Zone", "2025-03-29T23:30:00Z", "2025-03-29", "2025-03-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        const TaskContext context = makeTaskContext("me", c.zone, ms(c.now));
        EXPECT_EQ(context.todayText, c.today);
        EXPECT_EQ(context.weekEndText, c.weekEnd);
        // The context keeps the name as given, even for the unknown zone whose dates are worked
        // out in UTC.
        EXPECT_EQ(context.timeZone, c.zone);
    }
}

TEST(TaskContext, FromProfileAndClock)
{
    sync::Profile profile;
    profile.id = "user-1";
    profile.timezone = "America/New_York";
    // 03:00 UTC on New Year's Day is 22:00 on 31 December in New York, so both the profile's zone
    // and the clock must be used to get this date.
    const core::ManualClock clock(ms("2025-01-01T03:00:00Z"));
    const TaskContext context = makeTaskContext(profile, clock);
    EXPECT_EQ(context.userId, "user-1");
    EXPECT_EQ(context.todayText, "2024-12-31");
}

TEST(DayRollover, DelayToTheNextLocalMidnight)
{
    struct Case {
        const char* zone;
        const char* now;
        qint64 delay;
    };
    // The delay is real elapsed time between two instants, not 24 hours minus the time of day. At
    // 2025-03-30T00:30Z it is 01:30 in Berlin, and the next midnight is 22:00Z, 21.5 hours away
    // rather than 22.5. In Sao Paulo the next day begins at 01:00 local, which is 03:00Z, 12 hours
    // after 15:00Z.
    const std::vector<Case> cases = {
        {"Europe/Berlin", "2025-06-01T21:59:59.999Z", 1},
        {"Europe/Berlin", "2025-06-01T22:00:00Z", 24 * kHour},
        // Spring forward: 30 March has 23 hours.
        {"Europe/Berlin", "2025-03-29T23:00:00Z", 23 * kHour},
        {"Europe/Berlin", "2025-03-30T00:30:00Z", 21 * kHour + 30 * kMinute},
        // Fall back: 26 October has 25 hours.
        {"Europe/Berlin", "2025-10-25T22:00:00Z", 25 * kHour},
        {"Europe/Berlin", "2025-10-26T00:30:00Z", 22 * kHour + 30 * kMinute},
        {"Europe/Berlin", "2025-10-26T01:30:00Z", 21 * kHour + 30 * kMinute}, // the repeated 02:30
        {"America/New_York", "2025-03-09T05:00:00Z", 23 * kHour},
        {"America/New_York", "2025-11-02T04:00:00Z", 25 * kHour},
        {"America/New_York", "2025-11-02T05:30:00.250Z", 23 * kHour + 30 * kMinute - 250},
        // Half-hour shift.
        {"Australia/Lord_Howe", "2025-04-05T13:00:00Z", 24 * kHour + 30 * kMinute},
        // A day that starts at 01:00 because midnight was skipped.
        {"America/Sao_Paulo", "2018-11-03T15:00:00Z", 12 * kHour},
        {"Bad/Zone", "2025-03-30T23:00:00Z", 1 * kHour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        const QTimeZone zone = profileTimeZone(QString::fromLatin1(c.zone));
        EXPECT_EQ(msUntilNextDay(zone, ms(c.now)), c.delay);
        // The rollover delay adds 50 ms, so a wake-up lands just inside the new day; 1 ms before
        // midnight gives 51.
        EXPECT_EQ(dayRolloverDelayMs(zone, ms(c.now)), c.delay + 50);
    }
}

// Late on a Sunday (the 23-hour day in Berlin), a task due Monday is in `later`; at the
// rollover it moves into `today` and one due Tuesday into `week`.
TEST(DayRollover, TasksMoveAtTheNextLocalMidnight)
{
    core::ManualClock clock(ms("2025-03-30T21:30:00Z")); // 23:30 CEST, Sunday
    auto task = [](const char* id, const char* due) {
        sync::Task t;
        t.id = id;
        t.createdBy = "me";
        t.dueDate = due;
        return t;
    };
    const sync::Task monday = task("monday", "2025-03-31");
    const sync::Task tuesday = task("tuesday", "2025-04-01");
    const QTimeZone zone = profileTimeZone(u"Europe/Berlin");

    TaskContext context = makeTaskContext("me", "Europe/Berlin", clock.nowMs());
    // On Sunday the week ends today, so even tomorrow's task lies beyond it and belongs to later.
    EXPECT_TRUE(isInSmartList(monday, SmartList::Later, context));
    EXPECT_FALSE(isInSmartList(monday, SmartList::Week, context));
    EXPECT_TRUE(isInSmartList(tuesday, SmartList::Later, context));

    const qint64 delay = dayRolloverDelayMs(zone, clock.nowMs());
    EXPECT_EQ(delay, 30 * kMinute + 50);
    // Stops at 23:59:59.999, one millisecond before midnight, where the date must still be
    // Sunday's.
    clock.advance(delay - 51);
    EXPECT_EQ(makeTaskContext("me", "Europe/Berlin", clock.nowMs()).todayText, "2025-03-30");

    clock.advance(51);
    // The old context still holds Sunday's dates, so it must be replaced. The week now ends on 6
    // April, which brings Tuesday into it.
    context = makeTaskContext("me", "Europe/Berlin", clock.nowMs());
    EXPECT_EQ(context.todayText, "2025-03-31");
    EXPECT_TRUE(isInSmartList(monday, SmartList::Today, context));
    EXPECT_TRUE(isInSmartList(tuesday, SmartList::Week, context));
}

TEST(Timestamps, ParsedAsInstants)
{
    struct Case {
        const char* text;
        std::optional<qint64> expected;
    };
    // A text without an offset is read as UTC and a bare date as its midnight. An offset may leave
    // out the colon or the minutes but needs two digits for the hour, so "+05" works and "+2" does
    // not. The instant just before 1970 is a valid -1, so failure has to be an empty optional and
    // not a negative number.
    const std::vector<Case> cases = {
        {"2025-03-30T21:59:59.999Z", ms("2025-03-30T21:59:59.999Z")},
        {"2025-03-30T23:59:59+02:00", ms("2025-03-30T21:59:59Z")},
        {"2025-03-30T01:00:00-0530", ms("2025-03-30T06:30:00Z")},
        {"2025-03-30T01:00:00+05", ms("2025-03-29T20:00:00Z")},
        // The backend's microseconds are cut, never rounded into the next day.
        {"2025-03-30T21:59:59.999999+00:00", ms("2025-03-30T21:59:59.999Z")},
        {"2025-03-30 21:59:59.5+00", ms("2025-03-30T21:59:59.500Z")},
        {"2025-03-30T10:00", ms("2025-03-30T10:00:00Z")},
        {"2025-03-30", ms("2025-03-30T00:00:00Z")},
        {"1969-12-31T23:59:59.999Z", -1},
        {"", std::nullopt},
        {"gestern", std::nullopt},
        {"2025-02-30T10:00:00Z", std::nullopt},
        {"2025-03-30T24:00:00Z", std::nullopt},
        {"2025-03-30T10:00:00.Z", std::nullopt},
        {"2025-03-30T10:00:00Zjunk", std::nullopt},
        {"2025-03-30T10:00:00+2", std::nullopt},
        {"+2025-03-30", std::nullopt},
        {"2025-3-30T10:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInstantMs(QString::fromLatin1(c.text)), c.expected);
    }
}

} // namespace
} // namespace kelu::tasks
