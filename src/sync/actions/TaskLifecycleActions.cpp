/*
 * Plans the life of a task from creation to completion, reopening and moving. Each planning lambda
 * turns a checked payload into row operations plus an inverse call, reading stored rows through
 * the context where the old state matters. Completion is the most involved step: for a repeating
 * task it also creates the next instance, or revives a deleted one, and its inverse removes that
 * instance again. This relies on the instance id depending only on the series and the date, so
 * repeated rounds of completing and undoing meet the same row.
 */
#include "sync/actions/TaskLifecycleActions.h"

#include "sync/domain/Ids.h"
#include "sync/domain/Records.h"
#include "sync/domain/Recurrence.h"
#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/Planning.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kTasks = u"tasks"_s;
const QString kId = u"id"_s;
const QString kPatch = u"patch"_s;
const QString kStatus = u"status"_s;
const QString kCompletedAt = u"completed_at"_s;
const QString kSortKey = u"sort_key"_s;
const QString kDueDate = u"due_date"_s;
const QString kParentTaskId = u"parent_task_id"_s;
const QString kProjectId = u"project_id"_s;

rules::Rule taskSource()
{
    return rules::oneOf(values::kTaskSources);
}

rules::Rule taskStatus()
{
    return rules::oneOf(values::kTaskStatuses);
}

// Absent and null count alike, so a payload with due_date null is treated as having no date.
bool givenNotNull(const QJsonObject& payload, QStringView field)
{
    const QJsonValue v = payload.value(field);
    return !v.isUndefined() && !v.isNull();
}

// A subtask carries its parent's id; only top-level tasks have subtasks or repeat.
bool isSubtask(const QJsonObject& task)
{
    return catalogue::hasValue(task, kParentTaskId);
}

