/*
 * Builds the display map of a project from its summary, with ready texts beside a few raw values.
 * projectCard gets its wording through projectsText, which binds the translation to the built-in
 * tables, so views that need the same texts can share that path. Nothing is kept between calls: a
 * changed language or project needs a new card.
 */
#include "features/projects/ProjectCards.h"

#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

namespace kelu::projects
{

using namespace Qt::StringLiterals;

QString projectsText(i18n::Language language, const QString& key, const QVariantMap& values)
{
    return i18n::translate(i18n::TextTables::builtIn(), language, key, values);
}

QVariantMap projectCard(const ProjectSummary& summary, i18n::Language language, int currentYear)
{
    // The summary must point to a project, as it is read without a null check. The card copies
    // what it takes and does not depend on the record afterwards.
    const sync::Project& project = *summary.project;
    const auto text = [language](const QString& key, const QVariantMap& values = {}) {
        return projectsText(language, key, values);
    };
    const QString percent = i18n::formatPercent(language, summary.figures.progress);
    // Name and tone both come from the effective status in the summary, so they cannot disagree
    // within a card.
    QString status = statusName(language, summary.effective);
    const bool manual = isStatusManual(project);
    if (manual)
        status += u" · "_s + text(u"projects.manual"_s);
    // A project without a target date gets a text of its own, so targetText has wording in both
    // cases.
    const QString target = project.targetDate
                               ? text(u"projects.target"_s,
                                      {{u"date"_s, i18n::formatDayMonth(language, *project.targetDate, currentYear)}})
                               : text(u"projects.noTarget"_s);
    // Progress is given twice: the number as it is in the summary, and the percentage formatted
    // for the language.
    return {{u"id"_s, project.id},
            {u"name"_s, project.name},
            {u"color"_s, project.color},
            {u"statusText"_s, status},
            {u"statusTone"_s, toneKey(statusTone(summary.effective))},
            {u"manual"_s, manual},
            {u"progress"_s, summary.figures.progress},
            {u"progressText"_s, text(u"projects.progressValue"_s, {{u"percent"_s, percent}})},
            {u"openText"_s, text(u"projects.openTasks"_s, {{u"count"_s, summary.figures.open}})},
            {u"targetText"_s, target},
            {u"label"_s, text(u"projects.open"_s, {{u"name"_s, project.name}})}};
}

} // namespace kelu::projects
