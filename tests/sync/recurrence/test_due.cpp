/*
 * Checks the rules that tie a task's date, time and duration together: a time needs a date and a
 * duration needs a time. normalizeDue() applies them to raw JSON values, dueOfTask() reads a
 * stored row by the same rules, and duePatch() compares two dues and answers with just the fields
 * to change. The helpers between text and QDate are tested on their own.
 */
#include "sync/domain/Due.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kelu::sync;

namespace
{

// In a patch, null means "clear this field", while a missing key means "leave it as it is".
const QJsonValue kNull(QJsonValue::Null);

TEST(DueNormalize, KeepsOnlyWhatTheRulesAllow)
{
    struct Case {
        const char* name;
        QJsonValue date, time, duration;
        DueValue expected;
    };
    // A bad part takes along what depends on it and nothing else. A duration of 4 is dropped and
    // the time stays; the time 24:00 is dropped together with a good duration of 30; a bad date
    // leaves an empty due. Nothing is rounded or pulled into range: 1441 does not become 1440.
    const Case cases[] = {
        {"full due", "2025-01-15", "09:30", 30, {"2025-01-15", "09:30", 30}},
        {"seconds from the backend are cut", "2025-01-15", "09:30:00", 45, {"2025-01-15", "09:30", 45}},
        {"duration bounds kept", "2025-01-15", "23:59", 1440, {"2025-01-15", "23:59", 1440}},
        {"lowest duration kept", "2025-01-15", "00:00", 5, {"2025-01-15", "00:00", 5}},
        {"duration below 5", "2025-01-15", "09:30", 4, {"2025-01-15", "09:30", {}}},
        {"duration above 1440", "2025-01-15", "09:30", 1441, {"2025-01-15", "09:30", {}}},
        {"fractional duration", "2025-01-15", "09:30", 30.5, {"2025-01-15", "09:30", {}}},
        {"duration as text", "2025-01-15", "09:30", "30", {"2025-01-15", "09:30", {}}},
        {"huge duration", "2025-01-15", "09:30", 1e300, {"2025-01-15", "09:30", {}}},
        {"no time drops the duration", "2025-01-15", kNull, 30, {"2025-01-15", {}, {}}},
        {"hour 24", "2025-01-15", "24:00", 30, {"2025-01-15", {}, {}}},
        {"one-digit hour", "2025-01-15", "9:30", 30, {"2025-01-15", {}, {}}},
        {"minute 60", "2025-01-15", "09:60", 30, {"2025-01-15", {}, {}}},
        {"short seconds", "2025-01-15", "09:30:0", 30, {"2025-01-15", {}, {}}},
        {"trailing text", "2025-01-15", "09:30 Uhr", 30, {"2025-01-15", {}, {}}},
        {"time as number", "2025-01-15", 930, 30, {"2025-01-15", {}, {}}},
        {"no date clears all", kNull, "09:30", 30, {}},
        {"one-digit month", "2025-1-15", "09:30", 30, {}},
        {"date as number", 20250115, "09:30", 30, {}},
        {"date with time", "2025-01-15T09:30", "09:30", 30, {}},
        {"non-ASCII digits", QString::fromUtf8("２０２５-01-15"), "09:30", 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DueValue due = normalizeDue(c.date, c.time, c.duration);
        // The parts are compared one by one, so a failure tells which of them is wrong.
        EXPECT_EQ(due.date, c.expected.date);
        EXPECT_EQ(due.time, c.expected.time);
        EXPECT_EQ(due.durationMin, c.expected.durationMin);
    }
}

TEST(DueDate, ParsesOnlyExistingDays)
{
    EXPECT_EQ(parseDueDate(u"2024-02-29"), QDate(2024, 2, 29));
    // All but the empty text have the right shape, so these fail because there is no such month,
    // day or year.
    for (const char16_t* text :
         {u"2025-02-29", u"2025-04-31", u"2025-13-01", u"2025-00-10", u"0000-01-01", u""}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_FALSE(parseDueDate(text).isValid());
    }
    // The stored form is checked by its shape only, as action payloads are.
    EXPECT_TRUE(isDueDateText(u"2025-02-30"));
    // The year is filled up to four digits. A year with five cannot be written in this form and
    // gives an empty text.
    EXPECT_EQ(dueDateText(QDate(987, 3, 4)), "0987-03-04");
    EXPECT_EQ(dueDateText(QDate(10000, 1, 1)), "");
}

TEST(DuePatch, HoldsOnlyFieldsThatDifferAfterNormalizing)
{
    // The stored time has seconds and the wanted one does not. Both sides are normalised before
    // they are compared, so this is no change and causes no write.
    const DueValue stored{"2025-01-15", "09:30:00", 30};
    EXPECT_TRUE(duePatch(stored, {"2025-01-15", "09:30", 30}).isEmpty());

    const QJsonObject moved = duePatch(stored, {"2025-01-16", "09:30", 30});
    EXPECT_EQ(moved, (QJsonObject{{"due_date", "2025-01-16"}}));

    // Removing the time takes the duration with it.
    const QJsonObject timeless = duePatch(stored, {"2025-01-15", {}, 30});
    EXPECT_EQ(timeless, (QJsonObject{{"due_time", kNull}, {"duration_min", kNull}}));

    const QJsonObject cleared = duePatch(stored, {});
    EXPECT_EQ(cleared, (QJsonObject{{"due_date", kNull}, {"due_time", kNull}, {"duration_min", kNull}}));
}

TEST(DueOfTask, ReadsStoredFields)
{
    const QJsonObject row{
        {"id", "t1"}, {"due_date", "2025-01-15"}, {"due_time", "07:05:00"}, {"duration_min", 90}};
    EXPECT_EQ(dueOfTask(row), (DueValue{"2025-01-15", "07:05", 90}));
    // A stored time without a date reads as no due at all.
    EXPECT_EQ(dueOfTask(QJsonObject{{"due_time", "07:05"}}), DueValue{});
}

} // namespace
