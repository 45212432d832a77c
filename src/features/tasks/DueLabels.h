#pragma once

#include "features/tasks/TaskContext.h"
#include "sync/Due.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

namespace kelu::tasks
{

// The interface languages.
enum class Language { German, English };

// The language of a profile `locale`: "en" is English, anything else counts as German.
Language languageFromCode(QStringView code);

// Dates and times in the formats of each language's locale data (German for Germany,
// English for the United States).
// Weekday abbreviated, day, month abbreviated: "Mo., 13. Jan." / "Mon, Jan 13".
QString shortDate(QDate date, Language language);
// Weekday, day, month: "Montag, 13. Januar" / "Monday, January 13".
QString longDate(QDate date, Language language);
// The long name of a weekday, Monday 1 … Sunday 7: "Montag" / "Monday".
QString weekdayName(int dayOfWeek, Language language);
// A time of day in the language's clock: "09:30" / "9:30 AM".
QString timeLabel(QTime time, Language language);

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
