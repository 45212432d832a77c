#pragma once

#include <QDate>
#include <QList>

namespace kelu::tasks
{

// The calendar arithmetic of the date picker's month grid: plain dates, no time zone.

// The first day of `date`'s month.
QDate firstOfMonth(QDate date);

// The days of the Monday-first weeks that hold a day of `month`'s month, week by week (four
// to six weeks of seven). Days of the neighbouring months are invalid dates: the grid shows
// them as empty cells.
QList<QDate> monthGridDays(QDate month);

// Without past dates allowed, the days before today cannot be chosen.
bool isDayDisabled(QDate day, QDate today, bool allowPast);

enum class DayMove { Left, Right, Up, Down, WeekStart, WeekEnd, PreviousMonth, NextMonth };

// Where the grid's focus goes from `from`: a day, a week, the week's Monday or Sunday, or the
// same day a month away (clamped to that month's length). A move into the past that is not
// allowed lands on today instead.
QDate movedDay(QDate from, DayMove move, QDate today, bool allowPast);

} // namespace kelu::tasks
