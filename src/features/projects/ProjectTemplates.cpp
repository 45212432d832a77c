/*
 * Turns a small table of text keys into translated project templates, builds the payload that
 * creates a project from one, and offers month ends as target dates. The table holds no wording:
 * templateIn() looks the titles up for the language asked for, so a template carries finished text
 * and projectCreatePayload() writes those titles as they are. Nothing is cached between calls.
 */
#include "features/projects/ProjectTemplates.h"

#include "features/tasks/TaskContext.h"
#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

#include <QJsonArray>

namespace kelu::projects
{

using namespace Qt::StringLiterals;

namespace
{

// A template as the text tables hold it: the leaf keys of its task and milestone titles
// under `projects.template.<key>.task` and `.milestone`, in order.
struct TemplateKeys {
    const char* key;
    std::initializer_list<const char*> tasks;
    std::initializer_list<const char*> milestones;
};

// The order here is the order projectTemplates() returns. The keys also go out as `template_key`
// in the payload, so renaming one changes what is sent as well as which texts are looked up.
const TemplateKeys kTemplates[] = {
    {"empty", {}, {}},
    {"client", {"kickoff", "requirements", "proposal", "access"}, {"proposalAccepted", "signOff"}},
    {"launch", {"positioning", "landingPage", "launchMail", "beta"}, {"betaStart", "launch"}},
};

QString text(i18n::Language language, const QString& key, const QVariantMap& values = {})
{
    return i18n::translate(i18n::TextTables::builtIn(), language, key, values);
}

// For "client" and "kickoff" the key looked up is projects.template.client.task.kickoff.
ProjectTemplate templateIn(const TemplateKeys& keys, i18n::Language language)
{
    const QString prefix = u"projects.template."_s + QLatin1String(keys.key) + u'.';
    ProjectTemplate result;
    result.key = QLatin1String(keys.key);
    result.name = text(language, prefix + u"name"_s);
    for (const char* task : keys.tasks)
        result.tasks.append(text(language, prefix + u"task."_s + QLatin1String(task)));
    for (const char* milestone : keys.milestones)
        result.milestones.append(text(language, prefix + u"milestone."_s + QLatin1String(milestone)));
    return result;
}

} // namespace

QString defaultProjectColor()
{
    return QLatin1String(kPalette.front());
}

QList<ProjectTemplate> projectTemplates(i18n::Language language)
{
    QList<ProjectTemplate> templates;
    for (const TemplateKeys& keys : kTemplates)
        templates.append(templateIn(keys, language));
    return templates;
}

std::optional<ProjectTemplate> projectTemplate(QStringView key, i18n::Language language)
{
    for (const TemplateKeys& keys : kTemplates) {
        if (key == QLatin1String(keys.key))
            return templateIn(keys, language);
    }
    return std::nullopt;
}

QString templateSummary(const ProjectTemplate& projectTemplate, i18n::Language language)
{
    if (projectTemplate.tasks.isEmpty())
        return startTaskCountText(language, 0);
    return projectTemplate.tasks.join(u", "_s);
}

QString startTaskCountText(i18n::Language language, int count)
{
    return text(language, u"projects.create.startTasks"_s, {{u"count"_s, count}});
}

QJsonObject projectCreatePayload(const QString& name, const QString& color,
                                 const std::optional<QString>& targetDate,
                                 const ProjectTemplate& projectTemplate)
{
    QJsonArray tasks;
    for (const QString& title : projectTemplate.tasks)
        tasks.append(QJsonObject{{u"title"_s, title}});
    QJsonArray milestones;
    for (qsizetype i = 0; i < projectTemplate.milestones.size(); ++i) {
        // Only the last milestone can take the target date; the others get an explicit null. With
        // "client" and the target 2027-03-31, signOff is due that day and proposalAccepted has no
        // date.
        const bool last = i == projectTemplate.milestones.size() - 1;
        milestones.append(QJsonObject{
            {u"title"_s, projectTemplate.milestones.at(i)},
            {u"due_date"_s, last && targetDate ? QJsonValue(*targetDate) : QJsonValue()},
        });
    }
    return QJsonObject{
        {u"name"_s, name},
        {u"color"_s, color.isEmpty() ? defaultProjectColor() : color},
        {u"target_date"_s, targetDate ? QJsonValue(*targetDate) : QJsonValue()},
        {u"template_key"_s, projectTemplate.key},
        {u"tasks"_s, tasks},
        {u"milestones"_s, milestones},
    };
}

QList<TargetDateChoice> targetDateChoices(QDate today, i18n::Language language)
{
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate thisMonthEnd = thisMonth.addDays(thisMonth.daysInMonth() - 1);
    // On 24 January the month end is 7 days off, which is not less than kMonthEndMinDays, so the
    // choices are January, February and March. On 25 January it is 6 days off and they start with
    // February.
    const int firstOffset = today.daysTo(thisMonthEnd) < kMonthEndMinDays ? 1 : 0;

    QList<TargetDateChoice> choices;
    for (int i = 0; i < kTargetDateChoiceCount; ++i) {
        // Counting from the first of the month keeps addMonths() from shortening a day such as the
        // 31st, and a step past December lands in the next year.
        const QDate month = thisMonth.addMonths(firstOffset + i);
        const QString date = tasks::dateText(month.addDays(month.daysInMonth() - 1));
        choices.append({date, text(language, u"projects.create.endOf"_s,
                                   {{u"month"_s, i18n::formatShortMonth(language, date)}})});
    }
    return choices;
}

} // namespace kelu::projects
