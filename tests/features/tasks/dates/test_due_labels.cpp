/*
 * Checks the text shown for a due value and the time proposed when one is added to a date.
 * dueLabel normalises the stored strings first and then joins what is left, so bad parts vanish
 * instead of spoiling the label. suggestedTime comes in two forms: one takes today and the local
 * time directly, the other derives both from a task context's zone and instant.
 */
#include "features/tasks/DueLabels.h"

#include <gtest/gtest.h>

using namespace kelu::tasks;
using kelu::sync::DueValue;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// The time decides whether a duration survives: "25:00" is no time, so its 30 minutes go too and
// only the date remains. Seconds are cut from "21:00:00". A date in another form, such as
// "13.01.2025", empties the whole label even beside a valid time.
TEST(DueLabel, JoinsDateTimeAndDuration)
{
    struct Case {
        DueValue due;
        Language language;
        const char* expected;
    };
    const Case cases[] = {
        {{"2025-01-13", {}, {}}, De, "Mo., 13. Jan."},
        {{"2025-01-13", {}, {}}, En, "Mon, Jan 13"},
        {{"2025-01-13", "09:05", 30}, De, "Mo., 13. Jan. · 09:05 · 30 Min."},
        {{"2025-01-13", "09:05", 30}, En, "Mon, Jan 13 · 9:05 AM · 30 min"},
        {{"2025-03-03", "21:00:00", {}}, De, "Mo., 3. März · 21:00"},
        {{"2025-03-03", "21:00", {}}, En, "Mon, Mar 3 · 9:00 PM"},
        {{"2024-02-29", {}, {}}, De, "Do., 29. Feb."},
        // A duration without a time is dropped by normalising.
        {{"2025-01-13", {}, 30}, De, "Mo., 13. Jan."},
        {{"2025-01-13", "25:00", 30}, En, "Mon, Jan 13"},
        // A stored date of the right form that names no day is still shown.
        {{"2025-02-30", "10:00", {}}, De, "2025-02-30 · 10:00"},
        {{}, De, ""},
        {{"13.01.2025", "10:00", 30}, De, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(dueLabel(c.due, c.language), QString::fromUtf8(c.expected));
    }
}

// Today's hour is rounded up and held between 9 and 23: 14:20 gives 15:00, 6:10 gives 09:00, and
// 23:30 stays at 23:00 instead of running into the next day. Another date, past or future, ignores
// the current time and gives 09:00.
TEST(SuggestedTime, NextFullHourTodayBetweenNineAndTwentyThree)
{
    const QDate today(2025, 6, 2);
    struct Case {
        QDate date;
        QTime now;
        const char* expected;
    };
    const Case cases[] = {
        {today, {14, 20}, "15:00"},
        {today, {6, 10}, "09:00"},
        {today, {8, 0}, "09:00"},
        {today, {22, 59}, "23:00"},
        {today, {23, 30}, "23:00"},
        {today.addDays(1), {14, 20}, "09:00"},
        {today.addDays(-1), {14, 20}, "09:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        EXPECT_EQ(suggestedTime(c.date, today, c.now), c.expected);
    }
}

TEST(SuggestedTime, ReadsTheHourInTheProfileZoneOnDaylightSavingDays)
{
    struct Case {
        const char* zone;
        const char* instantUtc;
        QDate date;
        const char* expected;
    };
    const Case cases[] = {
        // 14:20 local on the spring and autumn switch days; the wrong offset gives 14:00 or 16:00.
        {"Europe/Berlin", "2025-03-30T12:20:00Z", {2025, 3, 30}, "15:00"},
        {"Europe/Berlin", "2025-10-26T13:20:00Z", {2025, 10, 26}, "15:00"},
        {"America/New_York", "2025-03-09T18:20:00Z", {2025, 3, 9}, "15:00"},
        {"America/New_York", "2025-11-02T19:20:00Z", {2025, 11, 2}, "15:00"},
        // 23:30 on 9 March in New York is already 10 March in UTC.
        {"America/New_York", "2025-03-10T03:30:00Z", {2025, 3, 9}, "23:00"},
        {"America/New_York", "2025-03-10T03:30:00Z", {2025, 3, 10}, "09:00"},
        // An unknown zone counts as UTC.
        {"Mars/Olympus", "2025-03-30T12:20:00Z", {2025, 3, 30}, "13:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instantUtc);
        // The trailing Z makes this a UTC instant, so the result does not depend on the zone of
        // the machine running the test.
        const qint64 now = QDateTime::fromString(c.instantUtc, Qt::ISODate).toMSecsSinceEpoch();
        EXPECT_EQ(suggestedTime(c.date, makeTaskContext("u1", c.zone, now)), c.expected);
    }
}

} // namespace
