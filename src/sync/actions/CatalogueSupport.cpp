/*
 * Supplies the building blocks from which action definitions are put together: payload rules,
 * small readers of row values, and factories for common kinds of action. Each factory pairs a
 * check with a plan; the plan receives the payload that the check has normalised, emits an
 * operation and describes the inverse as another action call. Plans run before the mutation is
 * applied, so the row they read still holds the old values that the inverse needs.
 */
#include "sync/actions/CatalogueSupport.h"

#include "sync/domain/Records.h"

#include "sync/actions/Planning.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace kelu::sync::catalogue
{

using namespace Qt::StringLiterals;

namespace
{

const QString kId = u"id"_s;

} // namespace

CheckFn checkWith(QList<rules::Field> fields, CrossRule cross)
{
    return [base = rules::check(std::move(fields)), cross = std::move(cross)](const QJsonObject& payload) {
        CheckResult result = base(payload);
        // Runs even when single fields have failed, so the cross rule must cope with missing or
        // unfit values. It gets both the raw and the normalised payload and adds its issues to the
        // same list.
        cross(payload, result.payload, result.issues);
        return result;
    };
}

rules::Rule listOf(rules::Rule item, int max)
{
    return [item = std::move(item), max](const QJsonValue& v, const QStringList& path,
                                         rules::Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isArray()) {
            issues.append(ActionIssue{u"Liste erwartet"_s, path});
            return std::nullopt;
        }
        const QJsonArray in = v.toArray();
        // An overlong list is refused as a whole before its entries are checked, which gives one
        // issue instead of one per entry. An empty list passes.
        if (in.size() > max) {
            issues.append(ActionIssue{u"höchstens %1 Einträge"_s.arg(max), path});
            return std::nullopt;
        }
        QJsonArray out;
        bool ok = true;
        // The loop goes on after a failure, so that every bad entry is reported. The position
        // joins the path: the third entry of a list at {"tags"} reports at {"tags", "2"}.
        for (qsizetype i = 0; i < in.size(); ++i) {
            QStringList at = path;
            at.append(QString::number(i));
            if (auto checked = item(in.at(i), at, issues))
                out.append(*checked);
            else
                ok = false;
        }
        if (!ok)
            return std::nullopt;
        return QJsonValue(out);
    };
}

rules::Rule email()
{
    static const QRegularExpression form(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    return [text = rules::text(1, limits::kInviteEmailMax, true, true)](
               const QJsonValue& v, const QStringList& path,
               rules::Issues& issues) -> std::optional<QJsonValue> {
        auto normalised = text(v, path, issues);
        if (!normalised)
            return std::nullopt;
        // The dot must follow the last "@", so the domain part is matched on its own.
        const QString address = normalised->toString();
        if (!form.match(address).hasMatch()) {
            issues.append(ActionIssue{u"ungültige E-Mail-Adresse"_s, path});
            return std::nullopt;
        }
        return normalised;
    };
}

// Missing, null and empty text count as no value; 0 and false count as values.
bool hasValue(const QJsonObject& row, QStringView field)
{
    const QJsonValue v = row.value(field);
    if (v.isUndefined() || v.isNull())
        return false;
    return !(v.isString() && v.toString().isEmpty());
}

// Needed for inverse payloads: a QJsonObject drops a key whose value is undefined, and the undo
// would then lack a required field. Null keeps the key.
QJsonValue storedOrNull(const QJsonObject& row, QStringView field)
{
    const QJsonValue v = row.value(field);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

std::optional<qint64> instantMs(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return parseInstantMs(value.toString());
}

QString newRowId(const QJsonObject& payload, const PlanContext& ctx)
{
    // A given id is taken as it stands, so its form must have been checked before; a new id is
    // drawn only when the payload has no text there.
    const QJsonValue given = payload.value(kId);
    return given.isString() ? given.toString() : ctx.newId();
}

QList<ActionDefinition> deleteRestorePair(const QString& prefix, const QString& table)
{
    const QString deleteName = prefix + u".delete"_s;
    const QString restoreName = prefix + u".restore"_s;
    // The table is captured by reference only for the calls below; the inner plan copies it, since
    // it outlives this function.
    auto one = [&table](QString name, OpKind kind, QString inverse) {
        return ActionDefinition{
            std::move(name),
            false,
            rules::check({rules::required(kId, rules::uuid())}),
            [table, kind, inverse](const QJsonObject& payload, const PlanContext&) {
                const QString id = payload.value(kId).toString();
                Plan plan;
                plan.ops.append(planning::op(kind, table, id));
                // Each action of the pair names the other as its inverse. The row is not looked
                // up, so an inverse exists even when the store does not hold the row.
                plan.inverse = ActionCall{inverse, QJsonObject{{kId, id}}};
                plan.entityIds = {id};
                return plan;
            },
        };
    };
    return {one(deleteName, OpKind::Delete, restoreName), one(restoreName, OpKind::Restore, deleteName)};
}

// The payload calls the value `key` while the row calls it `field`; the inverse goes back through
// the same action and so uses `key` again. With "A" stored and "B" given, the operation writes "B"
// and the inverse carries "A". The undo passes the same check, so `rule` must accept null wherever
// the field may be empty.
ActionDefinition setField(const QString& name, const QString& table, const QString& key, const QString& field,
                          rules::Rule rule, bool valueIsEntity)
{
    return ActionDefinition{
        name,
        false,
        rules::check({rules::required(kId, rules::uuid()), rules::required(key, std::move(rule))}),
        [=](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const QJsonValue value = payload.value(key);
            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, table, id, QJsonObject{{field, value}}));
            // Without a stored row the old value is unknown, so the plan has no inverse and the
            // edit cannot be undone.
            if (const auto stored = ctx.get(table, id))
                plan.inverse = ActionCall{name, QJsonObject{{kId, id}, {key, storedOrNull(*stored, field)}}};
            plan.entityIds = {id};
            // A null value, which clears a reference, names no second entity.
            if (valueIsEntity && value.isString())
                plan.entityIds.append(value.toString());
            return plan;
        },
    };
}

