/*
 * Builds the catalogue entries that create, change, archive, delete and restore lists and clients.
 * Each entry pairs a payload check with a function that turns the payload into a plan: a row
 * operation, the inverse call and the ids concerned. The two create actions are written out here,
 * as they fill in the owner and default values; the others come from the shared builders. A create
 * names its inverse by text, so that text must match the prefix given to the delete/restore pair.
 */
#include "sync/actions/ListClientActions.h"

#include "sync/domain/Records.h"
#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/Planning.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kLists = u"lists"_s;
const QString kClients = u"clients"_s;
const QString kId = u"id"_s;
const QString kName = u"name"_s;
const QString kSortKey = u"sort_key"_s;
const QString kClientId = u"client_id"_s;

rules::Rule listName()
{
    return rules::trimmedText(limits::kListNameMin, limits::kListNameMax);
}

rules::Rule clientName()
{
    return rules::trimmedText(limits::kClientNameMin, limits::kClientNameMax);
}

// Null passes as well as an empty text; null is also what a new client gets when the payload has
// no notes.
rules::Rule clientNotes()
{
    return rules::nullable(rules::text(0, limits::kClientNotesMax));
}

ActionDefinition listCreate()
{
    using namespace rules;
    return ActionDefinition{
        u"list.create"_s,
        false,
        check({optional(kId, uuid()), required(kName, listName()), optional(kSortKey, sortKey())}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            // Resolved once, since the insert, the inverse and the entity ids must all name the
            // same row.
            const QString id = catalogue::newRowId(payload, ctx);
            // Without a sort key in the payload the lookup yields an undefined value, and toString
            // then returns the default passed to it.
            const QJsonObject values{
                {u"owner_id"_s, ctx.userId},
                {kName, payload.value(kName)},
                {kSortKey, payload.value(kSortKey).toString(QLatin1String(defaults::kSortKey))},
            };
            Plan plan;
            plan.ops.append(planning::op(OpKind::Insert, kLists, id, values));
            plan.inverse = ActionCall{u"list.delete"_s, QJsonObject{{kId, id}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

ActionDefinition clientCreate()
{
    using namespace rules;
    return ActionDefinition{
        u"client.create"_s,
        false,
        check({
            optional(kId, uuid()),
            required(kName, clientName()),
            optional(u"color"_s, color()),
            optional(u"notes"_s, clientNotes()),
            optional(kSortKey, sortKey()),
        }),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = catalogue::newRowId(payload, ctx);
            // Defaults go in first and the loop overwrites them: {name: "Studio", color:
            // "#112233"} ends with that colour, null notes and the default sort key.
            QJsonObject values{{u"color"_s, QLatin1String(defaults::kColor)},
                               {u"notes"_s, QJsonValue()},
                               {kSortKey, QLatin1String(defaults::kSortKey)}};
            // Each payload key but the id becomes a value of the row, so a field added to the
            // check above is stored without a change here. The id goes to the operation
            // separately.
            for (auto it = payload.begin(); it != payload.end(); ++it)
                if (it.key() != kId)
                    values.insert(it.key(), it.value());
            // Set after the loop, so the owner is the current user whatever the payload holds.
            values.insert(u"owner_id"_s, ctx.userId);

            Plan plan;
            plan.ops.append(planning::op(OpKind::Insert, kClients, id, values));
            plan.inverse = ActionCall{u"client.delete"_s, QJsonObject{{kId, id}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

} // namespace

QList<ActionDefinition> listClientActions()
{
    using namespace rules;
    QList<ActionDefinition> actions{
        listCreate(),
        catalogue::setField(u"list.rename"_s, kLists, kName, kName, listName()),
        catalogue::setField(u"list.move"_s, kLists, kSortKey, kSortKey, sortKey()),
        catalogue::setField(u"list.assign_client"_s, kLists, kClientId, kClientId, nullable(uuid()), true),
        clientCreate(),
        catalogue::patchUpdate(u"client.update"_s, kClients,
                               {
                                   optional(kName, clientName()),
                                   optional(u"color"_s, color()),
                                   optional(u"notes"_s, clientNotes()),
                                   optional(kSortKey, sortKey()),
                               }),
        catalogue::stampFlag(u"client.archive"_s, kClients, u"archived"_s, u"archived_at"_s),
    };
    // Deleting a list or a client leaves its tasks, projects and lists in place.
    actions.append(catalogue::deleteRestorePair(u"list"_s, kLists));
    actions.append(catalogue::deleteRestorePair(u"client"_s, kClients));
    return actions;
}

} // namespace kelu::sync
