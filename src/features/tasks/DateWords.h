#pragma once

#include "features/tasks/DueLabels.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

namespace kelu::tasks
{

enum class DateSuggestionKind { Today, Tomorrow, Weekday, NextWeek, Typed };

// One entry offered by the inline date token.
struct DateSuggestion {
    DateSuggestionKind kind;
    QDate date;
    QString label; // "Heute", "Morgen", a weekday's long name, "Nächste Woche", or a typed date's long date
    QString shortDate; // empty for a typed date
};

// `today` is the profile's today (TaskContext::today).

// What a date token offers for `query`. An empty query offers every date word: today,
// tomorrow, the six days after it by weekday, next week. A typed date (parseTypedDate)
// offers that date alone. Otherwise the date words having a word that starts with the
// query, compared after search normalisation with all spaces removed.
QList<DateSuggestion> dateSuggestions(QStringView query, QDate today, Language language);

// The date a token resolves to when a space is typed after it: a typed date, else the
// first date word having a word equal to the query, else an invalid date.
QDate resolveDate(QStringView query, QDate today, Language language);

} // namespace kelu::tasks
