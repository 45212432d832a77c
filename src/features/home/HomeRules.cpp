/*
 * Turns plain records and a given now into what the home view shows: texts, counts and time slots.
 * The functions hold no state, so the same input gives the same result. todayFigures feeds
 * summary, which picks a text key from the counts, while greetingHeading translates its text
 * itself. freeSlots stands apart: it fixes a time window, gathers busy intervals from events and
 * tasks, then sweeps them in start order and keeps the gaps.
 */
#include "features/home/HomeRules.h"

#include "features/calendar/ZoneTime.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

#include <QDateTime>
#include <algorithm>

namespace kelu::home
{

using namespace Qt::StringLiterals;

namespace
{

constexpr qint64 kMinuteMs = 60'000;
// The length freeSlots assumes for a task without a duration: one due at 09:00 blocks 09:00 to
// 09:30.
constexpr int kDefaultTaskMinutes = 30;

} // namespace

QString partOfDay(int hour)
{
    if (hour >= 5 && hour < 11)
        return u"morning"_s;
    if (hour >= 11 && hour < 17)
        return u"day"_s;
    if (hour >= 17 && hour < 22)
        return u"evening"_s;
    // Takes the hours on both sides of midnight, 22 to 23 and 0 to 4.
    return u"night"_s;
}

QString greetingHeading(i18n::Language language, const tasks::TaskContext& context, const QString& displayName)
{
    const int hour = QDateTime::fromMSecsSinceEpoch(context.nowMs, context.zone).time().hour();
    const QString greeting =
        i18n::translate(i18n::TextTables::builtIn(), language, u"home.greeting."_s + partOfDay(hour));
    const QString name = displayName.trimmed();
    if (name.isEmpty())
        return greeting;
    // The finished greeting goes in as a value of a second text, so each language decides where
    // the name stands.
    return i18n::translate(i18n::TextTables::builtIn(), language, u"home.greetingName"_s,
                           {{u"greeting"_s, greeting}, {u"name"_s, name}});
}

TodayFigures todayFigures(const QList<const sync::Task*>& members, const tasks::TaskContext& context)
{
    TodayFigures figures;
    for (const sync::Task* task : members) {
        ++figures.total;
        // A done task is not tested for being overdue, so overdue counts a part of the open tasks.
        if (task->status == u"done")
            ++figures.done;
        else if (tasks::isOverdue(*task, context))
            ++figures.overdue;
    }
    figures.open = figures.total - figures.done;
    return figures;
}

TextKey summary(const TodayFigures& figures)
{
    // Must come before the test for no open tasks: with no members open is 0 too, and an empty day
    // would read as all done.
    if (figures.total == 0)
        return {u"home.summary.empty"_s, {}};
    if (figures.open == 0)
        return {u"home.summary.allDone"_s, {}};
    if (figures.overdue > 0)
        return {u"home.summary.openOverdue"_s, {{u"count"_s, figures.open}, {u"overdue"_s, figures.overdue}}};
    return {u"home.summary.open"_s, {{u"count"_s, figures.open}}};
}

QList<Slot> freeSlots(const QList<sync::CalendarEvent>& events, const QList<sync::Task>& tasks, QDate date,
                      const tasks::TaskContext& context, std::optional<qint64> nowMs, const SlotOptions& options)
{
    const QTimeZone& zone = context.zone;
    qint64 windowStart = calendar::zoneInstant(date, options.workStart, zone);
    const qint64 windowEnd = calendar::zoneInstant(date, options.workEnd, zone);
    if (nowMs) {
        constexpr qint64 step = 5 * kMinuteMs;
        // Integer division rounds down, so adding step - 1 first makes it round up: 09:02 becomes
        // 09:05, while 09:05 stays.
        const qint64 rounded = (*nowMs + step - 1) / step * step;
        windowStart = std::max(windowStart, rounded);
    }
    // Also ends the search for a day whose working hours are over; for a later day the start of
    // work wins over now.
    if (windowStart >= windowEnd)
        return {};

    QList<Slot> busy;
    const QString day = date.toString(Qt::ISODate);
    for (const sync::CalendarEvent& event : events) {
        if (!event.busy)
            continue;
        if (event.allDay) {
            // ISO dates sort as text in calendar order. The end date is exclusive: an event from
            // 2024-05-01 to 2024-05-03 blocks the 1st and the 2nd.
            if (event.startDate && event.endDate && *event.startDate <= day && day < *event.endDate)
                busy.append({calendar::startOfDay(date, zone), calendar::startOfDay(date.addDays(1), zone)});
            continue;
        }
        const std::optional<qint64> start = sync::parseInstantMs(event.startsAt);
        const std::optional<qint64> end = sync::parseInstantMs(event.endsAt);
        if (start && end)
            busy.append({*start, *end});
    }
    for (const sync::Task& task : tasks) {
        if (task.status == u"done" || task.deletedAt || task.dueDate != day || !task.dueTime ||
            !tasks::isMine(task, context.userId))
            continue;
        // The first five characters drop any seconds, so "09:30:00" is read as "09:30".
        const QTime time = QTime::fromString(task.dueTime->left(5), u"HH:mm");
        if (!time.isValid())
            continue;
        const qint64 start = calendar::zoneInstant(date, time, zone);
        busy.append({start, start + qint64(task.durationMin.value_or(kDefaultTaskMinutes)) * kMinuteMs});
    }
    // What remains overlaps the window and has a positive length. An interval that merely touches
    // an edge goes, as does one that ends at or before its start.
    busy.removeIf([&](const Slot& b) { return b.end <= windowStart || b.start >= windowEnd || b.end <= b.start; });
    std::stable_sort(busy.begin(), busy.end(), [](const Slot& a, const Slot& b) { return a.start < b.start; });

    QList<Slot> found;
    const qint64 minimum = qint64(options.minimumMinutes) * kMinuteMs;
    qint64 cursor = windowStart;
    // The cursor is the end of the time covered so far, which needs the intervals sorted by start.
    // With hours 8 to 18, a minimum of 30 minutes and busy 9–12, 10–11 and 12:15–13, the slots are
    // 8–9 and 13–18: the 15 minutes after 12 are too short.
    for (const Slot& b : busy) {
        if (b.start > cursor && b.start - cursor >= minimum)
            found.append({cursor, std::min(b.start, windowEnd)});
        // The maximum keeps an interval inside a longer one from moving the cursor back, here from
        // 12 to 11.
        cursor = std::max(cursor, b.end);
        if (cursor >= windowEnd)
            break;
    }
    if (windowEnd - cursor >= minimum)
        found.append({cursor, windowEnd});
    return found;
}

} // namespace kelu::home
