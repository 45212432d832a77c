#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace kelu::sync
{

// A repeat rule: the subset of iCalendar RRULE that tasks use.
enum class RepeatFrequency { Daily, Weekly, Monthly };

struct RecurrenceRule {
    RepeatFrequency frequency = RepeatFrequency::Daily;
    int interval = 1; // 1 to 99
    // Weekly only: the listed weekdays, index 0 = Monday … 6 = Sunday.
    std::array<bool, 7> weekdays{};
    // Monthly only: 1 to 31, or -1 for the last day of the month.
    int monthDay = 0;

    // `dayOfWeek` as Qt counts it: Monday 1 … Sunday 7.
    bool onWeekday(int dayOfWeek) const
    {
        return dayOfWeek >= 1 && dayOfWeek <= 7 && weekdays[dayOfWeek - 1];
    }
    friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
};

inline constexpr int kMaxRepeatInterval = 99;

// Reads a stored rule. An optional leading "RRULE:" is ignored; then `;`-separated
// KEY=VALUE parts, keys and values in any case. Only FREQ (DAILY, WEEKLY, MONTHLY),
// INTERVAL, BYDAY and BYMONTHDAY are allowed, each frequency with exactly its own
// by-part. Anything else gives no rule.
std::optional<RecurrenceRule> parseRecurrenceRule(QStringView text);

// The canonical text: FREQ, INTERVAL only above 1, then BYDAY (Monday first) or BYMONTHDAY.
QString canonicalRuleText(const RecurrenceRule& rule);
// The canonical text of a stored rule, or an empty text when it is invalid.
QString canonicalRuleText(QStringView text);

// The first date of the series after `after`, or an invalid date when there is none
// (an invalid `after`).
QDate nextOccurrence(const RecurrenceRule& rule, QDate after);

// The same over stored texts, for completing a repeating task: the next `due_date` after
// `dueDate` under `ruleText`, or an empty text when the rule is invalid, the date is
// malformed or the result has no four-digit year.
QString nextOccurrenceDate(QStringView ruleText, QStringView dueDate);

} // namespace kelu::sync
