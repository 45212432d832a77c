#pragma once

// Calendar days in the profile's time zone: the instant of a wall time on a date (the earlier
// one when the clocks are set back, the shifted one when they jump forward), the start and
// length of a day, and which events belong to a day in which order.

#include "sync/domain/Records.h"

#include <QDate>
#include <QList>
#include <QTime>
#include <QTimeZone>

namespace kelu::calendar
{

// The instant of `wall` on `date` in `zone`: of two instants the earlier, of none (the clock
// jumped over it) the instant the offset before the jump gives.
qint64 zoneInstant(QDate date, QTime wall, const QTimeZone& zone);
// Whether the wall time occurs on the date (reading its instant back gives the same).
bool wallTimeExists(QDate date, QTime wall, const QTimeZone& zone);
qint64 startOfDay(QDate date, const QTimeZone& zone);
// 1380, 1440 or 1500.
int dayLengthMinutes(QDate date, const QTimeZone& zone);

// All-day events first, then start, end and id compared as text. Answers <0, 0 or >0.
int compareEvents(const sync::CalendarEvent& a, const sync::CalendarEvent& b);
// An all-day event belongs to the date when start_date ≤ date < end_date; a timed one when it
// starts before the next day and ends after the day's start or starts exactly at it.
bool belongsToDay(const sync::CalendarEvent& event, QDate date, const QTimeZone& zone);
// The events of the date in event order; they point into `events`.
QList<const sync::CalendarEvent*> eventsOfDay(const QList<sync::CalendarEvent>& events, QDate date,
                                              const QTimeZone& zone);

} // namespace kelu::calendar
