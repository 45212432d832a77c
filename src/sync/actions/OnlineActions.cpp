/*
 * Builds the actions flagged as online: invitations, member roles, share links, notifications and
 * the Google integration. Each definition joins a payload check to a function that plans one row
 * operation and lists the ids it concerns. Member actions share a target, a project or a client,
 * which the check limits to exactly one and the plan then reads back. Inviting and sharing plan an
 * inverse that refers to the new row's id; a role change has one when the caller supplies the
 * previous role, and the remaining actions have none.
 */
#include "sync/actions/OnlineActions.h"

#include "sync/domain/Ids.h"
#include "sync/domain/Records.h"
#include "sync/actions/CatalogueSupport.h"
#include "sync/actions/Planning.h"

#include <QJsonArray>
#include <QSet>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kId = u"id"_s;
const QString kProjectId = u"project_id"_s;
const QString kClientId = u"client_id"_s;
const QString kUserId = u"user_id"_s;
const QString kRole = u"role"_s;
const QString kPreviousRole = u"previous_role"_s;

// Checks the new role and the previous one alike, so the swapped payload of an inverse role change
// passes the same check.
rules::Rule inviteRole()
{
    return rules::oneOf(values::kInviteRoles);
}

// Member actions aim at a project or a client, never both: the backend keeps one table of
// members for each.
struct Target {
    QString field; // project_id or client_id
    QString id;
    // Any field other than project_id leads to the client table, which is enough because targetOf
    // sets no third field.
    QString membersTable() const { return field == kProjectId ? u"project_members"_s : u"client_members"_s; }
};

// Goes by the presence of the key, not its value, and relies on targetCheck having run: with both
// keys the project would win, with neither the result would be a client with an empty id.
Target targetOf(const QJsonObject& payload)
{
    if (payload.contains(kProjectId))
        return {kProjectId, payload.value(kProjectId).toString()};
    return {kClientId, payload.value(kClientId).toString()};
}

// A check with the two optional target fields of which exactly one must be given.
catalogue::CheckFn targetCheck(QList<rules::Field> fields)
{
    // Prepending client_id first and project_id second puts project_id at the head of the list.
    // Fields are checked in list order, so target issues come before those of the action's own
    // fields.
    fields.prepend(rules::optional(kClientId, rules::uuid()));
    fields.prepend(rules::optional(kProjectId, rules::uuid()));
    return catalogue::checkWith(std::move(fields),
                                [](const QJsonObject& raw, const QJsonObject&, rules::Issues& issues) {
                                    // The two flags are equal when both targets are given or both
                                    // are missing. The payload as given is used, so a malformed
                                    // project_id still counts as a target and is reported by its
                                    // own rule. The empty path places the issue on the payload as
                                    // a whole.
                                    if (raw.contains(kProjectId) == raw.contains(kClientId))
                                        issues.append({u"genau ein Ziel: project_id oder client_id"_s, {}});
                                });
}

ActionDefinition online(QString name, catalogue::CheckFn check,
                        std::function<Plan(const QJsonObject&, const PlanContext&)> plan)
{
    return ActionDefinition{std::move(name), true, std::move(check), std::move(plan)};
}

// An update or delete of one row by `id`, with no inverse.
ActionDefinition byId(QString name, QString table, OpKind kind,
                      std::function<QJsonObject(const PlanContext&)> values)
{
    // The table and the value builder are moved into the lambda because the definition outlives
    // this call.
    return online(std::move(name), rules::check({rules::required(kId, rules::uuid())}),
                  [table = std::move(table), kind, values = std::move(values)](const QJsonObject& payload,
                                                                               const PlanContext& ctx) {
                      const QString id = payload.value(kId).toString();
                      Plan plan;
                      // Deletes pass an empty function, and calling one would throw, hence the
                      // test. Otherwise the values are built while planning, with the context of
                      // that call.
                      plan.ops.append(planning::op(kind, table, id, values ? values(ctx) : QJsonObject{}));
                      plan.entityIds = {id};
                      return plan;
                  });
}

