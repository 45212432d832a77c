/*
 * Defines the general edit of a task: a checked patch becomes one update of the named row. When
 * the row is stored, its former values of the patched fields form the inverse, which is another
 * task.update.
 */
#include "sync/actions/TaskActions.h"

#include "sync/domain/Records.h"
#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/PayloadRules.h"
#include "sync/actions/Planning.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kTasks = u"tasks"_s;

ActionDefinition taskUpdate()
{
    using namespace rules;
    QList<Field> patchFields = catalogue::taskFields();
    // Reopening a task is undone through task.update with its old status and completion time, so
    // this patch has to accept both fields.
    patchFields.append(optional(u"status"_s, oneOf(values::kTaskStatuses)));
    patchFields.append(optional(u"completed_at"_s, nullable(timestamp())));

    return ActionDefinition{
        u"task.update"_s,
        false,
        check({required(u"id"_s, uuid()), required(u"patch"_s, patch(std::move(patchFields)))}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(u"id").toString();
            const QJsonObject changes = payload.value(u"patch").toObject();
            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, kTasks, id, changes));
            if (const auto stored = ctx.get(kTasks, id)) {
                QJsonObject old = planning::oldValues(*stored, changes);
                // The backend may hand times back with seconds; the check takes HH:MM only.
                const QJsonValue dueTime = old.value(u"due_time");
                // A stored "14:30:00" becomes "14:30", which the check takes. A null due time is
                // not a string and stays null.
                if (dueTime.isString())
                    old.insert(u"due_time"_s, dueTime.toString().left(5));
                plan.inverse = ActionCall{u"task.update"_s, QJsonObject{{u"id"_s, id}, {u"patch"_s, old}}};
            }
            plan.entityIds = {id};
            return plan;
        },
    };
}

} // namespace

QList<ActionDefinition> taskActions()
{
    return {taskUpdate()};
}

} // namespace kelu::sync
