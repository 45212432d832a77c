/*
 * Checks the small subset of recurrence rules that tasks may use, in two steps. The first table
 * covers parsing: a rule is either brought into one canonical text or rejected. The second covers
 * nextOccurrenceDate(), which takes a rule and a date and gives the first matching date after it.
 * Both answer with an empty text when there is nothing valid to return, so callers can test for
 * that alone.
 */
#include "sync/domain/Recurrence.h"

#include <gtest/gtest.h>

using namespace kelu::sync;

namespace
{

TEST(RecurrenceRuleText, ParsesToCanonicalFormOrRejects)
{
    struct Case {
        const char16_t* text;
        const char* canonical; // empty: invalid
    };
    // The canonical form puts FREQ first, leaves out an interval of 1, and lists weekdays once
    // each from Monday on, so freq=weekly;byday=th,Mo becomes FREQ=WEEKLY;BYDAY=MO,TH. When a part
    // is repeated, the last one counts. Empty entries between the commas of BYDAY are skipped, but
    // an empty part after a semicolon spoils the rule. A weekly rule needs BYDAY and a monthly one
    // BYMONTHDAY, and neither may carry the other's part.
    const Case cases[] = {
        {u"FREQ=DAILY", "FREQ=DAILY"},
        {u"RRULE:FREQ=DAILY;INTERVAL=1", "FREQ=DAILY"},
        {u"INTERVAL=3;FREQ=DAILY", "FREQ=DAILY;INTERVAL=3"},
        {u"freq=weekly;byday=th,Mo", "FREQ=WEEKLY;BYDAY=MO,TH"},
        {u"FREQ=WEEKLY;BYDAY=SU,SA,FR,TH,WE,TU,MO", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU"},
        {u"FREQ=WEEKLY;BYDAY=,MO,,FR,", "FREQ=WEEKLY;BYDAY=MO,FR"},
        {u"FREQ=WEEKLY;BYDAY=MO,MO", "FREQ=WEEKLY;BYDAY=MO"},
        {u"FREQ=MONTHLY;BYMONTHDAY=-1", "FREQ=MONTHLY;BYMONTHDAY=-1"},
        {u"FREQ=MONTHLY;INTERVAL=99;BYMONTHDAY=31", "FREQ=MONTHLY;INTERVAL=99;BYMONTHDAY=31"},
        {u"FREQ=DAILY;FREQ=WEEKLY;BYDAY=MO", "FREQ=WEEKLY;BYDAY=MO"},
        // Invalid rules.
        {u"", ""},
        {u"RRULE:", ""},
        {u"FREQ=DAILY;", ""},
        {u"=DAILY", ""},
        {u"FREQ", ""},
        {u"FREQ=YEARLY", ""},
        {u"FREQ=", ""},
        {u"INTERVAL=2", ""},
        {u"FREQ=DAILY;COUNT=3", ""},
        {u"FREQ=DAILY; INTERVAL=2", ""},
        {u"FREQ=DAILY;INTERVAL=0", ""},
        {u"FREQ=DAILY;INTERVAL=100", ""},
        {u"FREQ=DAILY;INTERVAL=-1", ""},
        {u"FREQ=DAILY;INTERVAL=2x", ""},
        {u"FREQ=DAILY;INTERVAL=99999999999999999999", ""},
        {u"FREQ=DAILY;BYDAY=MO", ""},
        {u"FREQ=DAILY;BYMONTHDAY=1", ""},
        {u"FREQ=WEEKLY", ""},
        {u"FREQ=WEEKLY;BYDAY=", ""},
        {u"FREQ=WEEKLY;BYDAY=,,", ""},
        {u"FREQ=WEEKLY;BYDAY=MO,XX", ""},
        {u"FREQ=WEEKLY;BYDAY=1MO", ""},
        {u"FREQ=WEEKLY;BYDAY=MO;BYMONTHDAY=1", ""},
        {u"FREQ=MONTHLY", ""},
        {u"FREQ=MONTHLY;BYMONTHDAY=0", ""},
        {u"FREQ=MONTHLY;BYMONTHDAY=32", ""},
        {u"FREQ=MONTHLY;BYMONTHDAY=-2", ""},
        {u"FREQ=MONTHLY;BYMONTHDAY=15;BYDAY=MO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(canonicalRuleText(QStringView(c.text)), QString::fromLatin1(c.canonical));
        // The parser and the canonical text must agree on what is valid; an empty expected text
        // stands for a rejected rule.
        EXPECT_EQ(parseRecurrenceRule(c.text).has_value(), c.canonical[0] != '\0');
    }
}

TEST(NextOccurrence, FollowsTheRule)
{
    struct Case {
        const char16_t* rule;
        const char16_t* after;
        const char* expected; // empty: none
    };
    // The result lies strictly after the given date. With an interval of 2 and MO,TH, Monday
    // 2025-01-06 leads to Thursday of the same week, but Thursday 2025-01-02 has used up its week
    // and leads to the Monday two weeks on, 2025-01-13. A month that is too short uses its last
    // day: day 31 gives 2025-02-28, and the next date is again 2025-03-31, so the shortening does
    // not stick. After 9999-12-31 the year would need five digits, hence no date.
    const Case cases[] = {
        {u"FREQ=DAILY", u"2024-02-28", "2024-02-29"},
        {u"FREQ=DAILY;INTERVAL=2", u"2024-12-31", "2025-01-02"},
        // Dates carry no zone: a daylight-saving day is a day like any other.
        {u"FREQ=DAILY", u"2025-03-30", "2025-03-31"},
        {u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", u"2025-01-02", "2025-01-13"},
        {u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", u"2025-01-06", "2025-01-09"},
        {u"FREQ=WEEKLY;BYDAY=MO", u"2025-01-06", "2025-01-13"},
        // Weeks start on Monday: a Sunday closes its week.
        {u"FREQ=WEEKLY;BYDAY=SU", u"2025-01-05", "2025-01-12"},
        {u"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU", u"2025-01-05", "2025-01-19"},
        {u"FREQ=WEEKLY;INTERVAL=99;BYDAY=MO", u"2025-01-06", "2026-11-30"},
        {u"FREQ=MONTHLY;BYMONTHDAY=15", u"2025-01-10", "2025-01-15"},
        {u"FREQ=MONTHLY;BYMONTHDAY=15", u"2025-01-15", "2025-02-15"},
        {u"FREQ=MONTHLY;BYMONTHDAY=31", u"2025-01-31", "2025-02-28"},
        {u"FREQ=MONTHLY;BYMONTHDAY=31", u"2025-02-28", "2025-03-31"},
        {u"FREQ=MONTHLY;BYMONTHDAY=31", u"2024-01-31", "2024-02-29"},
        {u"FREQ=MONTHLY;BYMONTHDAY=-1", u"2024-02-28", "2024-02-29"},
        {u"FREQ=MONTHLY;BYMONTHDAY=-1", u"2024-02-29", "2024-03-31"},
        {u"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=30", u"2025-11-30", "2026-02-28"},
        // Yearly on 29 February, written as every twelfth month.
        {u"FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=29", u"2024-02-29", "2025-02-28"},
        {u"FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=29", u"2027-02-28", "2028-02-29"},
        // No next date.
        {u"FREQ=YEARLY", u"2025-01-01", ""},
        {u"FREQ=DAILY", u"2025-02-30", ""},
        {u"FREQ=DAILY", u"15.01.2025", ""},
        {u"FREQ=DAILY", u"", ""},
        {u"FREQ=DAILY", u"9999-12-31", ""},
    };
    for (const Case& c : cases) {
        // The trace names both inputs, since the same rule occurs with several dates.
        SCOPED_TRACE(QString::fromUtf16(c.rule).toStdString() + " after " +
                     QString::fromUtf16(c.after).toStdString());
        EXPECT_EQ(nextOccurrenceDate(c.rule, c.after), QString::fromLatin1(c.expected));
    }
}

} // namespace
