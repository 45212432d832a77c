#pragma once

#include "sync/actions/Action.h"

#include <QJsonValue>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// Building blocks of the payload checks. A rule takes a JSON value and the path it sits at,
// appends an issue for each failed check and answers the normalised value, or nothing
// when the value fails.
namespace kelu::sync::rules
{

using Issues = QList<ActionIssue>;
using Rule = std::function<std::optional<QJsonValue>(const QJsonValue& value, const QStringList& path,
                                                     Issues& issues)>;

// Text of min to max UTF-16 units (after trimming when asked), lower-cased when asked.
Rule text(int min, int max, bool trim = false, bool lower = false);
inline Rule trimmedText(int min, int max)
{
    return text(min, max, true);
}
// The inner rule, or null.
Rule nullable(Rule inner);
Rule uuid();
Rule date();      // "YYYY-MM-DD"
Rule timeOfDay(); // "HH:MM"
Rule color();     // "#RRGGBB"
Rule sortKey();
Rule timestamp(); // ISO 8601 date-time with an offset
Rule integer(int min, int max);
Rule boolean();
Rule oneOf(QStringList allowed);
// One of a list of allowed values declared in Records.h.
template <std::size_t N> Rule oneOf(const std::array<const char*, N>& allowed)
{
    QStringList texts;
    for (const char* value : allowed)
        texts.append(QString::fromLatin1(value));
    return oneOf(std::move(texts));
}
Rule map(); // any JSON object, kept as is

struct Field {
    QString name;
    Rule rule;
    bool required = false;
};
inline Field required(QString name, Rule rule)
{
    return Field{std::move(name), std::move(rule), true};
}
inline Field optional(QString name, Rule rule)
{
    return Field{std::move(name), std::move(rule), false};
}

// An object of these fields; other fields are dropped. With `nonEmpty`, an object without
// any of the fields fails with "leere Änderung" (a patch).
Rule object(QList<Field> fields, bool nonEmpty = false);
inline Rule patch(QList<Field> fields)
{
    return object(std::move(fields), true);
}

// A payload check from an object rule.
std::function<CheckResult(const QJsonObject&)> check(QList<Field> fields);

} // namespace kelu::sync::rules
