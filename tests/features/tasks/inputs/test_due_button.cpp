/*
 * Tables of due values check the two halves of the due button: the label shown for a value in a
 * language, and the commit planned when that value is edited. The commit test builds a task from
 * the stored value, hands it with the edited value to planDueCommit and compares the resulting
 * patch and refusal text. Both tests put the row into a SCOPED_TRACE, so a failure tells which row
 * broke.
 */
#include "features/tasks/DueButton.h"
#include "support/QtPrinters.h"

#include <QJsonValue>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using i18n::Language;

TEST(DueButton, Labels)
{
    struct Case {
        Language language;
        sync::DueValue due;
        const char* expected;
    };
    // A usable date gives the "change" wording, with time and duration appended where set; 09:30
    // reads as 9:30 AM in English. Without a usable date the label asks for one.
    const Case cases[] = {
        {Language::German,
         {"2025-01-13", "09:30", 30},
         "Fälligkeit von „Milch“ ändern: Mo., 13. Jan. · 09:30 · 30 Min."},
        {Language::English,
         {"2025-01-13", "09:30", std::nullopt},
         "Change due date of “Milch”: Mon, Jan 13 · 9:30 AM"},
        {Language::German, {}, "Datum für „Milch“ wählen"},
        {Language::English, {}, "Pick a date for “Milch”"},
        // What normalisation drops does not count as a due.
        {Language::German, {"13.01.2025", "09:30", 30}, "Datum für „Milch“ wählen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(dueButtonLabel("Milch", c.due, c.language), QString::fromUtf8(c.expected));
    }
}

TEST(DueButton, CommitPatchesWhatChangedAndKeepsARepeatingTaskDated)
{
    // A removed field must appear in the patch as an explicit null: QJsonObject treats a key
    // holding null and a missing key as different.
    const QJsonValue null(QJsonValue::Null);
    struct Case {
        const char* name;
        std::optional<QString> rule;
        sync::DueValue stored;
        sync::DueValue edited;
        // Holds just the keys that change: moving the 13th to the 14th with 09:30 and 30 kept
        // gives due_date alone.
        QJsonObject patch;
        bool refused;
    };
    const Case cases[] = {
        {"unchanged", {}, {"2025-01-13", "09:30", 30}, {"2025-01-13", "09:30", 30}, {}, false},
        // A duration without a time is dropped before comparing.
        {"normalised alike", {}, {"2025-01-13", {}, std::nullopt}, {"2025-01-13", {}, 45}, {}, false},
        {"new date keeps the time",
         {},
         {"2025-01-13", "09:30", 30},
         {"2025-01-14", "09:30", 30},
         {{"due_date", "2025-01-14"}},
         false},
        {"time added",
         {},
         {"2025-01-13", {}, std::nullopt},
         {"2025-01-13", "15:00", std::nullopt},
         {{"due_time", "15:00"}},
         false},
        {"date removed",
         {},
         {"2025-01-13", "09:30", 30},
         {},
         {{"due_date", null}, {"due_time", null}, {"duration_min", null}},
         false},
        {"repeating without a date", "FREQ=DAILY", {"2025-01-13", "09:30", std::nullopt}, {}, {}, true},
        {"repeating, new date",
         "FREQ=DAILY",
         {"2025-01-13", {}, std::nullopt},
         {"2025-01-15", {}, std::nullopt},
         {{"due_date", "2025-01-15"}},
         false},
        // Already without a date: nothing to change, nothing to refuse.
        {"repeating, never dated", "FREQ=DAILY", {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync::Task task;
        task.id = "t1";
        task.recurrenceRule = c.rule;
        // An empty part is not assigned, so a row with {} leaves the task's date and time at their
        // defaults.
        if (c.stored.hasDate())
            task.dueDate = c.stored.date;
        if (!c.stored.time.isEmpty())
            task.dueTime = c.stored.time;
        task.durationMin = c.stored.durationMin;

        const DueCommit commit = planDueCommit(task, c.edited);
        EXPECT_EQ(commit.patch, c.patch);
        // The refused row also expects an empty patch, so a refusal changes nothing.
        EXPECT_EQ(commit.refusal,
                  c.refused ? QString::fromUtf8("Wiederkehrende Tasks brauchen ein Datum") : QString());
        // Depends on the rule alone, not on whether a date is stored.
        EXPECT_EQ(dueButtonAllowsNone(task), !c.rule);
    }
}

} // namespace
} // namespace kelu::tasks
