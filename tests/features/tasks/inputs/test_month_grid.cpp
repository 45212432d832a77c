#include "InputsTestSupport.h"
#include "features/tasks/MonthGrid.h"

#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

TEST(MonthGrid, WeeksHoldingTheMonthMondayFirst)
{
    struct Case {
        QDate month;
        int weeks;
        int leadingEmpty; // days of the previous month in the first week
    };
    const Case cases[] = {
        {{2021, 2, 10}, 4, 0}, // 28 days starting on a Monday
        {{2025, 3, 1}, 6, 5},  // 31 days starting on a Saturday
        {{2026, 2, 1}, 5, 6},  // starting on a Sunday
        {{2025, 1, 31}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        const QList<QDate> days = monthGridDays(c.month);
        ASSERT_EQ(days.size(), c.weeks * 7);
        for (int i = 0; i < c.leadingEmpty; ++i)
            EXPECT_FALSE(days[i].isValid());
        ASSERT_TRUE(days[c.leadingEmpty].isValid());
        EXPECT_EQ(days[c.leadingEmpty].day(), 1);
        EXPECT_EQ(days[c.leadingEmpty].dayOfWeek(), c.leadingEmpty + 1);
        const qsizetype valid = std::count_if(days.begin(), days.end(), [](QDate d) { return d.isValid(); });
        EXPECT_EQ(valid, c.month.daysInMonth());
    }
}

TEST(MonthGrid, KeyboardMoves)
{
    const QDate today(2025, 1, 20); // a Monday
    struct Case {
        QDate from;
        DayMove move;
        bool allowPast;
        QDate expected;
    };
    const Case cases[] = {
        {{2025, 1, 31}, DayMove::Right, false, {2025, 2, 1}},
        {{2025, 2, 1}, DayMove::Left, false, {2025, 1, 31}},
        {{2025, 3, 3}, DayMove::Up, false, {2025, 2, 24}},
        {{2025, 12, 29}, DayMove::Down, false, {2026, 1, 5}},
        // Home and End stay in the week, across a month's edge.
        {{2025, 10, 1}, DayMove::WeekStart, false, {2025, 9, 29}},
        {{2026, 1, 30}, DayMove::WeekEnd, false, {2026, 2, 1}},
        {{2025, 1, 26}, DayMove::WeekEnd, false, {2025, 1, 26}},
        // A month on, the day clamped to the month's length.
        {{2025, 1, 31}, DayMove::NextMonth, false, {2025, 2, 28}},
        {{2024, 1, 31}, DayMove::NextMonth, true, {2024, 2, 29}},
        {{2025, 3, 31}, DayMove::PreviousMonth, false, {2025, 2, 28}},
        {{2025, 12, 15}, DayMove::NextMonth, false, {2026, 1, 15}},
        // Into the past: today, unless the past is allowed.
        {today, DayMove::Left, false, today},
        {today, DayMove::Left, true, {2025, 1, 19}},
        {{2025, 1, 22}, DayMove::Up, false, today},
        {{2025, 2, 10}, DayMove::PreviousMonth, false, today},
        {{2025, 2, 25}, DayMove::PreviousMonth, false, {2025, 1, 25}},
        {{2025, 1, 22}, DayMove::WeekStart, false, today},
        {{2025, 1, 22}, DayMove::Up, true, {2025, 1, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.toString(Qt::ISODate).toStdString() << " move "
                                        << int(c.move) << (c.allowPast ? " past allowed" : ""));
        EXPECT_EQ(movedDay(c.from, c.move, today, c.allowPast), c.expected);
    }
}

} // namespace
} // namespace kelu::tasks
