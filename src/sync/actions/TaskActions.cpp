#include "sync/actions/TaskActions.h"

#include "sync/actions/PayloadRules.h"
#include "sync/actions/Planning.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kTasks = u"tasks"_s;

// The task fields an action may write, with their limits.
QList<rules::Field> taskFields()
{
    using namespace rules;
    return {
        optional(u"title"_s, trimmedText(1, 500)),
        optional(u"notes"_s, nullable(text(0, 20000))),
        optional(u"priority"_s, integer(0, 3)),
        optional(u"due_date"_s, nullable(date())),
        optional(u"due_time"_s, nullable(timeOfDay())),
        optional(u"duration_min"_s, nullable(integer(5, 1440))),
        optional(u"recurrence_rule"_s, nullable(text(0, 500))),
        optional(u"project_id"_s, nullable(uuid())),
        optional(u"list_id"_s, nullable(uuid())),
        optional(u"assignee_id"_s, nullable(uuid())),
        optional(u"sort_key"_s, sortKey()),
    };
}

ActionDefinition taskUpdate()
{
    using namespace rules;
    QList<Field> patchFields = taskFields();
    patchFields.append(optional(u"status"_s, oneOf({u"todo"_s, u"doing"_s, u"done"_s})));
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