ActionDefinition memberInvite()
{
    using namespace rules;
    return online(u"member.invite"_s,
                  targetCheck({optional(kId, uuid()), required(u"email"_s, catalogue::email()),
                               required(kRole, inviteRole())}),
                  [](const QJsonObject& payload, const PlanContext& ctx) {
                      // The id has to be known at planning time, because the inverse must cancel
                      // this very invitation.
                      const QString id = catalogue::newRowId(payload, ctx);
                      const Target target = targetOf(payload);
                      Plan plan;
                      // The target's field name serves as the key, so the row gets either
                      // project_id or client_id and the other is left out.
                      plan.ops.append(planning::op(OpKind::Insert, u"project_invites"_s, id,
                                                   QJsonObject{{target.field, target.id},
                                                               {u"email"_s, payload.value(u"email")},
                                                               {kRole, payload.value(kRole)}}));
                      plan.inverse = ActionCall{u"invite.cancel"_s, QJsonObject{{kId, id}}};
                      // The invitation touches its project or client too, so both ids are listed.
                      plan.entityIds = {id, target.id};
                      return plan;
                  });
}

ActionDefinition memberSetRole()
{
    using namespace rules;
    return online(
        u"member.set_role"_s,
        targetCheck({required(kUserId, uuid()), required(kRole, inviteRole()),
                     optional(kPreviousRole, inviteRole())}),
        [](const QJsonObject& payload, const PlanContext&) {
            const Target target = targetOf(payload);
            const QString userId = payload.value(kUserId).toString();
            Plan plan;
            // A member row has no id of its own: the operation names the target and
            // carries the member in its values.
            plan.ops.append(planning::op(OpKind::Update, target.membersTable(), target.id,
                                         QJsonObject{{kUserId, userId}, {kRole, payload.value(kRole)}}));
            // The old role is taken from the caller, since the plan does not look up the stored
            // member. The inverse swaps the roles: a change to B with previous role A is undone by
            // a change to A with previous role B, whose own inverse is the first call again.
            // Without a previous role there is nothing to go back to, and no inverse is set.
            if (payload.contains(kPreviousRole))
                plan.inverse = ActionCall{u"member.set_role"_s, QJsonObject{
                                                                    {target.field, target.id},
                                                                    {kUserId, userId},
                                                                    {kRole, payload.value(kPreviousRole)},
                                                                    {kPreviousRole, payload.value(kRole)},
                                                                }};
            plan.entityIds = {target.id, userId};
            return plan;
        });
}

ActionDefinition memberRemove()
{
    using namespace rules;
    return online(u"member.remove"_s, targetCheck({required(kUserId, uuid())}),
                  [](const QJsonObject& payload, const PlanContext&) {
                      const Target target = targetOf(payload);
                      const QString userId = payload.value(kUserId).toString();
                      Plan plan;
                      // As with a role change, the operation's id is that of the project or
                      // client, so the values must carry the user id to say which member goes. No
                      // inverse is set, and the payload does not hold the role that adding the
                      // member again would need.
                      plan.ops.append(planning::op(OpKind::Delete, target.membersTable(), target.id,
                                                   QJsonObject{{kUserId, userId}}));
                      plan.entityIds = {target.id, userId};
                      return plan;
                  });
}

ActionDefinition shareCreate()
{
    using namespace rules;
    return online(u"share.create"_s, check({optional(kId, uuid()), required(kProjectId, uuid())}),
                  [](const QJsonObject& payload, const PlanContext& ctx) {
                      const QString id = catalogue::newRowId(payload, ctx);
                      const QString projectId = payload.value(kProjectId).toString();
                      Plan plan;
                      // The link refers to its project through a type and an id, so the payload's
                      // project_id is stored as entity_id.
                      plan.ops.append(planning::op(OpKind::Insert, u"share_links"_s, id,
                                                   QJsonObject{{u"entity_type"_s, u"project_status"_s},
                                                               {u"entity_id"_s, projectId},
                                                               {u"created_by"_s, ctx.userId}}));
                      // Revoking is planned as an update that stamps revoked_at, not as a delete
                      // of the link's row.
                      plan.inverse = ActionCall{u"share.revoke"_s, QJsonObject{{kId, id}}};
                      plan.entityIds = {id, projectId};
                      return plan;
                  });
}

