/*
 * Works out a project's figures and status from its tasks and puts projects in order. summaryOf()
 * joins the parts: the figures, the status the dates suggest, and the effective status, where a
 * readable manual override wins. Both summarize() and portfolio() go through it, so a project gets
 * the same result either way. Summaries and task lists point into the caller's lists, which must
 * outlive them and stay unchanged meanwhile.
 */
#include "features/projects/ProjectStatus.h"

#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"
#include "sync/domain/Due.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <limits>

namespace kelu::projects
{

using namespace Qt::StringLiterals;
using sync::Project;
using sync::Task;

QString statusKey(ProjectStatus status)
{
    switch (status) {
    case ProjectStatus::Critical:
        return u"critical"_s;
    case ProjectStatus::AtRisk:
        return u"at_risk"_s;
    case ProjectStatus::OnTrack:
        break;
    }
    // On track is also the answer for a value outside the enum, as the switch has no default.
    return u"on_track"_s;
}

std::optional<ProjectStatus> parseStatus(QStringView key)
{
    // Searches through statusKey() instead of repeating the texts, so reading and writing a status
    // cannot drift apart. An unknown text gives nothing, not a default status.
    for (const ProjectStatus status :
         {ProjectStatus::Critical, ProjectStatus::AtRisk, ProjectStatus::OnTrack}) {
        if (key == statusKey(status))
            return status;
    }
    return std::nullopt;
}

StatusTone statusTone(ProjectStatus status)
{
    switch (status) {
    case ProjectStatus::Critical:
        return StatusTone::Danger;
    case ProjectStatus::AtRisk:
        return StatusTone::Warning;
    case ProjectStatus::OnTrack:
        break;
    }
    return StatusTone::Success;
}

QString toneKey(StatusTone tone)
{
    switch (tone) {
    case StatusTone::Danger:
        return u"danger"_s;
    case StatusTone::Warning:
        return u"warning"_s;
    case StatusTone::Success:
        break;
    }
    return u"success"_s;
}

QString statusName(i18n::Language language, ProjectStatus status)
{
    return i18n::translate(i18n::TextTables::builtIn(), language, u"projects.status."_s + statusKey(status));
}

bool isActive(const Project& project)
{
    return !project.archivedAt && !project.deletedAt;
}

bool isProjectTask(const Task& task, QStringView projectId)
{
    // Subtasks are left out, so a task with many of them still counts once in the figures.
    return !task.deletedAt && !task.parentTaskId && task.projectId && *task.projectId == projectId;
}

QList<const Task*> projectTasks(const QList<Task>& tasks, QStringView projectId)
{
    QList<const Task*> members;
    for (const Task& task : tasks) {
        if (isProjectTask(task, projectId))
            members.append(&task);
    }
    return members;
}

ProjectFigures projectFigures(const QList<const Task*>& tasks, const tasks::TaskContext& context)
{
    ProjectFigures figures;
    for (const Task* task : tasks) {
        ++figures.total;
        // Done means not open, so open and done always add up to the total.
        if (!tasks::isOpen(*task))
            ++figures.done;
        if (task->status == u"doing")
            ++figures.doing;
        if (tasks::isOverdue(*task, context))
            ++figures.overdue;
    }
    figures.open = figures.total - figures.done;
    // A project without tasks has progress 0 and avoids the division; 3 of 4 done gives 0.75.
    figures.progress = figures.total > 0 ? double(figures.done) / figures.total : 0.0;
    return figures;
}

namespace
{

// Whole days from the task's due date to today; 0 without a readable date.
qint64 overdueDays(const Task& task, const tasks::TaskContext& context)
{
    if (!task.dueDate)
        return 0;
    const QDate due = sync::parseDueDate(*task.dueDate);
    // A due date still ahead gives a negative count, which is raised to 0.
    return due.isValid() ? std::max<qint64>(0, due.daysTo(context.today)) : 0;
}

} // namespace

// The checks run from worst to mildest and the first match wins, so their order matters. Only open
// tasks can be late here; a finished one no longer weighs on the status.
ProjectStatus automaticStatus(const Project& project, const QList<const Task*>& tasks,
                              const tasks::TaskContext& context)
{
    qint64 worstOverdue = 0;
    bool anyOpen = false;
    for (const Task* task : tasks) {
        if (tasks::isOpen(*task)) {
            anyOpen = true;
            worstOverdue = std::max(worstOverdue, overdueDays(*task, context));
        }
    }
    const QDate target = project.targetDate ? sync::parseDueDate(*project.targetDate) : QDate();

    // Strictly more than the limit: a task late by exactly kCriticalOverdueDays falls through to
    // at risk below.
    if (worstOverdue > kCriticalOverdueDays)
        return ProjectStatus::Critical;
    // A target of today has not passed yet, and a passed one does no harm once no task is open.
    if (target.isValid() && target < context.today && anyOpen)
        return ProjectStatus::Critical;
    if (worstOverdue >= 1)
        return ProjectStatus::AtRisk;
    // A passed target without open tasks gets this far. Its day count would be negative and so
    // within the window, hence the test against today.
    if (target.isValid() && target >= context.today && context.today.daysTo(target) <= kTargetWindowDays &&
        projectFigures(tasks, context).progress < kProgressFloor)
        return ProjectStatus::AtRisk;
    return ProjectStatus::OnTrack;
}

ProjectStatus effectiveStatus(const Project& project, ProjectStatus automatic)
{
    if (project.statusOverride) {
        // An override that cannot be read is ignored and the automatic status stands.
        // isStatusManual() uses the same parse, so it agrees with this choice.
        if (const auto manual = parseStatus(*project.statusOverride))
            return *manual;
    }
    return automatic;
}

bool isStatusManual(const Project& project)
{
    return project.statusOverride && parseStatus(*project.statusOverride).has_value();
}

namespace
{

ProjectSummary summaryOf(const Project& project, const QList<const Task*>& tasks,
                         const tasks::TaskContext& context)
{
    ProjectSummary summary;
    summary.project = &project;
    summary.figures = projectFigures(tasks, context);
    summary.automatic = automaticStatus(project, tasks, context);
    summary.effective = effectiveStatus(project, summary.automatic);
    return summary;
}

} // namespace

ProjectSummary summarize(const Project& project, const QList<Task>& tasks, const tasks::TaskContext& context)
{
    return summaryOf(project, projectTasks(tasks, project.id), context);
}

QList<ProjectSummary> portfolio(const QList<Project>& projects, const QList<Task>& tasks,
                                const tasks::TaskContext& context, i18n::Language language)
{
    // One pass over the tasks instead of one per project.
    QHash<QString, QList<const Task*>> byProject;
    for (const Task& task : tasks) {
        // The task is tested against its own project, so what this really filters out is deleted
        // tasks and subtasks.
        if (task.projectId && isProjectTask(task, *task.projectId))
            byProject[*task.projectId].append(&task);
    }
    QList<ProjectSummary> summaries;
    summaries.reserve(projects.size());
    // A project without tasks gets an empty list and still a summary. Archived and deleted
    // projects are included too, so callers that want active ones must filter.
    for (const Project& project : projects)
        summaries.append(summaryOf(project, byProject.value(project.id), context));

    const QCollator collator(i18n::localeOf(language));
    std::sort(summaries.begin(), summaries.end(),
              [&collator](const ProjectSummary& a, const ProjectSummary& b) {
                  // Compares the enum values themselves, so the order of the statuses in their
                  // declaration decides the order of the projects.
                  if (a.effective != b.effective)
                      return a.effective < b.effective;
                  const Project& pa = *a.project;
                  const Project& pb = *b.project;
                  // Exactly one has a target date, and it goes before the one without.
                  if (pa.targetDate.has_value() != pb.targetDate.has_value())
                      return pa.targetDate.has_value();
                  if (pa.targetDate && *pa.targetDate != *pb.targetDate)
                      return *pa.targetDate < *pb.targetDate;
                  // The collator follows the language's own alphabet. Names it treats as equal
                  // fall through to the id, which keeps the order the same from run to run.
                  if (const int byName = collator.compare(pa.name, pb.name))
                      return byName < 0;
                  return pa.id < pb.id;
              });
    return summaries;
}

QList<const Project*> archivedProjects(const QList<Project>& projects)
{
    QList<const Project*> archived;
    for (const Project& project : projects) {
        if (project.archivedAt && !project.deletedAt)
            archived.append(&project);
    }
    const auto archivedMs = [](const Project* p) {
        // Reading archivedAt is allowed because the loop above took only projects that have it. An
        // unreadable time becomes the smallest value and so goes last.
        return sync::parseInstantMs(*p->archivedAt).value_or(std::numeric_limits<qint64>::min());
    };
    std::sort(archived.begin(), archived.end(), [&archivedMs](const Project* a, const Project* b) {
        const qint64 msA = archivedMs(a);
        const qint64 msB = archivedMs(b);
        if (msA != msB)
            return msA > msB;
        return a->id < b->id;
    });
    return archived;
}

} // namespace kelu::projects
