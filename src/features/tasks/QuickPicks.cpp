/*
 * Builds the date picker's shortcuts from a given day. quickPicks pairs each kind with its date,
 * then adds the label from the built-in text tables and the short date in the same language. The
 * weekday sums count Monday as 1 and Sunday as 7.
 */
#include "features/tasks/QuickPicks.h"

#include "i18n/Formatting.h"
#include "i18n/Translate.h"

namespace kelu::tasks
{

namespace
{

// The text of a pick under `date` in the text tables.
QString pickText(const char* key, Language language)
{
    return i18n::translate(i18n::TextTables::builtIn(), language,
                           QStringLiteral("date.") + QString::fromLatin1(key));
}

} // namespace

QDate comingFriday(QDate today)
{
    // Adding 7 keeps the remainder from going negative: Saturday gives (5 - 6 + 7) % 7 = 6 days,
    // Friday 0.
    return today.addDays((Qt::Friday - today.dayOfWeek() + 7) % 7);
}

QDate nextWeekMonday(QDate today)
{
    // Monday gives 7 days, never 0, and Sunday gives 1.
    return today.addDays(8 - today.dayOfWeek());
}

QString quickPickLabel(QuickPickKind kind, Language language)
{
    switch (kind) {
    case QuickPickKind::Today:
        return pickText("today", language);
    case QuickPickKind::Tomorrow:
        return pickText("tomorrow", language);
    case QuickPickKind::Friday:
        return pickText("friday", language);
    case QuickPickKind::NextWeek:
        return pickText("nextWeek", language);
    }
    return {};
}

QList<QuickPick> quickPicks(QDate today, Language language)
{
    QList<QuickPick> picks;
    const std::pair<QuickPickKind, QDate> dates[] = {
        {QuickPickKind::Today, today},
        {QuickPickKind::Tomorrow, today.addDays(1)},
        {QuickPickKind::Friday, comingFriday(today)},
        {QuickPickKind::NextWeek, nextWeekMonday(today)},
    };
    // Picks may share a date, such as tomorrow and Friday on a Thursday; both stay in the list.
    for (const auto& [kind, date] : dates)
        picks.append({kind, quickPickLabel(kind, language), date, i18n::formatShortDate(language, date)});
    return picks;
}

} // namespace kelu::tasks
