/*
 * Works out the cells of a Monday-first month grid and where a move inside it ends. Callers pass
 * in today's date, so the results depend on the arguments alone. Weekday steps rely on Qt
 * numbering Monday as 1 and Sunday as 7.
 */
#include "features/tasks/MonthGrid.h"

namespace kelu::tasks
{

QDate firstOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), 1);
}

QList<QDate> monthGridDays(QDate month)
{
    const QDate first = firstOfMonth(month);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    const QDate gridStart = first.addDays(1 - first.dayOfWeek());
    // June 2025 starts on a Sunday and ends on a Monday: the grid runs from 26 May to 6 July, six
    // weeks.
    const QDate gridEnd = last.addDays(7 - last.dayOfWeek());
    QList<QDate> days;
    for (QDate d = gridStart; d <= gridEnd; d = d.addDays(1))
        days.append(d.month() == first.month() ? d : QDate());
    return days;
}

bool isDayDisabled(QDate day, QDate today, bool allowPast)
{
    return !allowPast && day < today;
}

QDate movedDay(QDate from, DayMove move, QDate today, bool allowPast)
{
    QDate to;
    switch (move) {
    case DayMove::Left:
        to = from.addDays(-1);
        break;
    case DayMove::Right:
        to = from.addDays(1);
        break;
    case DayMove::Up:
        to = from.addDays(-7);
        break;
    case DayMove::Down:
        to = from.addDays(7);
        break;
    case DayMove::WeekStart:
        to = from.addDays(1 - from.dayOfWeek());
        break;
    case DayMove::WeekEnd:
        to = from.addDays(7 - from.dayOfWeek());
        break;
    case DayMove::PreviousMonth:
        to = from.addMonths(-1);
        break;
    case DayMove::NextMonth:
        to = from.addMonths(1);
        break;
    }
    // The check looks at the target alone, so a forward move that still ends before today also
    // lands on today.
    return isDayDisabled(to, today, allowPast) ? today : to;
}

} // namespace kelu::tasks