ActionDefinition taskCreate()
{
    using namespace rules;
    QList<Field> fields = catalogue::taskFields();
    // The title is taken out of the shared fields and put back as required, since a new task
    // cannot do without one. Appending it without the removal would list the field twice.
    fields.removeIf([](const Field& f) { return f.name == u"title"; });
    fields.prepend(required(u"title"_s, trimmedText(limits::kTaskTitleMin, limits::kTaskTitleMax)));
    fields.append(optional(kId, uuid()));
    fields.append(optional(u"source"_s, taskSource()));

    return ActionDefinition{
        u"task.create"_s,
        false,
        catalogue::checkWith(
            std::move(fields),
            [](const QJsonObject& raw, const QJsonObject&, Issues& issues) {
                // A time of day or a repeat rule only means something on a date.
                if (givenNotNull(raw, kDueDate))
                    return;
                // The two tests are independent, so a payload with a time and a repeat rule but no
                // date collects two issues, each attached to its own field.
                if (givenNotNull(raw, u"due_time"))
                    issues.append({u"Uhrzeit braucht ein Datum"_s, {u"due_time"_s}});
                if (givenNotNull(raw, u"recurrence_rule"))
                    issues.append({u"Wiederholung braucht ein Datum"_s, {u"recurrence_rule"_s}});
            }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = catalogue::newRowId(payload, ctx);
            // Defaults are laid down first and overwritten by whatever the payload gives. A
            // payload with only a title therefore keeps the default status and priority.
            QJsonObject values{{kStatus, QLatin1String(defaults::kTaskStatus)},
                               {u"priority"_s, defaults::kTaskPriority}};
            for (auto it = payload.begin(); it != payload.end(); ++it)
                if (it.key() != kId)
                    values.insert(it.key(), it.value());
            // Written after the copy loop, so the creator is the context's user whatever the
            // payload holds.
            values.insert(u"created_by"_s, ctx.userId);
            // The sort key is set in any case: the payload's own when it is a string, the default
            // otherwise.
            values.insert(kSortKey, payload.value(kSortKey).toString(QLatin1String(defaults::kSortKey)));

            Plan plan;
            plan.ops.append(planning::op(OpKind::Insert, kTasks, id, values));
            plan.inverse = ActionCall{u"task.delete"_s, QJsonObject{{kId, id}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// Keeps tasks to two levels and takes the project from the parent instead of the payload. The
// parent is looked up before anything is planned, so a refusal leaves no half-built plan.
ActionDefinition subtaskCreate()
{
    using namespace rules;
    return ActionDefinition{
        u"subtask.create"_s,
        false,
        check({
            required(kParentTaskId, uuid()),
            required(u"title"_s, trimmedText(limits::kTaskTitleMin, limits::kTaskTitleMax)),
            optional(kId, uuid()),
            optional(kSortKey, sortKey()),
            optional(u"notes"_s, nullable(text(0, limits::kTaskNotesMax))),
            optional(kDueDate, nullable(date())),
            optional(u"source"_s, taskSource()),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString parentId = payload.value(kParentTaskId).toString();
            const auto parent = ctx.get(kTasks, parentId);
            // The refusal needs the parent's stored row. When the parent is not stored, the
            // subtask is still planned, with a null project.
            if (parent && isSubtask(*parent))
                throw DispatchError::unfit(u"Unteraufgaben haben keine Unteraufgaben"_s);

            const QString id = catalogue::newRowId(payload, ctx);
            QJsonObject values{{kStatus, QLatin1String(defaults::kTaskStatus)},
                               {u"priority"_s, defaults::kTaskPriority},
                               {u"created_by"_s, ctx.userId}};
            for (auto it = payload.begin(); it != payload.end(); ++it)
                if (it.key() != kId)
                    values.insert(it.key(), it.value());
            values.insert(kSortKey, payload.value(kSortKey).toString(QLatin1String(defaults::kSortKey)));
            // The subtask belongs where its parent belongs; a malformed stored value counts
            // as none.
            const QJsonValue project = parent ? parent->value(kProjectId) : QJsonValue();
            // Set after the copy loop so that the parent's project has the last word. A null here
            // means that the parent is unknown or has no project.
            values.insert(kProjectId, project.isString() ? project : QJsonValue());

            Plan plan;
            plan.ops.append(planning::op(OpKind::Insert, kTasks, id, values));
            plan.inverse = ActionCall{u"task.delete"_s, QJsonObject{{kId, id}}};
            // The parent is reported as touched too, although only the subtask's row is written.
            plan.entityIds = {id, parentId};
            return plan;
        },
    };
}

// The next instance of a repeating task that completing `task` makes, as its id and
// values; nothing when the task does not repeat (or has repeated already).
struct NextInstance {
    QString id;
    QJsonObject values;
};

// Decides whether completion produces a successor and builds its values without planning any
// operation; taskComplete chooses between insert and restore. The status examined is the one
// stored before completion, so completing a task that is already done yields no second successor.
std::optional<NextInstance> nextInstance(const QString& taskId, const QJsonObject& task,
                                         const PlanContext& ctx)
{
    // A rule or due date that is missing, null or of another type fails the string tests below and
    // counts as no repeat.
    const QJsonValue rule = task.value(u"recurrence_rule");
    const QJsonValue dueDate = task.value(kDueDate);
    // A deleted task stays deleted when completed, so it must not spawn a live successor.
    if (isDeletedRow(task) || task.value(kStatus).toString() == u"done" || isSubtask(task) ||
        !rule.isString() || !dueDate.isString())
        return std::nullopt;
    // The next date is reckoned from the due date, not from the moment of completion, so finishing
    // late does not shift the series. An empty result means there is no further occurrence.
    const QString next = nextOccurrenceDate(rule.toString(), dueDate.toString());
    if (next.isEmpty())
        return std::nullopt;

    // Every device derives the same id for the same occurrence of the same series.
    const QJsonValue originValue = task.value(u"recurrence_origin_id");
    // The first task of a series has no origin and lends its own id; later instances carry that id
    // on. If T leads to N, then N stores T as origin, and the successor of N is again derived from
    // T.
    const QString origin =
        originValue.isString() && !originValue.toString().isEmpty() ? originValue.toString() : taskId;

    QJsonObject values;
    // Only the listed fields pass to the successor, so a new task column is not inherited until it
    // is added here. The completion time is left out on purpose of a fresh start: the successor is
    // open.
    for (const QString& field :
         {u"title"_s, u"notes"_s, u"priority"_s, kProjectId, u"list_id"_s, u"assignee_id"_s, u"due_time"_s,
          u"duration_min"_s, u"recurrence_rule"_s, kSortKey}) {
        const QJsonValue v = task.value(field);
        if (!v.isUndefined())
            values.insert(field, v);
    }
    values.insert(kStatus, QLatin1String(defaults::kTaskStatus));
    values.insert(u"source"_s, QLatin1String(defaults::kTaskSource));
    values.insert(u"created_by"_s, ctx.userId);
    values.insert(kDueDate, next);
    // Stored in the successor so that its own completion finds the origin of the series instead of
    // starting a new one.
    values.insert(u"recurrence_origin_id"_s, origin);
    return NextInstance{repeatInstanceId(origin, next), values};
}

// Always plans the update to done. The inverse and any successor depend on the stored row, which
// still shows the state before completion.
ActionDefinition taskComplete()
{
    using namespace rules;
    return ActionDefinition{
        u"task.complete"_s,
        false,
        check({required(kId, uuid())}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const auto stored = ctx.get(kTasks, id);

            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, kTasks, id,
                                         QJsonObject{{kStatus, u"done"_s}, {kCompletedAt, ctx.nowIso()}}));
            plan.entityIds = {id};
            // Without a stored row there is neither an old state to return to nor a repeat rule to
            // follow, so the plan ends with the update alone and no inverse.
            if (!stored)
                return plan;

            // The old status is recorded as it was, so undo can return a task to any earlier
            // status, not just to the default one.
            QJsonObject inverse{
                {kId, id},
                {kPatch, QJsonObject{{kStatus, catalogue::storedOrNull(*stored, kStatus)},
                                     {kCompletedAt, catalogue::storedOrNull(*stored, kCompletedAt)}}},
            };
            if (auto next = nextInstance(id, *stored, ctx)) {
                // An undone completion left the instance deleted: bring that same row back
                // rather than leaving a tombstone next to a twin.
                const auto existing = ctx.get(kTasks, next->id);
                if (existing && isDeletedRow(*existing)) {
                    // Restore comes first and the update follows, because the revived row may hold
                    // values from the earlier completion. If the title was changed after the undo,
                    // the update carries the new title into the old row.
                    plan.ops.append(planning::op(OpKind::Restore, kTasks, next->id));
                    plan.ops.append(planning::op(OpKind::Update, kTasks, next->id, next->values));
                } else {
                    plan.ops.append(planning::op(OpKind::Insert, kTasks, next->id, next->values));
                }
                // The id is handed to task.uncomplete so that undo deletes the successor along
                // with resetting the task.
                inverse.insert(u"remove_id"_s, next->id);
                plan.entityIds.append(next->id);
            }
            plan.inverse = ActionCall{u"task.uncomplete"_s, inverse};
            return plan;
        },
    };
}

// Reverses a completion with the values that taskComplete recorded. For task T with successor N it
// updates T and deletes N; completing T again derives the same id N, finds it deleted and restores
// it.
ActionDefinition taskUncomplete()
{
    using namespace rules;
    return ActionDefinition{
        u"task.uncomplete"_s,
        false,
        check({
            required(kId, uuid()),
            required(kPatch, object({required(kStatus, taskStatus()),
                                     required(kCompletedAt, nullable(timestamp()))})),
            optional(u"remove_id"_s, uuid()),
        }),
        [](const QJsonObject& payload, const PlanContext&) {
            const QString id = payload.value(kId).toString();
            Plan plan;
            // The patch must hold both status and completion time, so the two change together and
            // neither is left over from the completed state.
            plan.ops.append(planning::op(OpKind::Update, kTasks, id, payload.value(kPatch).toObject()));
            plan.entityIds = {id};
            // Tasks that did not repeat have no remove_id, and the plan is then just the update.
            if (const QJsonValue removeId = payload.value(u"remove_id"); removeId.isString()) {
                plan.ops.append(planning::op(OpKind::Delete, kTasks, removeId.toString()));
                plan.entityIds.append(removeId.toString());
            }
            // The redo needs only the id, because task.complete works out the successor afresh
            // from the stored row.
            plan.inverse = ActionCall{u"task.complete"_s, QJsonObject{{kId, id}}};
            return plan;
        },
    };
}

// An update whose inverse is `task.update` with the stored values of the same fields.
Plan updateWithTaskUpdateInverse(const QString& id, const QJsonObject& changes, const PlanContext& ctx)
{
    Plan plan;
    plan.ops.append(planning::op(OpKind::Update, kTasks, id, changes));
    // An unknown row has no former values, so the update is planned without an inverse.
    if (const auto stored = ctx.get(kTasks, id))
        plan.inverse = ActionCall{u"task.update"_s,
                                  QJsonObject{{kId, id}, {kPatch, planning::oldValues(*stored, changes)}}};
    plan.entityIds = {id};
    return plan;
}

ActionDefinition taskReopen()
{
    return ActionDefinition{
        u"task.reopen"_s,
        false,
        rules::check({rules::required(kId, rules::uuid())}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            // The completion time is cleared in the same update as the status, so an open task
            // does not keep an old one. The successor of a repeating task is left alone, unlike in
            // task.uncomplete.
            return updateWithTaskUpdateInverse(
                payload.value(kId).toString(),
                QJsonObject{{kStatus, u"todo"_s}, {kCompletedAt, QJsonValue()}}, ctx);
        },
    };
}

ActionDefinition taskMove()
{
    using namespace rules;
    return ActionDefinition{
        u"task.move"_s,
        false,
        check({
            required(kId, uuid()),
            required(kSortKey, sortKey()),
            optional(u"list_id"_s, nullable(uuid())),
            optional(kProjectId, nullable(uuid())),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            QJsonObject changes = payload;
            // The id names the row and is no column to change. What remains is the update: a sort
            // key alone leaves list and project untouched, while an explicit null for either one
            // clears it.
            changes.remove(kId);
            return updateWithTaskUpdateInverse(payload.value(kId).toString(), changes, ctx);
        },
    };
}

} // namespace

QList<ActionDefinition> taskLifecycleActions()
{
    QList<ActionDefinition> actions{
        taskCreate(),
        subtaskCreate(),
        catalogue::setField(u"task.assign"_s, kTasks, u"assignee_id"_s, u"assignee_id"_s,
                            rules::nullable(rules::uuid()), true),
        taskComplete(),
        taskUncomplete(),
        taskReopen(),
        taskMove(),
    };
    // Both create actions name task.delete as their inverse, and this pair supplies it.
    actions.append(catalogue::deleteRestorePair(u"task"_s, kTasks));
    return actions;
}

} // namespace kelu::sync
