#pragma once

#include "features/tasks/DueLabels.h"

#include <QDate>
#include <QLatin1StringView>
#include <QString>

namespace kelu::tasks
{

// The values of the repeat select. `Custom` stands for every stored rule that is not one
// of the four presets for the task's due date, valid or not.
enum class RepeatPreset { None, Daily, Weekdays, Weekly, Monthly, Custom };

// "none", "daily", "weekdays", "weekly", "monthly", "custom".
QLatin1StringView presetName(RepeatPreset preset);

// The rule a preset stores for a task due on `due`: FREQ=DAILY, the five working days,
// the weekday of `due`, or the day of month of `due`. Empty for None and Custom, and for
// the weekly and monthly presets without a valid `due`.
QString presetRuleText(RepeatPreset preset, QDate due);

// The preset a stored rule shows as. No rule (a null or empty text) is None; an invalid
// rule is Custom; a valid one is the first preset whose rule for `due` equals its
// canonical form, else Custom (always Custom without a valid `due`).
RepeatPreset classifyRule(const QString& rule, QDate due);

// "Wöchentlich am Dienstag" / "Weekly on Tuesday", "Monatlich am 31." / "Monthly on day 31".
// The weekday and the day are empty without a valid `due`.
QString presetLabel(RepeatPreset preset, QDate due, Language language);

} // namespace kelu::tasks
