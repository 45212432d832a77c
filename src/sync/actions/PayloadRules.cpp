/*
 * Implements the rules that validate and normalise action payloads. Each factory returns a
 * function that either answers the accepted value or appends an issue with its path and answers
 * nothing. Rules nest: an object runs the rule of each field with the path extended by the field's
 * name, and nullable wraps another rule. The check at the end turns an object rule into the
 * function an action definition holds. The rules keep no state between calls; issues gather in the
 * list the caller passes along.
 */
#include "sync/actions/PayloadRules.h"

#include "sync/domain/Records.h"
#include "sync/domain/SortKey.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace kelu::sync::rules
{

using namespace Qt::StringLiterals;

namespace
{

// Returns the empty optional so that a rule can report and give up in a single return statement.
std::nullopt_t fail(Issues& issues, const QStringList& path, QString message)
{
    issues.append(ActionIssue{std::move(message), path});
    return std::nullopt;
}

// The compiled expression is shared, so copying the rule does not compile it again. A match may
// start anywhere in the text, which is why the callers' expressions bring their own anchors.
Rule pattern(QString expression, QString message)
{
    auto re = std::make_shared<const QRegularExpression>(std::move(expression));
    return [re, message](const QJsonValue& v, const QStringList& path,
                         Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString() || !re->match(v.toString()).hasMatch())
            return fail(issues, path, message);
        return v;
    };
}

} // namespace

// Trimming and lower-casing come before measuring, so the limits apply to the text that is
// returned. With min 1 and trimming, three blanks shrink to length 0 and fail as empty.
Rule text(int min, int max, bool trim, bool lower)
{
    return [=](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString())
            return fail(issues, path, u"Text erwartet"_s);
        QString s = v.toString();
        if (trim)
            s = s.trimmed();
        if (lower)
            s = s.toLower();
        if (s.size() < min)
            return fail(issues, path,
                        min == 1 ? u"darf nicht leer sein"_s : u"mindestens %1 Zeichen"_s.arg(min));
        if (s.size() > max)
            return fail(issues, path, u"höchstens %1 Zeichen"_s.arg(max));
        return QJsonValue(s);
    };
}

Rule nullable(Rule inner)
{
    return [inner = std::move(inner)](const QJsonValue& v, const QStringList& path,
                                      Issues& issues) -> std::optional<QJsonValue> {
        // Only a JSON null is let through here; an undefined value still goes to the inner rule.
        if (v.isNull())
            return v;
        return inner(v, path, issues);
    };
}

Rule uuid()
{
    return [](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString() || !isUuid(v.toString()))
            return fail(issues, path, u"ungültige ID"_s);
        return v;
    };
}

Rule date()
{
    return pattern(u"^\\d{4}-\\d{2}-\\d{2}$"_s, u"YYYY-MM-DD"_s);
}

Rule timeOfDay()
{
    // Hours need two digits and end at 23: "09:05" and "23:59" pass, "9:05" and "24:00" fail.
    return pattern(u"^([01]\\d|2[0-3]):[0-5]\\d$"_s, u"HH:MM"_s);
}

Rule color()
{
    // Hex digits pass in either case and are returned as given.
    return pattern(u"^#[0-9A-Fa-f]{6}$"_s, u"Farbe als #RRGGBB"_s);
}

Rule sortKey()
{
    return [](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString() || !isValidSortKey(v.toString()))
            return fail(issues, path, u"ungültiger Sortierschlüssel"_s);
        return v;
    };
}

Rule timestamp()
{
    return [](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString() || !isTimestampWithOffset(v.toString()))
            return fail(issues, path, u"Zeitpunkt mit Zeitzone erwartet"_s);
        return v;
    };
}

Rule integer(int min, int max)
{
    return [=](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        const double d = v.toDouble();
        if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d))
            return fail(issues, path, u"ganze Zahl erwartet"_s);
        if (d < min || d > max)
            return fail(issues, path, u"zwischen %1 und %2"_s.arg(min).arg(max));
        // The range test has already confined the number to int limits, so the conversion loses
        // nothing.
        return QJsonValue(qint64(d));
    };
}

Rule boolean()
{
    return [](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isBool())
            return fail(issues, path, u"Wahrheitswert erwartet"_s);
        return v;
    };
}

Rule oneOf(QStringList allowed)
{
    return [allowed = std::move(allowed)](const QJsonValue& v, const QStringList& path,
                                          Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isString() || !allowed.contains(v.toString()))
            return fail(issues, path, u"eines von: "_s + allowed.join(u", "_s));
        return v;
    };
}

Rule map()
{
    return [](const QJsonValue& v, const QStringList& path, Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isObject())
            return fail(issues, path, u"Objekt erwartet"_s);
        return v;
    };
}

Rule object(QList<Field> fields, bool nonEmpty)
{
    return [fields = std::move(fields), nonEmpty](const QJsonValue& v, const QStringList& path,
                                                  Issues& issues) -> std::optional<QJsonValue> {
        if (!v.isObject())
            return fail(issues, path, u"Objekt erwartet"_s);
        const QJsonObject in = v.toObject();
        QJsonObject out;
        bool ok = true;
        // Walks the declared fields, not the given ones, which is how unknown fields get dropped.
        // It goes on after a failure so that one pass reports the issues of all fields.
        for (const Field& f : fields) {
            const QJsonValue value = in.value(f.name);
            QStringList at = path;
            at.append(f.name);
            // A missing key reads as undefined, unlike an explicit null. A null goes to the
            // field's rule, even for an optional field, and fails there unless the rule accepts
            // null.
            if (value.isUndefined()) {
                if (f.required) {
                    fail(issues, at, u"Pflichtfeld fehlt"_s);
                    ok = false;
                }
                continue;
            }
            if (auto checked = f.rule(value, at, issues))
                out.insert(f.name, *checked);
            else
                ok = false;
        }
        // Tested only when no field failed, so a patch with one bad field is not also reported as
        // empty. A patch holding nothing but unknown fields does count as empty.
        if (ok && nonEmpty && out.isEmpty())
            return fail(issues, path, u"leere Änderung"_s);
        if (!ok)
            return std::nullopt;
        return QJsonValue(out);
    };
}

std::function<CheckResult(const QJsonObject&)> check(QList<Field> fields)
{
    Rule rule = object(std::move(fields));
    return [rule = std::move(rule)](const QJsonObject& payload) {
        CheckResult result;
        // The root path is empty, so an issue of a top-level field carries just that field's name.
        // The payload is set only on success; after a failure the result holds the issues and no
        // partly checked values.
        if (auto checked = rule(QJsonValue(payload), {}, result.issues))
            result.payload = checked->toObject();
        return result;
    };
}

} // namespace kelu::sync::rules
