#pragma once

#include "features/tasks/DueLabels.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kelu::tasks
{

enum class QuickPickKind { Today, Tomorrow, Friday, NextWeek };

// One of the date picker's shortcuts.
struct QuickPick {
    QuickPickKind kind;
    QString label; // "Heute", "Morgen", "Freitag", "Nächste Woche"
    QDate date;
    QString shortDate; // shown beside the label
};

// The coming Friday; `today` itself on a Friday.
QDate comingFriday(QDate today);
// The Monday of the next Monday-first week (tomorrow on a Sunday).
QDate nextWeekMonday(QDate today);

QString quickPickLabel(QuickPickKind kind, Language language);

// Today, tomorrow, Friday and next week, in that order.
QList<QuickPick> quickPicks(QDate today, Language language);

} // namespace kelu::tasks
