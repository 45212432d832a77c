/*
 * Plans the starting, stopping, editing and discarding of time entries, where an entry whose
 * ended_at is null or missing is running. Starting one entry can stop others in the same plan, and
 * the inverse remembers just those that were stopped so that discarding the new entry sets them
 * running again. The planners compare times with the stored row where there is one, because a
 * payload often holds only one side of the span.
 */
#include "sync/actions/TimeActions.h"

#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/Planning.h"

#include <QJsonArray>
#include <QSet>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kEntries = u"time_entries"_s;
const QString kId = u"id"_s;
const QString kPatch = u"patch"_s;
const QString kStartedAt = u"started_at"_s;
const QString kEndedAt = u"ended_at"_s;
const QString kResumeIds = u"resume_ids"_s;
const QString kEndBeforeStart = u"Ende vor Beginn"_s;

// `end`, or the stored start of the entry when that lies later: an entry never ends
// before it began. A stored start that cannot be read leaves `end` as it is.
QJsonValue endNotBeforeStart(const QString& end, const std::optional<QJsonObject>& stored)
{
    if (stored) {
        const QJsonValue start = stored->value(kStartedAt);
        const auto startMs = catalogue::instantMs(start);
        const auto endMs = catalogue::instantMs(QJsonValue(end));
        // With a stored start of 09:05 and an end of 09:00 the result is 09:05, an entry of zero
        // length. The comparison is made on instants, not on the text of the timestamps.
        if (startMs && endMs && *startMs > *endMs)
            return start;
    }
    return end;
}