ActionDefinition patchUpdate(const QString& name, const QString& table, QList<rules::Field> fields)
{
    return ActionDefinition{
        name,
        false,
        rules::check({rules::required(kId, rules::uuid()),
                      rules::required(u"patch"_s, rules::patch(std::move(fields)))}),
        [=](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const QJsonObject changes = payload.value(u"patch").toObject();
            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, table, id, changes));
            // The old values are picked by the keys of the checked patch, so the inverse is itself
            // a patch for this action.
            if (const auto stored = ctx.get(table, id))
                plan.inverse = ActionCall{
                    name, QJsonObject{{kId, id}, {u"patch"_s, planning::oldValues(*stored, changes)}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// Maps a boolean in the payload to a time in the row: true writes the current time, false writes
// null.
ActionDefinition stampFlag(const QString& name, const QString& table, const QString& key,
                           const QString& field)
{
    return ActionDefinition{
        name,
        false,
        rules::check({rules::required(kId, rules::uuid()), rules::required(key, rules::boolean())}),
        [=](const QJsonObject& payload, const PlanContext& ctx) {
            const QString id = payload.value(kId).toString();
            const bool on = payload.value(key).toBool();
            Plan plan;
            plan.ops.append(planning::op(OpKind::Update, table, id,
                                         QJsonObject{{field, on ? QJsonValue(ctx.nowIso()) : QJsonValue()}}));
            // The inverse carries only whether the field had a value, not its time: an undo that
            // switches the flag on again writes the time of the undo.
            if (const auto stored = ctx.get(table, id))
                plan.inverse = ActionCall{name, QJsonObject{{kId, id}, {key, hasValue(*stored, field)}}};
            plan.entityIds = {id};
            return plan;
        },
    };
}

// All fields are optional, so a patch may name just those it changes. Those wrapped in nullable
// can be cleared with null; title, priority and sort_key are not wrapped. patchUpdate writes a
// patch under its own keys, so for use there the names must match the row's fields.
QList<rules::Field> taskFields()
{
    using namespace rules;
    return {
        optional(QStringLiteral("title"), trimmedText(limits::kTaskTitleMin, limits::kTaskTitleMax)),
        optional(QStringLiteral("notes"), nullable(text(0, limits::kTaskNotesMax))),
        optional(QStringLiteral("priority"), integer(limits::kPriorityMin, limits::kPriorityMax)),
        optional(QStringLiteral("due_date"), nullable(date())),
        optional(QStringLiteral("due_time"), nullable(timeOfDay())),
        optional(QStringLiteral("duration_min"),
                 nullable(integer(limits::kDurationMinMin, limits::kDurationMinMax))),
        optional(QStringLiteral("recurrence_rule"), nullable(text(0, limits::kRecurrenceRuleMax))),
        optional(QStringLiteral("project_id"), nullable(uuid())),
        optional(QStringLiteral("list_id"), nullable(uuid())),
        optional(QStringLiteral("assignee_id"), nullable(uuid())),
        optional(QStringLiteral("sort_key"), sortKey()),
    };
}

} // namespace kelu::sync::catalogue
