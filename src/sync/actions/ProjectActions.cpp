/*
 * Defines the actions on projects and milestones as pairs of a payload check and a planning
 * lambda. A planner reads the payload and the context, then returns row operations, the ids it
 * touched and an inverse call, leaving the writing to its caller. Creating a project can add tasks
 * and milestones in the same plan, and the ids made there travel in the inverse so that deleting,
 * and later restoring, covers the same rows. Simple patches, single fields and flags are built by
 * the catalogue helpers with the rules given here.
 */
#include "sync/actions/ProjectActions.h"

#include "sync/domain/Records.h"
#include "sync/domain/SortKey.h"
#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/Planning.h"

#include <QJsonArray>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kProjects = u"projects"_s;
const QString kTasks = u"tasks"_s;
const QString kMilestones = u"milestones"_s;
const QString kId = u"id"_s;
const QString kName = u"name"_s;
const QString kTitle = u"title"_s;
const QString kColor = u"color"_s;
const QString kTargetDate = u"target_date"_s;
const QString kTemplateKey = u"template_key"_s;
const QString kProjectId = u"project_id"_s;
const QString kDueDate = u"due_date"_s;
const QString kSortKey = u"sort_key"_s;
const QString kTaskIds = u"task_ids"_s;
const QString kMilestoneIds = u"milestone_ids"_s;

// Shared by project.create and project.update, so a rename obeys the same bounds as the first
// name.
rules::Rule projectName()
{
    return rules::trimmedText(limits::kProjectNameMin, limits::kProjectNameMax);
}

// One rule for the start milestones of a project, for milestone.create and for milestone.update,
// so a title accepted by one is accepted by the others.
rules::Rule milestoneTitle()
{
    return rules::trimmedText(limits::kMilestoneTitleMin, limits::kMilestoneTitleMax);
}

// `count` successive keys from the first key on; none for none.
QStringList keyRun(int count)
{
    // A project without start tasks or milestones asks for zero keys and gets an empty list,
    // without calling keysBetween.
    if (count <= 0)
        return {};
    // No neighbour is given on either side because the rows belong to a new project and have
    // nothing to sort against yet.
    return keysBetween(std::nullopt, std::nullopt, count).keys;
}

