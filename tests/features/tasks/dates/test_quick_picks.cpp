/*
 * Checks the shortcut dates and the list built from them. The coming Friday may be today and lies
 * zero to six days ahead, while next week's Monday is always after today, one to seven days ahead.
 * On Monday 13 January that gives the 17th and the 20th.
 */
#include "features/tasks/QuickPicks.h"

#include <gtest/gtest.h>

using namespace kelu::tasks;

namespace
{

TEST(QuickPicks, FridayAndNextWeekForEveryWeekday)
{
    struct Case {
        QDate today;
        QDate friday, nextWeek;
    };
    const Case cases[] = {
        {{2025, 1, 13}, {2025, 1, 17}, {2025, 1, 20}}, // Monday
        {{2025, 1, 14}, {2025, 1, 17}, {2025, 1, 20}}, {{2025, 1, 16}, {2025, 1, 17}, {2025, 1, 20}},
        {{2025, 1, 17}, {2025, 1, 17}, {2025, 1, 20}}, // Friday is today
        {{2025, 1, 18}, {2025, 1, 24}, {2025, 1, 20}}, // Saturday: six days on
        {{2025, 1, 19}, {2025, 1, 24}, {2025, 1, 20}}, // Sunday: next week is tomorrow
        {{2024, 2, 26}, {2024, 3, 1}, {2024, 3, 4}},   // across 29 February
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(comingFriday(c.today), c.friday);
        EXPECT_EQ(nextWeekMonday(c.today), c.nextWeek);
    }
}

// A Saturday shows that the order is fixed and not by date: Friday the 24th stands before next
// week's Monday, the 20th.
TEST(QuickPicks, LabelsInOrderWithShortDates)
{
    const QList<QuickPick> de = quickPicks(QDate(2025, 1, 18), Language::German);
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(de.size(), 4);
    EXPECT_EQ(de[0].label, "Heute");
    EXPECT_EQ(de[0].shortDate, "Sa., 18. Jan.");
    EXPECT_EQ(de[1].label, "Morgen");
    EXPECT_EQ(de[1].date, QDate(2025, 1, 19));
    EXPECT_EQ(de[2].label, "Freitag");
    EXPECT_EQ(de[2].date, QDate(2025, 1, 24));
    EXPECT_EQ(de[3].label, QString::fromUtf8("Nächste Woche"));
    EXPECT_EQ(de[3].shortDate, "Mo., 20. Jan.");

    const QList<QuickPick> en = quickPicks(QDate(2025, 1, 18), Language::English);
    QStringList labels;
    for (const QuickPick& pick : en)
        labels << pick.label;
    EXPECT_EQ(labels, (QStringList{"Today", "Tomorrow", "Friday", "Next week"}));
}

} // namespace
