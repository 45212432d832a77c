/*
 * Checks the way from a repeat preset to a stored rule and back. presetRuleText writes the rule
 * from the preset and the due date, classifyRule recognises a preset by comparing a stored rule
 * with the current due date, and presetLabel words the result. Since the due date takes part each
 * time, the same rule can change its preset when the task moves.
 */
#include "features/tasks/RepeatPresets.h"
#include "sync/domain/Recurrence.h"

#include <gtest/gtest.h>

using namespace kelu::tasks;

namespace
{

const QDate kTuesday(2025, 1, 14);

// Weekly and monthly take their day from the due date: Tuesday becomes TU, 5 January becomes 5
// without a leading zero. Without a valid due date the weekly preset has no day to name and yields
// empty text.
TEST(RepeatPresets, RuleTextFromTheDueDate)
{
    EXPECT_EQ(presetRuleText(RepeatPreset::Daily, kTuesday), "FREQ=DAILY");
    EXPECT_EQ(presetRuleText(RepeatPreset::Weekdays, kTuesday), "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
    EXPECT_EQ(presetRuleText(RepeatPreset::Weekly, kTuesday), "FREQ=WEEKLY;BYDAY=TU");
    EXPECT_EQ(presetRuleText(RepeatPreset::Monthly, QDate(2025, 1, 5)), "FREQ=MONTHLY;BYMONTHDAY=5");
    EXPECT_EQ(presetRuleText(RepeatPreset::Weekly, QDate()), "");
    EXPECT_EQ(presetRuleText(RepeatPreset::None, kTuesday), "");
}

// Rules match by meaning, not by spelling: an RRULE prefix, INTERVAL=1, lower case and the order
// of days make no difference. Anything else is Custom, including text that does not parse, a rule
// without a due date, and BYMONTHDAY=-1 even on a 31st, where both would name the same day.
TEST(RepeatPresets, ClassifiesStoredRules)
{
    struct Case {
        QString rule;
        QDate due;
        RepeatPreset expected;
    };
    const Case cases[] = {
        {QString(), kTuesday, RepeatPreset::None},
        {"", kTuesday, RepeatPreset::None},
        {"RRULE:FREQ=DAILY;INTERVAL=1", kTuesday, RepeatPreset::Daily},
        {"FREQ=WEEKLY;BYDAY=fr,th,we,tu,mo", kTuesday, RepeatPreset::Weekdays},
        {"FREQ=WEEKLY;BYDAY=TU", kTuesday, RepeatPreset::Weekly},
        // The weekly preset made on a Tuesday, after the task moved to a Wednesday.
        {"FREQ=WEEKLY;BYDAY=TU", kTuesday.addDays(1), RepeatPreset::Custom},
        {"FREQ=MONTHLY;BYMONTHDAY=14", kTuesday, RepeatPreset::Monthly},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", QDate(2025, 1, 31), RepeatPreset::Custom},
        {"FREQ=DAILY;INTERVAL=2", kTuesday, RepeatPreset::Custom},
        {"FREQ=DAILY", QDate(), RepeatPreset::Custom},
        {"not a rule", kTuesday, RepeatPreset::Custom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.toStdString());
        EXPECT_EQ(presetName(classifyRule(c.rule, c.due)), presetName(c.expected));
    }
}

TEST(RepeatPresets, MonthlyOnThe31stShowsCustomOnItsNextOccurrence)
{
    const QString rule = "FREQ=MONTHLY;BYMONTHDAY=31";
    for (auto [after, next] : {std::pair{QDate(2025, 1, 31), QDate(2025, 2, 28)},
                               std::pair{QDate(2024, 1, 31), QDate(2024, 2, 29)}}) {
        SCOPED_TRACE(after.year());
        EXPECT_EQ(classifyRule(rule, after), RepeatPreset::Monthly);
        // A month without a 31st gives its last day instead of being skipped. The new due day, 28
        // or 29, then no longer equals the rule's 31, so the preset turns into Custom. The parsed
        // rule is dereferenced directly, so the literal must stay parseable.
        const QDate due = kelu::sync::nextOccurrence(*kelu::sync::parseRecurrenceRule(rule), after);
        EXPECT_EQ(due, next);
        EXPECT_EQ(presetLabel(classifyRule(rule, due), due, Language::German), "Benutzerdefiniert");
    }
}

// With an invalid due date the label keeps its fixed words and the blank after them, leaving the
// place of the day empty.
TEST(RepeatPresets, LabelsCarryTheDueDate)
{
    struct Case {
        RepeatPreset preset;
        QDate due;
        Language language;
        const char* expected;
    };
    const Case cases[] = {
        {RepeatPreset::None, kTuesday, Language::German, "Keine"},
        {RepeatPreset::Weekdays, kTuesday, Language::English, "Weekdays (Mon–Fri)"},
        {RepeatPreset::Weekly, kTuesday, Language::German, "Wöchentlich am Dienstag"},
        {RepeatPreset::Weekly, kTuesday, Language::English, "Weekly on Tuesday"},
        {RepeatPreset::Monthly, QDate(2025, 1, 5), Language::German, "Monatlich am 5."},
        {RepeatPreset::Monthly, QDate(2025, 1, 5), Language::English, "Monthly on day 5"},
        {RepeatPreset::Weekly, QDate(), Language::German, "Wöchentlich am "},
        {RepeatPreset::Monthly, QDate(), Language::English, "Monthly on day "},
        {RepeatPreset::Custom, kTuesday, Language::English, "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(presetLabel(c.preset, c.due, c.language), QString::fromUtf8(c.expected));
    }
}

} // namespace
