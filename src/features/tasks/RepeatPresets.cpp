#include "features/tasks/RepeatPresets.h"

#include "features/tasks/DateTextTable.h"
#include "i18n/Formatting.h"
#include "sync/Recurrence.h"

namespace kelu::tasks
{

namespace
{

constexpr detail::TextRow kRepeatTexts[] = {
    {"tasks.repeat.none", u"Keine", u"Never"},
    {"tasks.repeat.daily", u"Täglich", u"Daily"},
    {"tasks.repeat.weekdays", u"Werktags (Mo–Fr)", u"Weekdays (Mon–Fri)"},
    {"tasks.repeat.weekly", u"Wöchentlich am {{weekday}}", u"Weekly on {{weekday}}"},
    {"tasks.repeat.monthly", u"Monatlich am {{day}}.", u"Monthly on day {{day}}"},
    {"tasks.repeat.custom", u"Benutzerdefiniert", u"Custom"},
};

constexpr const char16_t* kDayCodes[] = {u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};

} // namespace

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
    for (RepeatPreset preset :
         {RepeatPreset::Daily, RepeatPreset::Weekdays, RepeatPreset::Weekly, RepeatPreset::Monthly})
        if (presetRuleText(preset, due) == canonical)
            return preset;
    return RepeatPreset::Custom;
}

QString presetLabel(RepeatPreset preset, QDate due, Language language)
{
    const std::string key =
        "tasks.repeat." + std::string(presetName(preset).data(), presetName(preset).size());
    QString label = detail::textOf(kRepeatTexts, key, language);
    if (preset == RepeatPreset::Weekly)
        label.replace(QLatin1String("{{weekday}}"),
                      due.isValid() ? i18n::formatWeekday(language, due.dayOfWeek()) : QString());
    else if (preset == RepeatPreset::Monthly)
        label.replace(QLatin1String("{{day}}"), due.isValid() ? QString::number(due.day()) : QString());
    return label;
}

} // namespace kelu::tasks
