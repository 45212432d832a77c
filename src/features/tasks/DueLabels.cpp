#include "features/tasks/DueLabels.h"

#include "features/tasks/DateTextTable.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace kelu::tasks
{

namespace
{

constexpr detail::TextRow kDueTexts[] = {
    {"date.durationMinutes", u"{{count}} Min.", u"{{count}} min"},
};

const QLocale& localeOf(Language language)
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return language == Language::English ? english : german;
}

} // namespace

Language languageFromCode(QStringView code)
{
    return code == u"en" ? Language::English : Language::German;
}

QString shortDate(QDate date, Language language)
{
    return localeOf(language).toString(date, language == Language::English ? QStringLiteral("ddd, MMM d")
                                                                           : QStringLiteral("ddd, d. MMM"));
}

QString longDate(QDate date, Language language)
{
    return localeOf(language).toString(date, language == Language::English ? QStringLiteral("dddd, MMMM d")
                                                                           : QStringLiteral("dddd, d. MMMM"));
}

QString weekdayName(int dayOfWeek, Language language)
{
    return localeOf(language).dayName(dayOfWeek, QLocale::LongFormat);
}

QString timeLabel(QTime time, Language language)
{
    return localeOf(language).toString(time, QLocale::ShortFormat);
}

QString dueLabel(const sync::DueValue& due, Language language)
{
    const sync::DueValue value = sync::normalizeDue(due);
    if (!value.hasDate())
        return {};
    const QDate date = sync::parseDueDate(value.date);
    QStringList parts{date.isValid() ? shortDate(date, language) : value.date};
    if (!value.time.isEmpty())
        parts.append(timeLabel(QTime::fromString(value.time, QStringLiteral("HH:mm")), language));
    if (value.durationMin)
        parts.append(detail::textOf(kDueTexts, "date.durationMinutes", language)
                         .replace(QLatin1String("{{count}}"), QString::number(*value.durationMin)));
    return parts.join(QStringLiteral(" · "));
}

QString suggestedTime(QDate date, QDate today, QTime now)
{
    const int hour = date == today ? std::clamp(now.hour() + 1, 9, 23) : 9;
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString suggestedTime(QDate date, const TaskContext& context)
{
    return suggestedTime(date, context.today,
                         QDateTime::fromMSecsSinceEpoch(context.nowMs, context.zone).time());
}

} // namespace kelu::tasks
