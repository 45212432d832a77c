/*
 * Tests the rules behind the home page and the time zone arithmetic they rest on. Inputs are
 * written as UTC instants and read in the profile's zone, mostly Berlin, so a rule that used UTC
 * or the machine's own zone would give other hours. The ZoneTime tests cover clock changes and
 * which events belong to a day. The HomeRules tests build a TaskContext for a given instant and
 * check the greeting, the summary of today's tasks and the free slots.
 */
#include "features/calendar/ZoneTime.h"
#include "features/home/HomeRules.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace kelu::home
{
namespace
{

using namespace Qt::StringLiterals;

const QTimeZone kBerlin("Europe/Berlin");

qint64 at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

QString berlinText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, kBerlin).toString(u"HH:mm"_s);
}

// The user is "me" throughout; the free-slot test relies on it to tell the user's own tasks from a
// colleague's.
tasks::TaskContext contextAt(const char* iso, const QString& zone = u"Europe/Berlin"_s)
{
    return tasks::makeTaskContext(u"me"_s, zone, at(iso));
}

TEST(ZoneTime, WallTimesAcrossTheClockChanges)
{
    struct Case {
        QDate date;
        QTime wall;
        const char* expected; // UTC
        bool exists;
    };
    // 09:00 in Berlin is 08:00 UTC in winter and 07:00 in summer. The missing 02:30 taken at the
    // winter offset gives 01:30 UTC, which the clock on the wall shows as 03:30, so it lies after
    // the 03:00 of the next row. The repeated 02:30 is taken at the summer offset, giving 00:30
    // UTC.
    const Case cases[] = {
        {QDate(2025, 1, 15), QTime(9, 0), "2025-01-15T08:00:00Z", true},
        {QDate(2025, 7, 15), QTime(9, 0), "2025-07-15T07:00:00Z", true},
        // 02:30 does not exist on the last Sunday of March: the offset before the jump.
        {QDate(2025, 3, 30), QTime(2, 30), "2025-03-30T01:30:00Z", false},
        {QDate(2025, 3, 30), QTime(3, 0), "2025-03-30T01:00:00Z", true},
        // 02:30 happens twice on the last Sunday of October: the earlier one.
        {QDate(2025, 10, 26), QTime(2, 30), "2025-10-26T00:30:00Z", true},
        {QDate(2025, 10, 26), QTime(0, 0), "2025-10-25T22:00:00Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + c.wall.toString().toStdString());
        EXPECT_EQ(calendar::zoneInstant(c.date, c.wall, kBerlin), at(c.expected));
        EXPECT_EQ(calendar::wallTimeExists(c.date, c.wall, kBerlin), c.exists);
    }
    // The day the clock jumps ahead has 23 hours, 23 × 60 = 1380 minutes; the day it goes back has
    // 25, which makes 1500.
    EXPECT_EQ(calendar::dayLengthMinutes(QDate(2025, 3, 30), kBerlin), 1380);
    EXPECT_EQ(calendar::dayLengthMinutes(QDate(2025, 10, 26), kBerlin), 1500);
    EXPECT_EQ(calendar::dayLengthMinutes(QDate(2025, 1, 15), kBerlin), 1440);
}

TEST(ZoneTime, EventsOfADayInEventOrder)
{
    const auto timed = [](const char* id, const char* start, const char* end) {
        sync::CalendarEvent e;
        e.id = QString::fromLatin1(id);
        e.startsAt = QString::fromLatin1(start);
        e.endsAt = QString::fromLatin1(end);
        return e;
    };
    sync::CalendarEvent allDay;
    allDay.id = u"z-all"_s;
    allDay.allDay = true;
    allDay.startDate = u"2025-01-14"_s;
    allDay.endDate = u"2025-01-16"_s; // exclusive
    sync::CalendarEvent allDayEnded = allDay;
    allDayEnded.id = u"ended"_s;
    // The end date is exclusive, so this one covers the 14th only and must not show up on the
    // 15th.
    allDayEnded.endDate = u"2025-01-15"_s;
    // The 15th in Berlin runs from 23:00 UTC on the 14th to 23:00 UTC on the 15th. An event that
    // ends exactly at the start is out, and so is one that starts exactly at the end. One without
    // length at the very start is in.
    const QList<sync::CalendarEvent> events{
        timed("late", "2025-01-15T16:00:00Z", "2025-01-15T17:00:00Z"),
        timed("early", "2025-01-15T08:00:00Z", "2025-01-15T09:00:00Z"),
        timed("night-before", "2025-01-14T21:00:00Z", "2025-01-14T23:30:00Z"), // ends 00:30 Berlin
        timed("ended-at-midnight", "2025-01-14T22:00:00Z", "2025-01-14T23:00:00Z"),
        timed("at-midnight", "2025-01-14T23:00:00Z", "2025-01-14T23:00:00Z"), // starts at the day's start
        timed("tomorrow", "2025-01-15T23:00:00Z", "2025-01-16T00:00:00Z"),
        allDay,
        allDayEnded,
    };
    QStringList ids;
    for (const sync::CalendarEvent* e : calendar::eventsOfDay(events, QDate(2025, 1, 15), kBerlin))
        ids << e->id;
    // The all-day event leads although its id would sort last. The timed ones follow by start, so
    // the event begun the evening before comes ahead of the one at midnight.
    EXPECT_EQ(ids, (QStringList{u"z-all"_s, u"night-before"_s, u"at-midnight"_s, u"early"_s, u"late"_s}));
}

TEST(HomeRules, TheGreetingFollowsTheHourInTheProfilesZone)
{
    struct Case {
        const char* utc;
        const char* part;
    };
    // Berlin is UTC+1 in January.
    const Case cases[] = {
        {"2025-01-15T09:59:00Z", "morning"}, {"2025-01-15T10:00:00Z", "day"},   {"2025-01-15T15:59:00Z", "day"},
        {"2025-01-15T16:00:00Z", "evening"}, {"2025-01-15T20:59:00Z", "evening"}, {"2025-01-15T21:00:00Z", "night"},
        {"2025-01-15T03:59:00Z", "night"},   {"2025-01-15T04:00:00Z", "morning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        const tasks::TaskContext context = contextAt(c.utc);
        EXPECT_EQ(partOfDay(QDateTime::fromMSecsSinceEpoch(context.nowMs, context.zone).time().hour()),
                  QString::fromLatin1(c.part));
    }
    // The name is trimmed, and a blank one leaves out the comma along with the name.
    EXPECT_EQ(greetingHeading(i18n::Language::German, contextAt("2025-01-15T08:00:00Z"), u" Ada "_s),
              u"Guten Morgen, Ada"_s);
    EXPECT_EQ(greetingHeading(i18n::Language::German, contextAt("2025-01-15T08:00:00Z"), u"   "_s), u"Guten Morgen"_s);
    // The same instant in Tokyo is evening.
    EXPECT_EQ(greetingHeading(i18n::Language::English, contextAt("2025-01-15T08:00:00Z", u"Asia/Tokyo"_s), u"Ada"_s),
              u"Good evening, Ada"_s);
}

TEST(HomeRules, TheSummaryTakesTheFirstRuleThatApplies)
{
    const tasks::TaskContext context = contextAt("2025-01-15T09:00:00Z");
    const auto task = [](const char* due, const char* status) {
        sync::Task t;
        // Due date and status together give each task of this test its own id.
        t.id = QString::fromLatin1(due) + QString::fromLatin1(status);
        t.dueDate = QString::fromLatin1(due);
        t.status = QString::fromLatin1(status);
        return t;
    };
    const sync::Task overdue = task("2025-01-10", "todo");
    const sync::Task today = task("2025-01-15", "todo");
    const sync::Task today2 = task("2025-01-15", "doing");
    const sync::Task doneLastWeek = task("2025-01-08", "done");
    struct Case {
        const char* name;
        QList<const sync::Task*> members;
        TodayFigures figures;
        TextKey summary;
    };
    // The figures are, in order, all tasks, done, open and overdue. An overdue task counts as open
    // as well, which is why one alone gives 1, 0, 1, 1. A task in progress is open, and a finished
    // one is not overdue however old its due date.
    const Case cases[] = {
        {"nothing", {}, {0, 0, 0, 0}, {u"home.summary.empty"_s, {}}},
        {"all done", {&doneLastWeek}, {1, 1, 0, 0}, {u"home.summary.allDone"_s, {}}},
        {"one overdue", {&overdue}, {1, 0, 1, 1}, {u"home.summary.openOverdue"_s, {{u"count"_s, 1}, {u"overdue"_s, 1}}}},
        {"two open", {&today, &today2, &doneLastWeek}, {3, 1, 2, 0}, {u"home.summary.open"_s, {{u"count"_s, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TodayFigures figures = todayFigures(c.members, context);
        EXPECT_EQ(figures, c.figures);
        // The third case has open and overdue tasks alike and must get the text that names both,
        // so overdue is looked at before the plain open count.
        EXPECT_EQ(summary(figures), c.summary);
    }
}

TEST(HomeRules, FreeSlotsAreWhatBusyEventsAndTimedTasksLeave)
{
    const tasks::TaskContext context = contextAt("2025-01-15T06:00:00Z"); // 07:00 in Berlin
    const QDate day(2025, 1, 15);
    const auto event = [](const char* start, const char* end, bool busy = true) {
        sync::CalendarEvent e;
        e.startsAt = QString::fromLatin1(start);
        e.endsAt = QString::fromLatin1(end);
        e.busy = busy;
        return e;
    };
    // Tasks belong to "me" unless the caller names someone else; without minutes the duration is
    // left unset for the rule to fill in.
    const auto timedTask = [](const char* time, std::optional<int> minutes, const char* who = "me") {
        sync::Task t;
        t.id = QString::fromLatin1(time);
        t.dueDate = u"2025-01-15"_s;
        t.dueTime = QString::fromLatin1(time);
        t.durationMin = minutes;
        t.createdBy = QString::fromLatin1(who);
        return t;
    };
    // Writes the slots as Berlin wall times in one line, so the expectations below read like a
    // calendar.
    const auto shown = [](const QList<Slot>& found) {
        QStringList out;
        for (const Slot& s : found)
            out << berlinText(s.start) + u"–"_s + berlinText(s.end);
        return out.join(u", "_s);
    };
    const QList<sync::CalendarEvent> events{
        event("2025-01-15T08:00:00Z", "2025-01-15T09:00:00Z"),          // 09–10
        event("2025-01-15T08:30:00Z", "2025-01-15T09:10:00Z"),          // overlaps to 10:10
        event("2025-01-15T12:00:00Z", "2025-01-15T13:00:00Z", false),   // free time, not busy
        event("2025-01-15T15:00:00Z", "2025-01-15T18:00:00Z"),          // 16–19: past the day's end
    };
    const QList<sync::Task> tasks{
        timedTask("10:25", std::nullopt),     // 10:25–10:55 (30 by default)
        timedTask("13:00", 45),               // 13:00–13:45
        timedTask("15:00", 60, "colleague"),  // someone else's: not the user's time
    };
    // Without a current time the day opens at 08:00. The two overlapping events merge into
    // 09:00–10:10, and the 15 minutes before the 10:25 task are no slot. The event that isn't busy
    // lasts until 14:00 in Berlin, yet the last slot starts at 13:45 when the task ends, and it
    // runs through the colleague's 15:00 task up to the event at 16:00.
    EXPECT_EQ(shown(freeSlots(events, tasks, day, context, std::nullopt)),
              u"08:00–09:00, 10:55–13:00, 13:45–16:00"_s);
    // 10:10 → 10:25 is too short; from 10:42 now, rounded up to 10:45, the first slot is gone.
    EXPECT_EQ(shown(freeSlots(events, tasks, day, context, at("2025-01-15T09:42:00Z"))), u"10:55–13:00, 13:45–16:00"_s);
    // After the working hours, nothing.
    EXPECT_TRUE(freeSlots(events, tasks, day, context, at("2025-01-15T17:00:00Z")).isEmpty());
    // A busy all-day event takes the whole day.
    sync::CalendarEvent away = event("", "");
    // The empty start and end times play no part for an all-day event; its dates count, with the
    // end date exclusive.
    away.allDay = true;
    away.startDate = u"2025-01-15"_s;
    away.endDate = u"2025-01-16"_s;
    EXPECT_TRUE(freeSlots({away}, {}, day, context, std::nullopt).isEmpty());
    // The window from 09:00 to 09:20 is wholly free, but its 20 minutes fall short of the 30 a
    // slot needs here.
    EXPECT_EQ(shown(freeSlots({}, {}, day, context, std::nullopt, {QTime(9, 0), QTime(9, 20), 30})), QString());
}

} // namespace
} // namespace kelu::home