// Plans the project row first, then its start tasks, then its start milestones. With two tasks and
// one milestone the plan holds four inserts, four entity ids in the same order, and an inverse
// project.delete carrying two task ids and one milestone id.
ActionDefinition projectCreate()
{
    using namespace rules;
    return ActionDefinition{
        u"project.create"_s,
        false,
        check({
            optional(kId, uuid()),
            required(kName, projectName()),
            optional(kColor, color()),
            optional(kTargetDate, nullable(date())),
            optional(kTemplateKey, oneOf(values::kTemplateKeys)),
            optional(u"tasks"_s, catalogue::listOf(object({required(kTitle, trimmedText(1, 200))}), 20)),
            optional(u"milestones"_s, catalogue::listOf(object({required(kTitle, milestoneTitle()),
                                                                optional(kDueDate, nullable(date()))}),
                                                        20)),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            // The id is settled once, before any operation is built, because the tasks, the
            // milestones and the inverse all have to refer to the same project.
            const QString id = catalogue::newRowId(payload, ctx);
            const QJsonArray tasks = payload.value(u"tasks").toArray();
            const QJsonArray milestones = payload.value(u"milestones").toArray();

            Plan plan;
            // The project is inserted ahead of the rows that point to it through project_id.
            // Optional fields left out of the payload are still written: colour and template key
            // fall back to their defaults, and the target date becomes an explicit null. Passing
            // the undefined value on would instead drop the key from the QJsonObject. The null
            // status_override means no status has been set by hand.
            plan.ops.append(planning::op(
                OpKind::Insert, kProjects, id,
                QJsonObject{
                    {u"owner_id"_s, ctx.userId},
                    {kName, payload.value(kName)},
                    {kColor, payload.value(kColor).toString(QLatin1String(defaults::kColor))},
                    {kTargetDate,
                     payload.value(kTargetDate).isString() ? payload.value(kTargetDate) : QJsonValue()},
                    {kTemplateKey,
                     payload.value(kTemplateKey).toString(QLatin1String(defaults::kTemplateKey))},
                    {u"status_override"_s, QJsonValue()},
                }));
            plan.entityIds = {id};

            // Start tasks and milestones each take their own run of keys, so both lists keep
            // the order in which they were given.
            QJsonArray taskIds;
            const QStringList taskKeys = keyRun(int(tasks.size()));
            // Position i in the payload selects key i of the run, which is what ties the sort
            // order to the given order.
            for (qsizetype i = 0; i < tasks.size(); ++i) {
                const QString taskId = ctx.newId();
                plan.ops.append(planning::op(OpKind::Insert, kTasks, taskId,
                                             QJsonObject{
                                                 {u"status"_s, QLatin1String(defaults::kTaskStatus)},
                                                 {u"priority"_s, defaults::kTaskPriority},
                                                 {kTitle, tasks.at(i).toObject().value(kTitle)},
                                                 {kProjectId, id},
                                                 {u"created_by"_s, ctx.userId},
                                                 {kSortKey, taskKeys.value(i)},
                                             }));
                // The task id exists nowhere in the payload, so it has to be kept here for the
                // inverse to name the row.
                taskIds.append(taskId);
                plan.entityIds.append(taskId);
            }
            QJsonArray milestoneIds;
            const QStringList milestoneKeys = keyRun(int(milestones.size()));
            for (qsizetype i = 0; i < milestones.size(); ++i) {
                const QJsonObject m = milestones.at(i).toObject();
                const QString milestoneId = ctx.newId();
                // A milestone given without a due date gets an explicit null, as the project's
                // target date does.
                plan.ops.append(planning::op(
                    OpKind::Insert, kMilestones, milestoneId,
                    QJsonObject{
                        {kProjectId, id},
                        {kTitle, m.value(kTitle)},
                        {kDueDate, m.value(kDueDate).isString() ? m.value(kDueDate) : QJsonValue()},
                        {kSortKey, milestoneKeys.value(i)},
                    }));
                milestoneIds.append(milestoneId);
                plan.entityIds.append(milestoneId);
            }
            // Undo takes the start tasks and milestones away with the project.
            plan.inverse =
                ActionCall{u"project.delete"_s,
                           QJsonObject{{kId, id}, {kTaskIds, taskIds}, {kMilestoneIds, milestoneIds}}};
            return plan;
        },
    };
}

// `project.delete` and `project.restore`: the project, then the listed tasks, then the
// listed milestones; each is the other's inverse with the same payload.
ActionDefinition projectDeleteOrRestore(const QString& name, OpKind kind, const QString& inverse)
{
    using namespace rules;
    // The lambda captures kind and inverse by value because it lives on in the returned
    // definition, after the reference parameters have gone.
    return ActionDefinition{
        name,
        false,
        check({
            required(kId, uuid()),
            optional(kTaskIds, catalogue::listOf(uuid(), 50)),
            optional(kMilestoneIds, catalogue::listOf(uuid(), 50)),
        }),
        [kind, inverse](const QJsonObject& payload, const PlanContext&) {
            const QString id = payload.value(kId).toString();
            Plan plan;
            plan.ops.append(planning::op(kind, kProjects, id));
            // A missing list reads as an empty array, so a payload with only an id yields a single
            // operation on the project.
            for (const QJsonValue& taskId : payload.value(kTaskIds).toArray())
                plan.ops.append(planning::op(kind, kTasks, taskId.toString()));
            for (const QJsonValue& milestoneId : payload.value(kMilestoneIds).toArray())
                plan.ops.append(planning::op(kind, kMilestones, milestoneId.toString()));
            // The payload is passed on unchanged. Deleting project P with tasks A and B gives an
            // inverse project.restore for P, A and B, and that call in turn has project.delete
            // with the same ids as its inverse.
            plan.inverse = ActionCall{inverse, payload};
            // Only the project is reported as an entity here, even when tasks and milestones are
            // among the operations.
            plan.entityIds = {id};
            return plan;
        },
    };
}

ActionDefinition milestoneCreate()
{
    using namespace rules;
    return ActionDefinition{
        u"milestone.create"_s,
        false,
        check({
            optional(kId, uuid()),
            required(kProjectId, uuid()),
            required(kTitle, milestoneTitle()),
            optional(kDueDate, nullable(date())),
            optional(kSortKey, sortKey()),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = catalogue::newRowId(payload, ctx);
            // Defaults go in first and the payload is laid over them, so a given due date or sort
            // key replaces its default. The id is skipped in the loop because the operation
            // carries it separately from the column values.
            QJsonObject values{{kDueDate, QJsonValue()}, {kSortKey, u"a0"_s}};
            for (auto it = payload.begin(); it != payload.end(); ++it)
                if (it.key() != kId)
                    values.insert(it.key(), it.value());

            Plan plan;
            plan.ops.append(planning::op(OpKind::Insert, kMilestones, id, values));
            plan.inverse = ActionCall{u"milestone.delete"_s, QJsonObject{{kId, id}}};
            // The parent project is listed as well, although the only row written is the
            // milestone.
            plan.entityIds = {id, payload.value(kProjectId).toString()};
            return plan;
        },
    };
}

} // namespace

QList<ActionDefinition> projectActions()
{
    using namespace rules;
    QList<ActionDefinition> actions{
        projectCreate(),
        catalogue::patchUpdate(u"project.update"_s, kProjects,
                               {
                                   optional(kName, projectName()),
                                   optional(kColor, color()),
                                   optional(kTargetDate, nullable(date())),
                               }),
        // Null hands the status back to the computed one.
        catalogue::setField(u"project.set_status"_s, kProjects, u"status"_s, u"status_override"_s,
                            nullable(oneOf(values::kProjectStatuses))),
        catalogue::stampFlag(u"project.archive"_s, kProjects, u"archived"_s, u"archived_at"_s),
        catalogue::setField(u"project.assign_client"_s, kProjects, u"client_id"_s, u"client_id"_s,
                            nullable(uuid()), true),
        projectDeleteOrRestore(u"project.delete"_s, OpKind::Delete, u"project.restore"_s),
        projectDeleteOrRestore(u"project.restore"_s, OpKind::Restore, u"project.delete"_s),
        milestoneCreate(),
        catalogue::patchUpdate(u"milestone.update"_s, kMilestones,
                               {
                                   optional(kTitle, milestoneTitle()),
                                   optional(kDueDate, nullable(date())),
                                   optional(kSortKey, sortKey()),
                               }),
        catalogue::stampFlag(u"milestone.complete"_s, kMilestones, u"done"_s, u"done_at"_s),
    };
    // milestone.create names milestone.delete as its inverse, and this pair supplies it, so the
    // two must stay in the catalogue together.
    actions.append(catalogue::deleteRestorePair(u"milestone"_s, kMilestones));
    return actions;
}

} // namespace kelu::sync
