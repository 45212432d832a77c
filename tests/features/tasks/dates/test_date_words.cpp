/*
 * Checks how typed words turn into dates, as a list of offers and as a single answer.
 * dateSuggestions matches the query against the beginnings of one language's date words, while
 * resolveDate wants a whole word or an accepted short form and gives an invalid date when nothing
 * fits. Both take today as an argument, so the tables can state fixed results for fixed days.
 */
#include "features/tasks/DateWords.h"

#include <gtest/gtest.h>

using namespace kelu::tasks;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// The two ends of one week. From the Monday, tomorrow and the coming Monday are different days (14
// and 20 January); from the Sunday they coincide.
const QDate kMonday(2025, 1, 13);
const QDate kSunday(2025, 1, 19);

QList<QDate> datesOf(const QList<DateSuggestion>& list)
{
    QList<QDate> dates;
    for (const DateSuggestion& s : list)
        dates << s.date;
    return dates;
}

// Nine entries: today, tomorrow, the six weekdays two to seven days ahead, and next week. Tuesday
// is not listed by name because it is already tomorrow.
TEST(DateSuggestions, EmptyQueryOffersEveryDateWordInOrder)
{
    const QList<DateSuggestion> all = dateSuggestions(u"  ", kMonday, De);
    // Stops on a wrong count, since entries 7 and 8 are indexed below.
    ASSERT_EQ(all.size(), 9);
    QStringList labels;
    for (const DateSuggestion& s : all)
        labels << s.label;
    EXPECT_EQ(labels, (QStringList{"Heute", "Morgen", "Mittwoch", "Donnerstag", "Freitag", "Samstag",
                                   "Sonntag", "Montag", QString::fromUtf8("Nächste Woche")}));
    EXPECT_EQ(all[7].date, QDate(2025, 1, 20));
    EXPECT_EQ(all[8].date, QDate(2025, 1, 20));
    EXPECT_EQ(all[0].shortDate, "Mo., 13. Jan.");
    EXPECT_EQ(all[8].kind, DateSuggestionKind::NextWeek);
}

// Case, umlaut spelling and the blank between words do not matter. "t" in English gives 13, 14 and
// 16 January: Tuesday is tomorrow and adds no second entry.
TEST(DateSuggestions, PrefixOfAnyWord)
{
    struct Case {
        const char* query;
        Language language;
        QDate today;
        QList<QDate> expected;
    };
    const Case cases[] = {
        // "morgen" starts with mo, and the Monday a week on; today is not offered.
        {"mo", De, kMonday, {{2025, 1, 14}, {2025, 1, 20}}},
        // On a Sunday tomorrow is Monday: one entry.
        {"mo", De, kSunday, {{2025, 1, 20}}},
        {"MO", De, kSunday, {{2025, 1, 20}}},
        {"näch", De, kMonday, {{2025, 1, 20}}},
        {"naechste wo", De, kMonday, {{2025, 1, 20}}},
        {"nachstewoche", De, kMonday, {{2025, 1, 20}}},
        {"Heu", De, kMonday, {kMonday}},
        {"today", De, kMonday, {}},
        {"th", En, kMonday, {{2025, 1, 16}}},
        {"tu", En, kMonday, {{2025, 1, 14}}},
        {"next w", En, kMonday, {{2025, 1, 20}}},
        {"t", En, kMonday, {kMonday, {2025, 1, 14}, {2025, 1, 16}}},
        {"xyz", En, kMonday, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(datesOf(dateSuggestions(QString::fromUtf8(c.query), c.today, c.language)), c.expected);
    }
}

TEST(DateSuggestions, LabelsOfTomorrowAndTypedDates)
{
    const QList<DateSuggestion> sunday = dateSuggestions(u"mo", kSunday, De);
    ASSERT_EQ(sunday.size(), 1);
    EXPECT_EQ(sunday[0].label, "Morgen");
    EXPECT_EQ(sunday[0].shortDate, "Mo., 20. Jan.");

    // A typed date is offered alone, under its long date and without a short date.
    const QList<DateSuggestion> typed = dateSuggestions(u"3.5", QDate(2025, 5, 4), De);
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed[0].kind, DateSuggestionKind::Typed);
    // 3 May has passed on 4 May 2025, so the missing year becomes 2026.
    EXPECT_EQ(typed[0].date, QDate(2026, 5, 3));
    EXPECT_EQ(typed[0].label, "Sonntag, 3. Mai");
    EXPECT_TRUE(typed[0].shortDate.isEmpty());
    EXPECT_EQ(dateSuggestions(u"5/3", QDate(2025, 5, 4), En)[0].label, "Sunday, May 3");
}

// A mere prefix is not enough: "mor" gives no date, and "mo" on a Monday means 20 January, not
// tomorrow. A weekday named on that same weekday is a week on, so "so" on Sunday the 19th gives
// the 26th.
TEST(ResolveDate, TypedDateOrFirstExactWord)
{
    struct Case {
        const char* query;
        Language language;
        QDate today;
        QDate expected;
    };
    const Case cases[] = {
        {"mo", De, kMonday, {2025, 1, 20}},
        {"mo", De, kSunday, {2025, 1, 20}},
        {"morgen", De, kMonday, {2025, 1, 14}},
        {"Heute ", De, kMonday, kMonday},
        {"Nächste Woche", De, kMonday, {2025, 1, 20}},
        {"so", De, kSunday, {2025, 1, 26}},
        {"thurs", En, kMonday, {2025, 1, 16}},
        {"tue", En, kMonday, {2025, 1, 14}},
        {"next week", En, kSunday, {2025, 1, 20}},
        {"3.5.", De, {2025, 5, 2}, {2025, 5, 3}},
        {"mor", De, kMonday, {}},
        {"heute", En, kMonday, {}},
        {"", De, kMonday, {}},
        {"31.4.", De, kMonday, {}},
        {"mo", De, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(resolveDate(QString::fromUtf8(c.query), c.today, c.language), c.expected);
    }
}

} // namespace
