/*
 * Translates between the presets of the repeat select and the rule texts stored with a task.
 * presetRuleText builds a rule from a preset and the due date. classifyRule goes the other way by
 * building each preset's rule and comparing it with the stored one's canonical form. The texts
 * built here must therefore match the canonical spelling character for character, or a stored
 * preset would show as Custom.
 */
#include "features/tasks/RepeatPresets.h"

#include "i18n/Formatting.h"
#include "i18n/Translate.h"
#include "sync/domain/Recurrence.h"

namespace kelu::tasks
{

namespace
{

// Indexed by dayOfWeek() - 1, so Monday has to stay first.
constexpr const char16_t* kDayCodes[] = {u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};

} // namespace

// The names also end the text keys that presetLabel looks up, so renaming one needs the text
// tables to follow.
QLatin1StringView presetName(RepeatPreset preset)
{
    switch (preset) {
    case RepeatPreset::None:
        return QLatin1StringView("none");
    case RepeatPreset::Daily:
        return QLatin1StringView("daily");
    case RepeatPreset::Weekdays:
        return QLatin1StringView("weekdays");
    case RepeatPreset::Weekly:
        return QLatin1StringView("weekly");
    case RepeatPreset::Monthly:
        return QLatin1StringView("monthly");
    case RepeatPreset::Custom:
        return QLatin1StringView("custom");
    }
    return {};
}

QString presetRuleText(RepeatPreset preset, QDate due)
{
    switch (preset) {
    case RepeatPreset::Daily:
        return QStringLiteral("FREQ=DAILY");
    case RepeatPreset::Weekdays:
        return QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
    case RepeatPreset::Weekly:
        if (!due.isValid())
            return {};
        // The validity check above also guards the index: an invalid date has weekday 0, which
        // would read before the array. A due date on a Tuesday gives BYDAY=TU.
        return QStringLiteral("FREQ=WEEKLY;BYDAY=") + QString::fromUtf16(kDayCodes[due.dayOfWeek() - 1]);
    case RepeatPreset::Monthly:
        if (!due.isValid())
            return {};
        return QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(due.day());
    case RepeatPreset::None:
    case RepeatPreset::Custom:
        break;
    }
    return {};
}

RepeatPreset classifyRule(const QString& rule, QDate due)
{
    if (rule.isEmpty())
        return RepeatPreset::None;
    const QString canonical = sync::canonicalRuleText(QStringView(rule));
    if (canonical.isEmpty() || !due.isValid())
        return RepeatPreset::Custom;
    // The due date takes part in the answer: FREQ=WEEKLY;BYDAY=TU is Weekly for a task due on a
    // Tuesday but Custom for one due on a Wednesday.
    for (RepeatPreset preset :
         {RepeatPreset::Daily, RepeatPreset::Weekdays, RepeatPreset::Weekly, RepeatPreset::Monthly})
        if (presetRuleText(preset, due) == canonical)
            return preset;
    return RepeatPreset::Custom;
}

QString presetLabel(RepeatPreset preset, QDate due, Language language)
{
    QVariantMap values;
    if (preset == RepeatPreset::Weekly)
        values.insert(QStringLiteral("weekday"),
                      due.isValid() ? i18n::formatWeekday(language, due.dayOfWeek()) : QString());
    else if (preset == RepeatPreset::Monthly)
        values.insert(QStringLiteral("day"), due.isValid() ? QString::number(due.day()) : QString());
    return i18n::translate(i18n::TextTables::builtIn(), language,
                           QStringLiteral("tasks.repeat.") + QString(presetName(preset)), values);
}

} // namespace kelu::tasks
