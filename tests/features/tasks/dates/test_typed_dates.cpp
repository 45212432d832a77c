/*
 * Checks the reading of dates typed as numbers. The year-first form works in both languages, dots
 * belong to German and slashes, month first, to English. A result must exist in the calendar and
 * not lie before today; otherwise the date is invalid.
 */
#include "features/tasks/TypedDates.h"

#include <gtest/gtest.h>

using namespace kelu::tasks;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// Without a year the next fitting date from today on is taken: "29.2." typed in March 2025 gives
// 2028, and today itself counts. A written year is final, so "3.5.24" is read as 2024 and refused
// as past in 2025. "30.2." exists in no year, so the search has to end without a date. A closing
// dot is accepted, a closing slash is not.
TEST(TypedDate, ResolvesOnlyExistingDatesNotInThePast)
{
    struct Case {
        const char* query;
        Language language;
        QDate today;
        QDate expected; // invalid: no date
    };
    const Case cases[] = {
        {"2025-5-3", De, {2025, 5, 1}, {2025, 5, 3}},
        {"2025-05-03", En, {2025, 5, 3}, {2025, 5, 3}},
        {"2025-05-03", De, {2025, 5, 4}, {}},
        {"2025-02-29", En, {2025, 1, 1}, {}},
        {"3.5", De, {2025, 5, 4}, {2026, 5, 3}},
        {"3.5.", De, {2025, 5, 2}, {2025, 5, 3}},
        {"  03.05.  ", De, {2025, 5, 2}, {2025, 5, 3}},
        {"3.5.2026", De, {2025, 5, 4}, {2026, 5, 3}},
        {"3.5.26", De, {2025, 5, 4}, {2026, 5, 3}},
        {"3.5.24", De, {2025, 1, 1}, {}},
        {"1.1.00", De, {2025, 1, 1}, {}},
        {"31.4.", De, {2025, 1, 1}, {}},
        {"29.2.", De, {2025, 3, 1}, {2028, 2, 29}},
        {"29.2.", De, {2024, 2, 29}, {2024, 2, 29}},
        {"29.2.2025", De, {2025, 1, 1}, {}},
        {"30.2.", De, {2025, 1, 1}, {}},
        {"3.5.202", De, {2025, 1, 1}, {}},
        {"3.5.2025x", De, {2025, 1, 1}, {}},
        {"123.5", De, {2025, 1, 1}, {}},
        {"5/3", De, {2025, 1, 1}, {}},
        {"5/3", En, {2025, 5, 4}, {2026, 5, 3}},
        {"5/3/25", En, {2025, 5, 1}, {2025, 5, 3}},
        {"12/31/2025", En, {2025, 5, 1}, {2025, 12, 31}},
        {"5/3/", En, {2025, 1, 1}, {}},
        {"13/1", En, {2025, 1, 1}, {}},
        {"3.5", En, {2025, 1, 1}, {}},
        {"", De, {2025, 1, 1}, {}},
        {"3.5", De, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.language == En ? " en" : " de"));
        EXPECT_EQ(parseTypedDate(QString::fromUtf8(c.query), c.today, c.language), c.expected);
    }
}

} // namespace
