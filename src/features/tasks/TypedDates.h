#pragma once

#include "features/tasks/DueLabels.h"

#include <QDate>
#include <QStringView>

namespace kelu::tasks
{

// The date a typed query names, or an invalid date. The query is trimmed, then read as
// year-month-day (2025-5-3, any language), day.month[.][year] (3.5, 3.5., 3.5.25, German)
// or month/day[/year] (5/3, 5/3/2025, English); a two-digit year is 2000 plus it. A date
// with a year must exist and must not lie before `today`. Without a year the first
// existing date not before `today` within `today`'s year and the eight years after it
// is taken, so 29.2. finds the next leap year.
QDate parseTypedDate(QStringView query, QDate today, Language language);

} // namespace kelu::tasks
