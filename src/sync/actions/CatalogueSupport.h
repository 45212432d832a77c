#pragma once

// Building blocks shared by the action groups of the catalogue: payload rules that the
// common rules lack (lists, e-mail addresses, checks across fields), readers of stored
// values that tolerate malformed rows, and builders for the action shapes that recur
// across tables (delete/restore pairs, one-field updates, patches, done/archived flags).

#include "sync/actions/Action.h"
#include "sync/actions/PayloadRules.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace kelu::sync::catalogue
{

using CheckFn = std::function<CheckResult(const QJsonObject&)>;

// A rule over the whole payload, run after the field rules: it sees the payload as given
// (`raw`) and as normalised so far (`checked`) and appends an issue per failure.
using CrossRule =
    std::function<void(const QJsonObject& raw, const QJsonObject& checked, rules::Issues& issues)>;

// A payload check from field rules plus rules across fields; the payload fails as a whole
// when any of them fails.
CheckFn checkWith(QList<rules::Field> fields, CrossRule cross);

// A JSON array of at most `max` entries, each checked by `item` at the path plus its index.
rules::Rule listOf(rules::Rule item, int max);

// Trimmed, lower-cased, at most 254 characters: text without blanks or "@", "@", text, a
// dot and text after the last "@".
rules::Rule email();

// The task fields an action may write, with their limits.
QList<rules::Field> taskFields();

// The value is there and says something: not missing, not null and not an empty text.
bool hasValue(const QJsonObject& row, QStringView field);

// The stored value of a field, null when the row lacks it (the old value of an inverse).
QJsonValue storedOrNull(const QJsonObject& row, QStringView field);

// Milliseconds since the epoch of an ISO 8601 date-time ("2024-05-01T10:00:00.000Z",
// "2024-05-01 12:00+02:00", …); a time without an offset is taken as UTC. Nothing when
// the text is not such a date-time.
std::optional<qint64> instantMs(const QJsonValue& value);

// The id a create action gives its new row: the payload's `id`, else a new one.
QString newRowId(const QJsonObject& payload, const PlanContext& ctx);

// `<prefix>.delete` and `<prefix>.restore` on `table`: payload `id`; each is the other's
// inverse.
QList<ActionDefinition> deleteRestorePair(const QString& prefix, const QString& table);

// An update of one field from one payload value (`id` and `key`). Its inverse is the same
// action with the stored value (none when the row is not stored). With `valueIsEntity`, a
// non-null value (an assignee, a client) is one of the ids the action is about.
ActionDefinition setField(const QString& name, const QString& table, const QString& key, const QString& field,
                          rules::Rule rule, bool valueIsEntity = false);

// An update with a `patch` of the given fields; its inverse is the same action with the
// stored values (none when the row is not stored).
ActionDefinition patchUpdate(const QString& name, const QString& table, QList<rules::Field> fields);

// A boolean `key` that sets `field` to now (true) or null (false). The inverse says
// whether the stored row had the field, so undo brings back the state, not the old time.
ActionDefinition stampFlag(const QString& name, const QString& table, const QString& key,
                           const QString& field);

} // namespace kelu::sync::catalogue
