#include "features/tasks/QuickPicks.h"

#include "features/tasks/DateTextTable.h"
#include "i18n/Formatting.h"

namespace kelu::tasks
{

namespace
{

constexpr detail::TextRow kQuickPickTexts[] = {
    {"date.today", u"Heute", u"Today"},
    {"date.tomorrow", u"Morgen", u"Tomorrow"},
    {"date.friday", u"Freitag", u"Friday"},
    {"date.nextWeek", u"Nächste Woche", u"Next week"},
};

} // namespace

QDate comingFriday(QDate today)
{
    return today.addDays((Qt::Friday - today.dayOfWeek() + 7) % 7);
}

QDate nextWeekMonday(QDate today)
{
    return today.addDays(8 - today.dayOfWeek());
}

QString quickPickLabel(QuickPickKind kind, Language language)
{
    switch (kind) {
    case QuickPickKind::Today:
        return detail::textOf(kQuickPickTexts, "date.today", language);
    case QuickPickKind::Tomorrow:
        return detail::textOf(kQuickPickTexts, "date.tomorrow", language);
    case QuickPickKind::Friday:
        return detail::textOf(kQuickPickTexts, "date.friday", language);
    case QuickPickKind::NextWeek:
        return detail::textOf(kQuickPickTexts, "date.nextWeek", language);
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
    for (const auto& [kind, date] : dates)
        picks.append({kind, quickPickLabel(kind, language), date, i18n::formatShortDate(language, date)});
    return picks;
}

} // namespace kelu::tasks
