/*
 * Turns edits of a task into actions to dispatch, names the kinds of history entries and sorts
 * tasks into the four quadrants. Nothing is dispatched or stored here: callers pass in records and
 * get back a value, an action or a patch. The edit functions compare the wanted value with the
 * stored one and answer nothing when they agree. The matrix half rests on isUrgent and
 * isImportant, which quadrantOf combines and matrixMove uses to find the fields that must change.
 */
#include "features/tasks/TaskDetailRules.h"

#include "features/tasks/SmartLists.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <algorithm>

namespace kelu::tasks
{

using namespace Qt::StringLiterals;

namespace
{

QJsonObject update(const QString& id, const QJsonObject& patch)
{
    return {{u"id"_s, id}, {u"patch"_s, patch}};
}

} // namespace

std::optional<QString> titleToCommit(const QString& typed, const QString& stored)
{
    QString title = typed;
    // The pair goes first so that "a\r\nb" becomes "a b"; replacing the single characters first
    // would leave two spaces.
    title.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
    // Trimming before the cut keeps leading blanks from using up the length limit.
    title = title.trimmed().left(kTitleMaxLength);
    if (title.isEmpty() || title == stored)
        return std::nullopt;
    return title;
}

std::optional<QJsonValue> notesToCommit(const QString& typed, const std::optional<QString>& stored)
{
    // The trim only decides whether the text is blank; other notes keep their outer spaces and
    // line breaks.
    const QJsonValue value = typed.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(typed.left(kNotesMaxLength));
    // A stored empty string differs from null, so a blank field over it still yields null to
    // commit.
    const QJsonValue before = stored ? QJsonValue(*stored) : QJsonValue(QJsonValue::Null);
    if (value == before)
        return std::nullopt;
    return value;
}

std::optional<DetailAction> statusChange(const sync::Task& task, const QString& status)
{
    if (status == task.status)
        return std::nullopt;
    if (status == u"done")
        return DetailAction{u"task.complete"_s, {{u"id"_s, task.id}}};
    if (task.status == u"done" && status == u"todo")
        return DetailAction{u"task.reopen"_s, {{u"id"_s, task.id}}};
    QJsonObject patch{{u"status"_s, status}};
    // Both fields travel in one patch, so the task is not left with a completion time under an
    // open status.
    if (task.status == u"done")
        patch.insert(u"completed_at"_s, QJsonValue::Null);
    return DetailAction{u"task.update"_s, update(task.id, patch)};
}

QList<DetailAction> projectChange(const sync::Task& task, const QList<sync::Task>& subtasks,
                                  const std::optional<QString>& projectId)
{
    // Only the task itself is compared: once it differs, a subtask already in the target project
    // gets an update too.
    if (projectId == task.projectId)
        return {};
    const QJsonValue project = projectId ? QJsonValue(*projectId) : QJsonValue(QJsonValue::Null);
    const auto moved = [&project](const sync::Task& t) {
        QJsonObject patch{{u"project_id"_s, project}};
        if (t.assigneeId)
            patch.insert(u"assignee_id"_s, QJsonValue::Null);
        return DetailAction{u"task.update"_s, update(t.id, patch)};
    };
    QList<DetailAction> actions{moved(task)};
    for (const sync::Task& subtask : subtasks)
        if (!subtask.deletedAt)
            actions.append(moved(subtask));
    return actions;
}

std::optional<DetailAction> assigneeChange(const sync::Task& task, const QString& personId)
{
    // With creator A, choosing A gives no assignee, which matches a task that has none and so
    // dispatches nothing. Without a known creator the chosen id is used as it is.
    const std::optional<QString> assignee =
        task.createdBy && personId == *task.createdBy ? std::nullopt : std::optional<QString>(personId);
    if (assignee == task.assigneeId)
        return std::nullopt;
    // A default QJsonValue is null, so the payload names the field even when the assignee is
    // cleared.
    return DetailAction{u"task.assign"_s,
                        {{u"id"_s, task.id}, {u"assignee_id"_s, assignee ? QJsonValue(*assignee) : QJsonValue()}}};
}

QString historyKind(const sync::ActionLogEntry& entry, const QString& taskId)
{
    const QString& action = entry.action;
    if (action == u"task.create")
        return u"created"_s;
    // One entry can serve two histories: the parent's shows a new subtask, the subtask's own shows
    // its creation.
    if (action == u"subtask.create")
        return entry.payload.value(u"parent_task_id").toString() == taskId ? u"subtask"_s : u"created"_s;
    static const QHash<QString, QString> plain{{u"task.complete"_s, u"completed"_s},
                                               {u"task.reopen"_s, u"reopened"_s},
                                               {u"task.delete"_s, u"deleted"_s},
                                               {u"task.restore"_s, u"restored"_s},
                                               {u"task.move"_s, u"moved"_s}};
    if (const auto it = plain.constFind(action); it != plain.constEnd())
        return *it;
    if (action != u"task.update")
        return u"other"_s;
    // Fields that share a kind may change together without the entry becoming "other", such as
    // status with the completed_at that statusChange adds.
    static const QHash<QString, QString> byField{
        {u"title"_s, u"title"_s},           {u"notes"_s, u"notes"_s},           {u"status"_s, u"status"_s},
        {u"completed_at"_s, u"status"_s},   {u"priority"_s, u"priority"_s},     {u"due_date"_s, u"due"_s},
        {u"due_time"_s, u"due"_s},          {u"duration_min"_s, u"due"_s},      {u"recurrence_rule"_s, u"recurrence"_s},
        {u"project_id"_s, u"project"_s},    {u"list_id"_s, u"list"_s},          {u"assignee_id"_s, u"assignee"_s}};
    // The set merges equal kinds: due_date and due_time leave just "due", while title and priority
    // leave two and give "other". An empty patch leaves none and also gives "other".
    QSet<QString> kinds;
    const QJsonObject patch = entry.payload.value(u"patch").toObject();
    for (auto it = patch.begin(); it != patch.end(); ++it)
        kinds.insert(byField.value(it.key(), u"other"_s));
    return kinds.size() == 1 ? *kinds.begin() : u"other"_s;
}

QString quadrantKey(Quadrant quadrant)
{
    switch (quadrant) {
    case Quadrant::Do:
        return u"do"_s;
    case Quadrant::Schedule:
        return u"schedule"_s;
    case Quadrant::Delegate:
        return u"delegate"_s;
    case Quadrant::Eliminate:
        break;
    }
    return u"eliminate"_s;
}

bool isUrgent(const sync::Task& task, const TaskContext& context)
{
    // Dates are compared as text, which works only while both sides share a form that sorts by
    // date. There is no lower bound, so overdue tasks are urgent too.
    return isOpen(task) && task.dueDate && *task.dueDate <= dateText(context.today.addDays(1));
}

bool isImportant(const sync::Task& task)
{
    return task.priority >= 2;
}

Quadrant quadrantOf(const sync::Task& task, const TaskContext& context)
{
    const bool urgent = isUrgent(task, context);
    if (isImportant(task))
        return urgent ? Quadrant::Do : Quadrant::Schedule;
    return urgent ? Quadrant::Delegate : Quadrant::Eliminate;
}

std::optional<QJsonObject> matrixMove(const sync::Task& task, Quadrant to, const TaskContext& context)
{
    // A task that is not open is never urgent, so without this check a move to an urgent quadrant
    // would give it a new due date.
    if (!isOpen(task) || task.parentTaskId)
        return std::nullopt;
    const bool toUrgent = to == Quadrant::Do || to == Quadrant::Delegate;
    const bool toImportant = to == Quadrant::Do || to == Quadrant::Schedule;
    QJsonObject patch;
    // The date changes only when urgency must: an overdue task going from Do to Delegate keeps its
    // date. Tomorrow still counts as urgent, so two days ahead is the nearest date that does not.
    if (toUrgent && !isUrgent(task, context))
        patch.insert(u"due_date"_s, dateText(context.today));
    else if (!toUrgent && isUrgent(task, context))
        patch.insert(u"due_date"_s, dateText(context.today.addDays(2)));
    // Priority 3 stays 3 on the way to an important quadrant, and 0 stays 0 on the way to another.
    if (toImportant && !isImportant(task))
        patch.insert(u"priority"_s, 2);
    else if (!toImportant && isImportant(task))
        patch.insert(u"priority"_s, 1);
    if (patch.isEmpty())
        return std::nullopt;
    return patch;
}

std::optional<Quadrant> parseQuadrant(QStringView key)
{
    // Comparing against quadrantKey keeps the spelling in one place; the match is case-sensitive.
    for (Quadrant quadrant : kQuadrants) {
        if (key == quadrantKey(quadrant))
            return quadrant;
    }
    return std::nullopt;
}

std::array<QList<const sync::Task*>, 4> matrixMembers(const QList<sync::Task>& tasks, const TaskContext& context)
{
    std::array<QList<const sync::Task*>, 4> members;
    // The reference matters: the stored pointers must point at the caller's elements, and they
    // hold only while that list lives unchanged.
    for (const sync::Task& task : tasks) {
        if (task.deletedAt || task.parentTaskId || !isOpen(task) || !isMine(task, context.userId))
            continue;
        // The enum's values 0 to 3 are the array index, so a reordered or longer enum affects this
        // line.
        members[std::size_t(quadrantOf(task, context))].append(&task);
    }
    // Tasks that compare equal keep their order from the input.
    for (QList<const sync::Task*>& quadrant : members) {
        std::stable_sort(quadrant.begin(), quadrant.end(),
                         [](const sync::Task* a, const sync::Task* b) { return compareTasks(*a, *b) < 0; });
    }
    return members;
}

} // namespace kelu::tasks
