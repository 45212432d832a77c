/*
 * Turns what a user entered for a new task into the JSON payload of its create action. Title, due,
 * project, priority and list come from the input; the position comes from the tasks already there.
 */
#include "features/tasks/TaskCreation.h"

#include "features/tasks/SmartLists.h"

namespace kelu::tasks
{

bool isTaskTitle(const QString& title)
{
    // Counts UTF-16 units after trimming, so a character outside the basic plane, such as most
    // emoji, counts as 2.
    const qsizetype length = title.trimmed().size();
    return length >= sync::limits::kTaskTitleMin && length <= sync::limits::kTaskTitleMax;
}

QJsonObject taskCreatePayload(const NewTask& task, const QList<sync::Task>& tasks)
{
    QJsonObject payload{
        {QLatin1String(sync::field::kTitle), task.title.trimmed()},
        {QLatin1String(sync::field::kSortKey), nextTaskAppendKey(tasks)},
    };
    const sync::DueValue due = sync::normalizeDue(task.due);
    if (due.hasDate())
        payload.insert(QLatin1String(sync::field::kDueDate), due.date);
    if (!due.time.isEmpty())
        payload.insert(QLatin1String(sync::field::kDueTime), due.time);
    // Tests whether a duration is set, not its value.
    if (due.durationMin)
        payload.insert(QLatin1String(sync::field::kDurationMin), *due.durationMin);
    if (!task.projectId.isEmpty())
        payload.insert(QLatin1String(sync::field::kProjectId), task.projectId);
    if (task.priority != sync::defaults::kTaskPriority)
        payload.insert(QLatin1String(sync::field::kPriority), task.priority);
    if (!task.listId.isEmpty())
        payload.insert(QLatin1String(sync::field::kListId), task.listId);
    return payload;
}

} // namespace kelu::tasks
