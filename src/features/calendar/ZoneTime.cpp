/*
 * Maps wall-clock times in a time zone to UTC instants, and uses the resulting day bounds to
 * decide which calendar events fall on a date. Days run from one local midnight to the next, so
 * their length follows the zone's clock changes.
 */
#include "features/calendar/ZoneTime.h"

#include <QDateTime>
#include <algorithm>

namespace kelu::calendar
{

namespace
{

constexpr qint64 kHourMs = 3'600'000;

qint64 offsetMs(const QTimeZone& zone, qint64 instantMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instantMs, QTimeZone::utc()))) * 1000;
}

bool readsAs(qint64 instantMs, QDate date, QTime wall, const QTimeZone& zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instantMs, zone);
    return local.date() == date && local.time().hour() == wall.hour() && local.time().minute() == wall.minute();
}

} // namespace

// Reads the wall time as if it were UTC, then subtracts the zone's offset from half a day before
// or after. In Berlin on 2024-03-31, 02:30 is skipped: neither offset reads back, and the earlier
// one (+1 h) gives 01:30 UTC, shown as 03:30. A time that occurs twice in autumn resolves to its
// first occurrence.
qint64 zoneInstant(QDate date, QTime wall, const QTimeZone& zone)
{
    const QTime minute(wall.hour(), wall.minute());
    const qint64 fields = QDateTime(date, minute, QTimeZone::utc()).toMSecsSinceEpoch();
    const qint64 before = offsetMs(zone, fields - 12 * kHourMs);
    const qint64 after = offsetMs(zone, fields + 12 * kHourMs);
    if (readsAs(fields - before, date, minute, zone))
        return fields - before;
    if (after != before && readsAs(fields - after, date, minute, zone))
        return fields - after;
    return fields - before;
}

bool wallTimeExists(QDate date, QTime wall, const QTimeZone& zone)
{
    return readsAs(zoneInstant(date, wall, zone), date, QTime(wall.hour(), wall.minute()), zone);
}

qint64 startOfDay(QDate date, const QTimeZone& zone)
{
    return zoneInstant(date, QTime(0, 0), zone);
}

int dayLengthMinutes(QDate date, const QTimeZone& zone)
{
    // A day on which clocks go forward one hour gives 1380, one on which they go back 1500.
    return int((startOfDay(date.addDays(1), zone) - startOfDay(date, zone)) / 60'000);
}

int compareEvents(const sync::CalendarEvent& a, const sync::CalendarEvent& b)
{
    if (a.allDay != b.allDay)
        return a.allDay ? -1 : 1;
    if (const int c = QString::compare(a.startsAt, b.startsAt); c != 0)
        return c;
    if (const int c = QString::compare(a.endsAt, b.endsAt); c != 0)
        return c;
    // The id settles remaining ties, since std::sort does not keep equal elements in order.
    return QString::compare(a.id, b.id);
}

bool belongsToDay(const sync::CalendarEvent& event, QDate date, const QTimeZone& zone)
{
    if (event.allDay) {
        const QString day = date.toString(Qt::ISODate);
        // The end date is exclusive, and ISO dates sort as text: 2024-05-01 to 2024-05-03 covers
        // the 1st and 2nd.
        return event.startDate && event.endDate && *event.startDate <= day && day < *event.endDate;
    }
    const std::optional<qint64> start = sync::parseInstantMs(event.startsAt);
    const std::optional<qint64> end = sync::parseInstantMs(event.endsAt);
    if (!start || !end)
        return false;
    const qint64 dayStart = startOfDay(date, zone);
    // An event ending exactly at midnight stays out of the day that begins then, but one starting
    // at that midnight belongs even with zero length.
    return *start < startOfDay(date.addDays(1), zone) && (*end > dayStart || *start == dayStart);
}

QList<const sync::CalendarEvent*> eventsOfDay(const QList<sync::CalendarEvent>& events, QDate date,
                                              const QTimeZone& zone)
{
    QList<const sync::CalendarEvent*> out;
    for (const sync::CalendarEvent& event : events) {
        // The result points into the caller's list, which must outlive it unchanged.
        if (belongsToDay(event, date, zone))
            out.append(&event);
    }
    std::sort(out.begin(), out.end(),
              [](const sync::CalendarEvent* a, const sync::CalendarEvent* b) { return compareEvents(*a, *b) < 0; });
    return out;
}

} // namespace kelu::calendar
