#pragma once

#include "features/tasks/TaskContext.h"
#include "i18n/Language.h"
#include "sync/domain/Due.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace kelu::tasks
{

// The task rules speak the pages' language; dates and times take the shared formats of
// i18n/Formatting.h.
using Language = i18n::Language;

// The label of a due, after normalising it: short date, then the time, then the duration
// ("30 Min." / "30 min"), joined by " · ". Empty without a date. A stored date of the
// right form that names no real day is shown as it is stored.
QString dueLabel(const sync::DueValue& due, Language language);

// The time offered when a time is added to a due on `date`: 09:00 on any other day than
// today; today the next full hour after `now`'s hour, kept between 09:00 and 23:00.
// `now` is the wall time in the profile's zone. Answers "HH:MM".
QString suggestedTime(QDate date, QDate today, QTime now);
// The same at the context's instant, in the profile's zone.
QString suggestedTime(QDate date, const TaskContext& context);

} // namespace kelu::tasks
