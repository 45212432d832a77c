/*
 * Matches what is typed in a date token against a list of date words built for the given today and
 * language. Both entry points try parseTypedDate() first and then compare a space-free key with
 * the words of each candidate. dateSuggestions() accepts the beginning of a word and may offer
 * several days, while resolveDate() needs a whole word and takes the first hit, so the order of
 * candidates() decides.
 */
#include "features/tasks/DateWords.h"

#include "features/tasks/QuickPicks.h"
#include "features/tasks/Search.h"
#include "features/tasks/TypedDates.h"
#include "i18n/Formatting.h"

#include <QStringList>

namespace kelu::tasks
{

namespace
{

// Spoken words for each weekday, Monday first, in search-normalised form.
const QStringList& weekdayWords(int dayOfWeek, Language language)
{
    // The short forms matter to resolveDate(), which compares whole words; for suggestions the
    // beginning of the long word would mostly do.
    static const QStringList german[] = {
        {"montag", "mo"},  {"dienstag", "di"}, {"mittwoch", "mi"}, {"donnerstag", "do"},
        {"freitag", "fr"}, {"samstag", "sa"},  {"sonntag", "so"},
    };
    static const QStringList english[] = {
        {"monday", "mon"},    {"tuesday", "tue", "tues"},
        {"wednesday", "wed"}, {"thursday", "thu", "thur", "thurs"},
        {"friday", "fri"},    {"saturday", "sat"},
        {"sunday", "sun"},
    };
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. An invalid date gives 0 and would read
    // before the table, so both entry points reject an invalid today first.
    return (language == Language::English ? english : german)[dayOfWeek - 1];
}

struct Candidate {
    DateSuggestionKind kind;
    QDate date;
    QStringList words; // without spaces
};

QList<Candidate> candidates(QDate today, Language language)
{
    const bool english = language == Language::English;
    const QDate tomorrow = today.addDays(1);
    QList<Candidate> list;
    list.append({DateSuggestionKind::Today, today, {english ? "today" : "heute"}});
    // Tomorrow also answers to its weekday, because the loop below starts a day later. If today is
    // a Wednesday, "thursday" finds this entry.
    list.append(
        {DateSuggestionKind::Tomorrow, tomorrow,
         QStringList{english ? "tomorrow" : "morgen"} + weekdayWords(tomorrow.dayOfWeek(), language)});
    // Offset 7 is today's own weekday a week on: on a Wednesday, "wednesday" means the next one
    // and not today.
    for (int offset = 2; offset <= 7; ++offset) {
        const QDate date = today.addDays(offset);
        list.append({DateSuggestionKind::Weekday, date, weekdayWords(date.dayOfWeek(), language)});
    }
    // Written as one word because matchKey() removes the spaces from the query. German lists the
    // umlaut both as "a" and as "ae".
    list.append({DateSuggestionKind::NextWeek, nextWeekMonday(today),
                 english ? QStringList{"nextweek"} : QStringList{"nachstewoche", "naechstewoche"}});
    return list;
}

DateSuggestion suggestionOf(const Candidate& c, Language language)
{
    QString label;
    switch (c.kind) {
    case DateSuggestionKind::Today:
        label = quickPickLabel(QuickPickKind::Today, language);
        break;
    case DateSuggestionKind::Tomorrow:
        label = quickPickLabel(QuickPickKind::Tomorrow, language);
        break;
    case DateSuggestionKind::NextWeek:
        label = quickPickLabel(QuickPickKind::NextWeek, language);
        break;
    case DateSuggestionKind::Weekday:
    // candidates() yields no Typed entry; typedSuggestion() labels those with the long date.
    case DateSuggestionKind::Typed:
        label = i18n::formatWeekday(language, c.date.dayOfWeek());
        break;
    }
    return {c.kind, c.date, label, i18n::formatShortDate(language, c.date)};
}

DateSuggestion typedSuggestion(QDate date, Language language)
{
    return {DateSuggestionKind::Typed, date, i18n::formatLongDate(language, date), {}};
}

// The query as date words are compared: search-normalised, without any space.
QString matchKey(QStringView query)
{
    return normaliseSearchText(query).remove(u' ');
}

} // namespace

QList<DateSuggestion> dateSuggestions(QStringView query, QDate today, Language language)
{
    if (!today.isValid())
        return {};
    const QString key = matchKey(query);
    QList<DateSuggestion> result;
    // Tests the key and not the query, so a query of spaces alone offers the full list too.
    if (key.isEmpty()) {
        for (const Candidate& c : candidates(today, language))
            result.append(suggestionOf(c, language));
        return result;
    }
    if (const QDate typed = parseTypedDate(query, today, language); typed.isValid())
        return {typedSuggestion(typed, language)};
    // A day is offered once even if several of its words match. In German "mo" offers tomorrow,
    // through "morgen", as well as Monday.
    for (const Candidate& c : candidates(today, language))
        if (std::any_of(c.words.begin(), c.words.end(), [&](const QString& w) { return w.startsWith(key); }))
            result.append(suggestionOf(c, language));
    return result;
}

QDate resolveDate(QStringView query, QDate today, Language language)
{
    if (!today.isValid())
        return {};
    if (const QDate typed = parseTypedDate(query, today, language); typed.isValid())
        return typed;
    // An empty key equals no word and so resolves to nothing. "mo" resolves to Monday, since
    // "morgen" only begins with it.
    const QString key = matchKey(query);
    for (const Candidate& c : candidates(today, language))
        if (c.words.contains(key))
            return c.date;
    return {};
}

} // namespace kelu::tasks