// "new", or the id of an existing list.
rules::Rule googleTarget()
{
    // The word "new" must match exactly, so "New" fails. An accepted id is returned in the case it
    // was given; googleTasksConfig folds the case itself when it compares.
    return
        [](const QJsonValue& v, const QStringList& path, rules::Issues& issues) -> std::optional<QJsonValue> {
            if (v.isString() && (v.toString() == u"new" || isUuid(v.toString())))
                return v;
            issues.append({u"„new“ oder eine ID erwartet"_s, path});
            return std::nullopt;
        };
}

// The Google Tasks configuration: a mode and the chosen Google lists. One Google list has
// one target, and two Google lists never share an existing list.
rules::Rule googleTasksConfig()
{
    using namespace rules;
    Rule shape = object({
        required(u"mode"_s, oneOf({u"lists"_s, u"separate"_s})),
        required(u"lists"_s, catalogue::listOf(object({required(kId, trimmedText(1, 200)),
                                                       required(u"target"_s, googleTarget())}),
                                               50)),
    });
    // The shape is checked first and a failure ends the rule, so the duplicate search below can
    // read the entries without testing types again.
    return [shape = std::move(shape)](const QJsonValue& v, const QStringList& path,
                                      Issues& issues) -> std::optional<QJsonValue> {
        auto checked = shape(v, path, issues);
        if (!checked)
            return std::nullopt;
        // Read from the normalised value, in which ids are already trimmed: " a " and "a"
        // therefore count as the same Google list.
        const QJsonArray lists = checked->toObject().value(u"lists").toArray();
        QSet<QString> ids;
        QSet<QString> targets;
        // A flag instead of an early return lets one pass report each duplicate.
        bool ok = true;
        for (qsizetype i = 0; i < lists.size(); ++i) {
            const QJsonObject entry = lists.at(i).toObject();
            // Points at the entry, not at its field: for the third entry of a payload's config the
            // path is config, lists, 2.
            const QStringList at = path + QStringList{u"lists"_s, QString::number(i)};
            const QString id = entry.value(kId).toString();
            if (ids.contains(id)) {
                issues.append({u"doppelte Google-Liste"_s, at});
                ok = false;
            }
            ids.insert(id);
            const QString target = entry.value(u"target").toString();
            // Several Google lists may each ask for a new list, so "new" is kept out of the
            // duplicate search.
            if (target == u"new")
                continue;
            // UUID texts may come in either case; they name the same list.
            const QString key = target.toLower();
            // With targets "new", "new", an id in capitals and the same id in small letters, only
            // the fourth entry is reported. The folded text is used for comparing alone; the
            // returned configuration keeps the original spelling.
            if (targets.contains(key)) {
                issues.append({u"doppeltes Ziel"_s, at});
                ok = false;
            }
            targets.insert(key);
        }
        if (!ok)
            return std::nullopt;
        return checked;
    };
}

ActionDefinition googleConfigureTasks()
{
    using namespace rules;
    return online(u"google.configure_tasks"_s,
                  check({required(kId, uuid()), required(u"config"_s, googleTasksConfig())}),
                  [](const QJsonObject& payload, const PlanContext&) {
                      const QString id = payload.value(kId).toString();
                      Plan plan;
                      // The configuration is written as one value: the check requires both mode
                      // and lists, so a caller sends it whole and not as a patch.
                      plan.ops.append(
                          planning::op(OpKind::Update, u"integrations"_s, id,
                                       QJsonObject{{u"tasks_config"_s, payload.value(u"config")}}));
                      plan.entityIds = {id};
                      return plan;
                  });
}

} // namespace

QList<ActionDefinition> onlineActions()
{
    // Makes a value builder for byId. The field is captured by copy because the inner function is
    // called long after this one returns, and the time is read while planning, not when the
    // catalogue is built.
    auto now = [](const QString& field) {
        return [field](const PlanContext& ctx) { return QJsonObject{{field, ctx.nowIso()}}; };
    };
    return {
        memberInvite(),
        byId(u"invite.cancel"_s, u"project_invites"_s, OpKind::Delete, {}),
        memberSetRole(),
        memberRemove(),
        shareCreate(),
        byId(u"share.revoke"_s, u"share_links"_s, OpKind::Update, now(u"revoked_at"_s)),
        byId(u"notification.read"_s, u"notifications"_s, OpKind::Update, now(u"read_at"_s)),
        byId(u"google.disconnect"_s, u"integrations"_s, OpKind::Delete, {}),
        googleConfigureTasks(),
    };
}

} // namespace kelu::sync
