/*
 * Formats a due as one line of text and suggests a time for a due that has none yet.
 */
#include "features/tasks/DueLabels.h"

#include "i18n/Formatting.h"
#include "i18n/Translate.h"

#include <QDateTime>
#include <algorithm>

namespace kelu::tasks
{

QString dueLabel(const sync::DueValue& due, Language language)
{
    const sync::DueValue value = sync::normalizeDue(due);
    if (!value.hasDate())
        return {};
    const QDate date = sync::parseDueDate(value.date);
    QStringList parts{date.isValid() ? i18n::formatShortDate(language, date) : value.date};
    if (!value.time.isEmpty())
        parts.append(i18n::formatTimeOfDay(language, QTime::fromString(value.time, QStringLiteral("HH:mm"))));
    if (value.durationMin)
        parts.append(i18n::translate(i18n::TextTables::builtIn(), language,
                                     QStringLiteral("date.durationMinutes"),
                                     {{QStringLiteral("count"), *value.durationMin}}));
    return parts.join(QStringLiteral(" · "));
}

QString suggestedTime(QDate date, QDate today, QTime now)
{
    // Today at 14:20 gives 15; 06:30 gives 7, raised to 9; 23:10 gives 24, lowered to 23. An
    // invalid time has the hour -1 and so ends at 9 too.
    const int hour = date == today ? std::clamp(now.hour() + 1, 9, 23) : 9;
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString suggestedTime(QDate date, const TaskContext& context)
{
    // Converts the instant in the profile's zone, so the hour does not depend on the device's
    // zone.
    return suggestedTime(date, context.today,
                         QDateTime::fromMSecsSinceEpoch(context.nowMs, context.zone).time());
}

} // namespace kelu::tasks