// Stops the listed entries first and then inserts the new one, so the plan never has the new entry
// running ahead of those stops.
ActionDefinition timeStart()
{
    using namespace rules;
    return ActionDefinition{
        u"time.start"_s,
        false,
        check({
            optional(kId, uuid()),
            required(u"task_id"_s, uuid()),
            optional(kStartedAt, timestamp()),
            optional(u"stop_ids"_s, catalogue::listOf(uuid(), 20)),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = catalogue::newRowId(payload, ctx);
            // One moment serves as the start of the new entry and as the end of the stopped ones,
            // so no gap or overlap arises between them unless a later stored start pushes an end
            // forward.
            const QString start = payload.value(kStartedAt).toString(ctx.nowIso());

            Plan plan;
            QJsonArray resumeIds;
            // Seeding the set with the new id keeps the entry from stopping itself. Repeats are
            // dropped as well: stop_ids of A, A, B with both running gives two updates and
            // resumeIds A, B.
            QSet<QString> seen{id};
            for (const QJsonValue& value : payload.value(u"stop_ids").toArray()) {
                const QString stopId = value.toString();
                if (seen.contains(stopId))
                    continue;
                seen.insert(stopId);
                // An entry that is not stored is stopped all the same, since nothing shows that it
                // has ended.
                const auto stored = ctx.get(kEntries, stopId);
                // An entry known to have ended already (stopped on another device, say) keeps
                // its end; stopping it again would move that end, and undoing this start
                // would set it running.
                if (stored && catalogue::hasValue(*stored, kEndedAt))
                    continue;
                plan.ops.append(planning::op(OpKind::Update, kEntries, stopId,
                                             QJsonObject{{kEndedAt, endNotBeforeStart(start, stored)}}));
                // Recorded only after the skips above, so undo resumes what this start stopped and
                // nothing else.
                resumeIds.append(stopId);
            }
            // No ended_at is written, which is what marks the new entry as running.
            plan.ops.append(planning::op(OpKind::Insert, kEntries, id,
                                         QJsonObject{{u"user_id"_s, ctx.userId},
                                                     {u"task_id"_s, payload.value(u"task_id")},
                                                     {kStartedAt, start}}));

            QJsonObject inverse{{kId, id}};
            if (!resumeIds.isEmpty())
                inverse.insert(kResumeIds, resumeIds);
            plan.inverse = ActionCall{u"time.discard"_s, inverse};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// Ends an entry at the given time, or now when none is given, but not before its stored start.
ActionDefinition timeStop()
{
    using namespace rules;
    return ActionDefinition{
        u"time.stop"_s,
        false,
        check({required(kId, uuid()), optional(kEndedAt, timestamp())}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const auto stored = ctx.get(kEntries, id);
            const QString end = payload.value(kEndedAt).toString(ctx.nowIso());

            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, kEntries, id,
                                         QJsonObject{{kEndedAt, endNotBeforeStart(end, stored)}}));
            // Undo sets a running entry running again; an entry that had ended already gets
            // its former end back instead of being set running.
            const QJsonValue oldEnd = stored ? catalogue::storedOrNull(*stored, kEndedAt) : QJsonValue();
            plan.inverse = ActionCall{u"time.update"_s,
                                      QJsonObject{{kId, id}, {kPatch, QJsonObject{{kEndedAt, oldEnd}}}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// Checks the order of the two times twice: in the payload when the patch gives both, and against
// the stored row while planning.
ActionDefinition timeUpdate()
{
    using namespace rules;
    return ActionDefinition{
        u"time.update"_s,
        false,
        catalogue::checkWith(
            {
                required(kId, uuid()),
                required(kPatch, patch({optional(kStartedAt, timestamp()),
                                        optional(kEndedAt, nullable(timestamp()))})),
            },
            [](const QJsonObject&, const QJsonObject& checked, Issues& issues) {
                // A patch with only one side has nothing to compare here and passes on to the
                // planner.
                const QJsonObject changes = checked.value(kPatch).toObject();
                const auto start = catalogue::instantMs(changes.value(kStartedAt));
                const auto end = catalogue::instantMs(changes.value(kEndedAt));
                if (start && end && *end < *start)
                    issues.append({kEndBeforeStart, {kPatch, kEndedAt}});
            }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const QJsonObject changes = payload.value(kPatch).toObject();
            const auto stored = ctx.get(kEntries, id);

            // A patch of one side must not leave the entry ending before it starts either.
            if (stored) {
                // The patch is laid over a copy of the stored row to see the result. With 09:00 to
                // 10:00 stored, a patch moving only the start to 10:30 is refused, while a start
                // of 10:00 is allowed because equal times pass.
                QJsonObject merged = *stored;
                for (auto it = changes.begin(); it != changes.end(); ++it)
                    merged.insert(it.key(), it.value());
                const auto start = catalogue::instantMs(merged.value(kStartedAt));
                const auto end = catalogue::instantMs(merged.value(kEndedAt));
                if (start && end && *end < *start)
                    throw DispatchError::unfit(kEndBeforeStart);
            }

            Plan plan;
            // Only the patched fields are written; the merged row served the comparison alone.
            plan.ops.append(planning::op(OpKind::Update, kEntries, id, changes));
            if (stored)
                plan.inverse =
                    ActionCall{u"time.update"_s,
                               QJsonObject{{kId, id}, {kPatch, planning::oldValues(*stored, changes)}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// Deletes an entry and sets the entries in resume_ids running again, which is how time.start is
// undone.
ActionDefinition timeDiscard()
{
    using namespace rules;
    return ActionDefinition{
        u"time.discard"_s,
        false,
        check({required(kId, uuid()), optional(kResumeIds, catalogue::listOf(uuid(), 20))}),
        [](const QJsonObject& payload, const PlanContext&) {
            const QString id = payload.value(kId).toString();
            Plan plan;
            plan.ops.append(planning::op(OpKind::Delete, kEntries, id));
            plan.entityIds = {id};
            for (const QJsonValue& value : payload.value(kResumeIds).toArray()) {
                // A null end reopens the entry while its start stays as it was, so the time since
                // the stop counts as part of it again.
                plan.ops.append(planning::op(OpKind::Update, kEntries, value.toString(),
                                             QJsonObject{{kEndedAt, QJsonValue()}}));
                plan.entityIds.append(value.toString());
            }
            plan.inverse = ActionCall{u"time.restore"_s, QJsonObject{{kId, id}}};
            return plan;
        },
    };
}

} // namespace

QList<ActionDefinition> timeActions()
{
    QList<ActionDefinition> actions{timeStart(), timeStop(), timeUpdate(), timeDiscard()};
    // time.discard names time.restore as its inverse, and this pair supplies it.
    actions.append(catalogue::deleteRestorePair(u"time"_s, kEntries));
    return actions;
}

} // namespace kelu::sync
