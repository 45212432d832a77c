/*
 * Prepares the milestones and tasks of one project for display and builds the payloads for new
 * ones. Milestones are filtered by isProjectMilestone, for the sorted list as well as for the next
 * sort key, and tasks come from projectTasks for both the groups and the next key. Each payload
 * asks for its key from the records passed in, so these should be current when an entry is
 * created.
 */
#include "features/projects/ProjectDetail.h"

#include "features/projects/ProjectStatus.h"
#include "features/tasks/SmartLists.h"
#include "sync/domain/SortKey.h"

#include <algorithm>

namespace kelu::projects
{

using namespace Qt::StringLiterals;
using sync::Milestone;
using sync::Task;

int compareMilestones(const Milestone& a, const Milestone& b)
{
    // Dated milestones come before undated ones. Past this point both have a date or neither has,
    // so testing a alone is enough below.
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate ? -1 : 1;
    if (a.dueDate && *a.dueDate != *b.dueDate)
        return *a.dueDate < *b.dueDate ? -1 : 1;
    // Decides between equal dates and between two undated milestones; the id separates equal sort
    // keys.
    return sync::compareSortKeys(a.sortKey, a.id, b.sortKey, b.id);
}

namespace
{

bool isProjectMilestone(const Milestone& milestone, QStringView projectId)
{
    return !milestone.deletedAt && milestone.projectId == projectId;
}

} // namespace

// Returns copies, so the sort leaves the input alone and the result may outlive it.
QList<Milestone> projectMilestones(const QList<Milestone>& milestones, QStringView projectId)
{
    QList<Milestone> members;
    for (const Milestone& milestone : milestones) {
        if (isProjectMilestone(milestone, projectId))
            members.append(milestone);
    }
    std::sort(members.begin(), members.end(),
              [](const Milestone& a, const Milestone& b) { return compareMilestones(a, b) < 0; });
    return members;
}

QString nextMilestoneKey(const QList<Milestone>& milestones, QStringView projectId)
{
    QList<const Milestone*> members;
    for (const Milestone& milestone : milestones) {
        if (isProjectMilestone(milestone, projectId))
            members.append(&milestone);
    }
    // The members go in as they stand in the input, not in the due date order of
    // projectMilestones. Deleted milestones have no say in the new key.
    return sync::nextAppendKey(members, [](const Milestone* m) { return m->sortKey; });
}

QString nextProjectTaskKey(const QList<Task>& tasks, QStringView projectId)
{
    return sync::nextAppendKey(projectTasks(tasks, projectId),
                               [](const Task* task) { return task->sortKey; });
}

QJsonObject milestoneCreatePayload(const QList<Milestone>& milestones, const QString& projectId,
                                   const QString& title)
{
    return QJsonObject{
        {u"project_id"_s, projectId},
        {u"title"_s, title},
        {u"sort_key"_s, nextMilestoneKey(milestones, projectId)},
    };
}

QJsonObject projectTaskCreatePayload(const QList<Task>& tasks, const QString& projectId, const QString& title)
{
    return QJsonObject{
        {u"title"_s, title},
        {u"project_id"_s, projectId},
        {u"due_date"_s, QJsonValue()},
        {u"sort_key"_s, nextProjectTaskKey(tasks, projectId)},
    };
}

QList<ProjectTaskGroup> projectTaskGroups(const QList<Task>& tasks, QStringView projectId)
{
    ProjectTaskGroup doing{u"doing"_s, {}};
    ProjectTaskGroup todo{u"todo"_s, {}};
    ProjectTaskGroup done{u"done"_s, {}};
    for (const Task* task : projectTasks(tasks, projectId)) {
        if (!tasks::isOpen(*task))
            done.tasks.append(task);
        else if (task->status == u"doing")
            doing.tasks.append(task);
        else
            todo.tasks.append(task);
    }
    const auto byTaskOrder = [](const Task* a, const Task* b) { return tasks::compareTasks(*a, *b) < 0; };
    std::sort(doing.tasks.begin(), doing.tasks.end(), byTaskOrder);
    std::sort(todo.tasks.begin(), todo.tasks.end(), byTaskOrder);
    // Done tasks have an order of their own, apart from the one the two open groups share.
    std::sort(done.tasks.begin(), done.tasks.end(),
              [](const Task* a, const Task* b) { return tasks::compareDoneTasks(*a, *b) < 0; });

    QList<ProjectTaskGroup> groups;
    for (ProjectTaskGroup* group : {&doing, &todo, &done}) {
        if (!group->tasks.isEmpty())
            groups.append(std::move(*group));
    }
    return groups;
}

} // namespace kelu::projects
