/*
 * Keeps the draft of a new task (due, project, priority) and turns it into pill texts and popover
 * entries. The setters share one pattern: compare with the stored value, return if nothing
 * differs, otherwise store and emit changed(), so a listener that writes the same value back ends
 * the exchange there. Dues picked by the user are normalised and then pass through setDueValue().
 * Texts are looked up when read, so a change of language has nothing to rebuild here.
 */
#include "features/tasks/TasksViewComposer.h"

#include "features/tasks/DueLabels.h"
#include "features/tasks/InputTexts.h"
#include "i18n/Translate.h"

#include <QVariantMap>

namespace kelu::tasks
{

TasksViewComposer::TasksViewComposer(QObject* parent) : QObject(parent) {}

QString TasksViewComposer::dateLabel() const
{
    if (!m_due.hasDate())
        return i18n::translate(i18n::TextTables::builtIn(), m_language, QStringLiteral("date.pickDate"));
    return dueLabel(m_due, m_language);
}

QString TasksViewComposer::projectName() const
{
    // A project id without a match in m_projects reads as no project here, while projectId() still
    // returns the stored id.
    if (const sync::Project* chosen = project())
        return chosen->name;
    return i18n::translate(i18n::TextTables::builtIn(), m_language,
                           QStringLiteral("tasks.composer.noProject"));
}

QString TasksViewComposer::projectColor() const
{
    const sync::Project* chosen = project();
    return chosen ? chosen->color : QString();
}

namespace
{

QString priorityText(int priority, i18n::Language language)
{
    return i18n::translate(i18n::TextTables::builtIn(), language,
                           QStringLiteral("tasks.priority.%1").arg(priority));
}

} // namespace

QString TasksViewComposer::priorityLabel() const
{
    return priorityText(m_priority, m_language);
}

QVariantList TasksViewComposer::priorityChoices() const
{
    QVariantList choices;
    for (int priority = sync::limits::kPriorityMin; priority <= sync::limits::kPriorityMax; ++priority)
        choices.append(QVariantMap{{QStringLiteral("value"), priority},
                                   {QStringLiteral("label"), priorityText(priority, m_language)}});
    return choices;
}

QVariantList TasksViewComposer::projectChoices() const
{
    QVariantList choices;
    for (const sync::Project& p : m_projects)
        choices.append(QVariantMap{{QStringLiteral("id"), p.id},
                                   {QStringLiteral("name"), p.name},
                                   {QStringLiteral("color"), p.color}});
    return choices;
}

void TasksViewComposer::setDue(const QString& date, const QString& time, int durationMin)
{
    // Normalised before setDueValue() compares, so input that normalises to the stored due emits
    // nothing.
    setDueValue(sync::normalizeDue(
        sync::DueValue{date, time, durationMin > 0 ? std::optional<int>(durationMin) : std::nullopt}));
}

void TasksViewComposer::setTokenDate(const QString& date)
{
    setDueValue(sync::normalizeDue(sync::DueValue{date, {}, std::nullopt}));
}

void TasksViewComposer::setProject(const QString& projectId)
{
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    emit changed();
}

void TasksViewComposer::setPriority(int priority)
{
    if (priority < sync::limits::kPriorityMin || priority > sync::limits::kPriorityMax ||
        priority == m_priority)
        return;
    m_priority = priority;
    emit changed();
}

void TasksViewComposer::reset()
{
    const sync::DueValue due{m_defaultDate, {}, std::nullopt};
    if (m_due == due && m_projectId.isEmpty() && m_priority == 0)
        return;
    m_due = due;
    m_projectId.clear();
    m_priority = 0;
    emit changed();
}

void TasksViewComposer::setDefaultDate(const QString& date, bool resetDue)
{
    // Judged against the old default, so this must come before m_defaultDate is overwritten. With
    // a default of 2025-03-04, a due of just that date moves on to 2025-03-05, while the same date
    // with a time of 09:00 counts as edited and stays.
    const bool untouched = m_due == sync::DueValue{m_defaultDate, {}, std::nullopt};
    sync::DueValue due = resetDue || untouched ? sync::DueValue{date, {}, std::nullopt} : m_due;
    // Both are compared: with resetDue an edited due can change although the default date stays
    // the same.
    if (date == m_defaultDate && due == m_due)
        return;
    m_defaultDate = date;
    m_due = std::move(due);
    emit changed();
}

void TasksViewComposer::setLanguage(i18n::Language language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

void TasksViewComposer::setProjects(QList<sync::Project> activeProjects)
{
    // The size check has to come first, since std::equal with three iterators would read past the
    // end of a shorter m_projects. Records that differ in other fields alone are not stored.
    if (activeProjects.size() == m_projects.size() &&
        std::equal(activeProjects.begin(), activeProjects.end(), m_projects.begin(),
                   [](const sync::Project& a, const sync::Project& b) {
                       return a.id == b.id && a.name == b.name && a.color == b.color;
                   }))
        return;
    m_projects = std::move(activeProjects);
    emit changed();
}

const sync::Project* TasksViewComposer::project() const
{
    if (m_projectId.isEmpty())
        return nullptr;
    // The pointer leads into m_projects and lasts until setProjects() replaces the list.
    for (const sync::Project& p : m_projects)
        if (p.id == m_projectId)
            return &p;
    return nullptr;
}

void TasksViewComposer::setDueValue(sync::DueValue due)
{
    if (due == m_due)
        return;
    m_due = std::move(due);
    emit changed();
}

} // namespace kelu::tasks
