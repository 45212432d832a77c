/*
 * Translates the table API's URLs and JSON arguments into parameterised SQL. A path is first split
 * into a table or procedure target; the matching translate function then looks names up in the
 * schema and parses the parts of the query with helpers. Table, column and procedure names enter
 * the SQL text quoted and taken from the schema, while client values go through one Parameters
 * object, which numbers the placeholders across the whole statement. A helper that cannot accept
 * its input returns a RestRefusal, and the translation stops with it instead of a statement.
 */
#include "rest/RestQuery.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace kelu::backend
{

namespace
{

constexpr int kMaxLimit = 10000;
constexpr qint64 kMaxOffset = 1000000000;
// Each item uses two arguments, its name and its value, so 40 items make 80.
constexpr int kMaxSelected = 40;    // json_build_object takes at most 100 arguments
constexpr int kMaxListItems = 1000; // values of one in.(…) filter

RestRefusal syntaxError(const QString& message)
{
    return {400, QStringLiteral("PGRST100"), message};
}

// PostgreSQL keeps at most 63 bytes of a name; with only ASCII accepted, characters and bytes
// count the same. A digit may not come first: c1 passes, 1c does not.
bool isIdentifier(QStringView text)
{
    if (text.isEmpty() || text.size() > 63)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Unlike an identifier, a key may begin with a digit, so an array index such as 0 passes.
bool isJsonKey(QStringView text)
{
    if (text.isEmpty() || text.size() > 63)
        return false;
    for (QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

// The cap of ten digits keeps the later toLongLong from overflowing: the largest value is
// 9999999999.
bool isDigits(QStringView text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Identifiers reach the text only from the whitelist; quoting them still keeps a reserved
// word such as "order" a plain name.
QByteArray quoted(const QString& identifier)
{
    QByteArray name = identifier.toUtf8();
    name.replace('"', "\"\"");
    return '"' + name + '"';
}

// Collects bound values and hands out their placeholders in order.
class Parameters
{
public:
    // Appending before counting makes the numbers start at 1: the first text value yields
    // $1::text. The type goes into the SQL as written, so it must come from the schema or a
    // literal, not from the request.
    QByteArray bind(const PgParam& value, const QByteArray& type)
    {
        m_values.append(value);
        return '$' + QByteArray::number(m_values.size()) + "::" + type;
    }
    // Moves the values out, so it is called last, once the placeholders are all in the SQL.
    QList<PgParam> take() { return std::move(m_values); }

private:
    QList<PgParam> m_values;
};

// ---------------------------------------------------------------------------------------
// select=

struct JsonStep {
    QString key;
    bool asText = false; // ->> rather than ->
};

struct Selected {
    QString outputName;
    const RestColumn* column = nullptr;
    QList<JsonStep> path;
};

RestRefusal unknownColumn(const RestTable& table, QStringView name)
{
    return {400, QStringLiteral("42703"),
            QStringLiteral("column %1.%2 does not exist").arg(table.name, name.toString())};
}

// Reads alias:column->key->>key, where alias and path are optional. For n:meta->a->>b the alias is
// n, the column meta, and the steps are a as JSON and b as text.
std::variant<Selected, RestRefusal> parseSelectItem(const RestTable& table, QStringView item)
{
    Selected selected;
    QStringView rest = item;
    QString alias;
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
        alias = rest.first(colon).toString();
        rest = rest.sliced(colon + 1);
        if (!isIdentifier(alias))
            return syntaxError(QStringLiteral("invalid alias in select: %1").arg(item.toString()));
    }
    const qsizetype arrow = rest.indexOf(u"->");
    const QStringView columnName = arrow < 0 ? rest : rest.first(arrow);
    if (!isIdentifier(columnName))
        return syntaxError(QStringLiteral("invalid column in select: %1").arg(item.toString()));
    selected.column = table.column(columnName);
    if (!selected.column)
        return unknownColumn(table, columnName);
    if (arrow >= 0) {
        if (!selected.column->isJson())
            return syntaxError(QStringLiteral("%1 is not a JSON column").arg(columnName.toString()));
        QStringView path = rest.sliced(arrow);
        while (!path.isEmpty()) {
            JsonStep step;
            // The longer arrow is tested first, since ->> also starts with -> and would leave > in
            // the key.
            if (path.startsWith(u"->>")) {
                step.asText = true;
                path = path.sliced(3);
            } else if (path.startsWith(u"->")) {
                path = path.sliced(2);
            } else {
                return syntaxError(QStringLiteral("invalid JSON path in select: %1").arg(item.toString()));
            }
            const qsizetype next = path.indexOf(u"->");
            step.key = (next < 0 ? path : path.first(next)).toString();
            path = next < 0 ? QStringView() : path.sliced(next);
            // The ->> operator yields plain text, which cannot be stepped into, so it must be
            // last: a->>b->c is refused. A trailing arrow fails too, because its key is empty.
            if (!isJsonKey(step.key) || (step.asText && !path.isEmpty()))
                return syntaxError(QStringLiteral("invalid JSON path in select: %1").arg(item.toString()));
            selected.path.append(step);
        }
    }
    // Without an alias the last key names the output, so meta->a->>b comes out as b.
    selected.outputName = !alias.isEmpty()           ? alias
                          : !selected.path.isEmpty() ? selected.path.last().key
                                                     : selected.column->name;
    return selected;
}

// The operators group from the left, so steps are appended in path order: meta->0->>b becomes
// "meta" -> $3::integer ->> $4::text when two values were bound before.
QByteArray selectExpression(const Selected& selected, Parameters& params)
{
    QByteArray expression = quoted(selected.column->name);
    for (const JsonStep& step : selected.path) {
        // A number steps into an array, anything else names an object member.
        const bool index = isDigits(step.key);
        expression += step.asText ? " ->> " : " -> ";
        expression += params.bind(step.key.toUtf8(), index ? "integer" : "text");
    }
    return expression;
}

// ---------------------------------------------------------------------------------------
// Filters

// in.(a,b,"c,d"): items split on commas outside double quotes; inside quotes a backslash
// escapes the next character. Parentheses may appear only quoted.
std::optional<QStringList> parseList(QStringView text)
{
    if (text.size() < 2 || text.front() != u'(' || text.back() != u')')
        return std::nullopt;
    const QStringView inner = text.sliced(1, text.size() - 2);
    QStringList items;
    QString current;
    // For (a,"b,c","") the items are a, then b,c, then an empty string. quotedItem records that an
    // item had quotes, which is what lets it be empty; afterQuotes says the quotes have closed, so
    // only a comma or the end may follow.
    bool quotedItem = false;
    bool inQuotes = false;
    bool afterQuotes = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (inQuotes) {
            // A backslash with nothing after it is kept as text, but the quote is then unclosed
            // and the list is refused.
            if (c == u'\\' && i + 1 < inner.size()) {
                current += inner[++i];
            } else if (c == u'"') {
                inQuotes = false;
                afterQuotes = true;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u',') {
            if (current.isEmpty() && !quotedItem)
                return std::nullopt;
            items.append(current);
            current.clear();
            quotedItem = afterQuotes = false;
            continue;
        }
        if (afterQuotes)
            return std::nullopt; // text after a closing quote
        if (c == u'"') {
            if (!current.isEmpty())
                return std::nullopt;
            inQuotes = quotedItem = true;
            continue;
        }
        if (c == u'(' || c == u')')
            return std::nullopt;
        current += c;
    }
    // The last item has no comma to close it, so the test for an empty item is repeated here; it
    // also refuses ().
    if (inQuotes || (current.isEmpty() && !quotedItem))
        return std::nullopt;
    items.append(current);
    return items;
}

std::variant<QByteArray, RestRefusal> filterCondition(const RestTable& table, const QString& columnName,
                                                      QStringView expression, Parameters& params)
{
    if (!isIdentifier(columnName))
        return syntaxError(QStringLiteral("invalid filter: %1").arg(columnName));
    const RestColumn* column = table.column(columnName);
    if (!column)
        return unknownColumn(table, columnName);
    // Only the first dot splits, so eq.1.5 compares with 1.5. A missing dot or an empty operator
    // is refused.
    const qsizetype dot = expression.indexOf(u'.');
    if (dot <= 0)
        return syntaxError(QStringLiteral("invalid filter on %1").arg(columnName));
    const QStringView op = expression.first(dot);
    const QStringView value = expression.sliced(dot + 1);
    const QByteArray target = quoted(column->name);

    static const std::pair<const char16_t*, const char*> comparisons[] = {
        {u"eq", "="}, {u"neq", "<>"}, {u"gt", ">"}, {u"gte", ">="}, {u"lt", "<"}, {u"lte", "<="},
    };
    // On an integer column age, gte.18 gives "age" >= $1::integer if nothing was bound before. The
    // value is not checked here; one that does not fit the type fails in the database. On a text
    // column eq.null compares with the word null, while is.null tests for SQL null.
    for (const auto& [name, sqlOperator] : comparisons) {
        if (op == QStringView(name))
            return target + ' ' + sqlOperator + ' ' + params.bind(value.toUtf8(), column->type);
    }
    if (op == u"is") {
        const QString lowered = value.toString().toLower();
        if (lowered == u"null")
            return target + " is null";
        if ((lowered == u"true" || lowered == u"false") && column->type == "boolean")
            return target + (lowered == u"true" ? " is true" : " is false");
        return syntaxError(QStringLiteral("invalid value for is on %1").arg(columnName));
    }
    if (op == u"in") {
        const std::optional<QStringList> items = parseList(value);
        // An accepted list has at least one item, so the SQL never reads in ().
        if (!items || items->size() > kMaxListItems)
            return syntaxError(QStringLiteral("invalid list for in on %1").arg(columnName));
        QByteArray placeholders;
        for (const QString& item : *items) {
            if (!placeholders.isEmpty())
                placeholders += ", ";
            placeholders += params.bind(item.toUtf8(), column->type);
        }
        return target + " in (" + placeholders + ')';
    }
    if (op == u"cs") {
        // Only the outer braces are checked; PostgreSQL parses the array text when it casts the
        // parameter.
        if (!column->isArray() || !value.startsWith(u'{') || !value.endsWith(u'}'))
            return syntaxError(
                QStringLiteral("cs needs an array column and a {…} value: %1").arg(columnName));
        return target + " @> " + params.bind(value.toUtf8(), column->type);
    }
    return syntaxError(QStringLiteral("unknown operator %1 on %2").arg(op.toString(), columnName));
}

// ---------------------------------------------------------------------------------------
// order=

std::variant<QByteArray, RestRefusal> orderClause(const RestTable& table, QStringView text)
{
    QByteArray clause;
    // Splitting keeps empty parts, so parts[0] exists for each term, and an empty one, as in a,,b
    // or an empty order, fails the identifier test.
    for (QStringView term : text.split(u',')) {
        const QList<QStringView> parts = term.split(u'.');
        if (parts.size() > 3 || !isIdentifier(parts[0]))
            return syntaxError(QStringLiteral("invalid order: %1").arg(term.toString()));
        const RestColumn* column = table.column(parts[0]);
        if (!column)
            return unknownColumn(table, parts[0]);
        QByteArray direction;
        QByteArray nulls;
        // Direction comes before nulls and neither may repeat: a.desc.nullslast gives "a" desc
        // nulls last, while a.nullslast.desc is refused.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QStringView modifier = parts[i];
            if ((modifier == u"asc" || modifier == u"desc") && direction.isEmpty() && nulls.isEmpty())
                direction = modifier == u"asc" ? " asc" : " desc";
            else if ((modifier == u"nullsfirst" || modifier == u"nullslast") && nulls.isEmpty())
                nulls = modifier == u"nullsfirst" ? " nulls first" : " nulls last";
            else
                return syntaxError(QStringLiteral("invalid order: %1").arg(term.toString()));
        }
        if (!clause.isEmpty())
            clause += ", ";
        clause += quoted(column->name) + direction + nulls;
    }
    return clause;
}

std::optional<qint64> boundedNumber(QStringView text, qint64 maximum)
{
    if (!isDigits(text))
        return std::nullopt;
    const qint64 number = text.toLongLong();
    if (number > maximum)
        return std::nullopt;
    return number;
}

// A JSON value as one text parameter: JSON text for a jsonb parameter, the plain value
// otherwise (so that a string argument for a text parameter arrives without quotes).
PgParam argumentText(const QJsonValue& value, const QByteArray& type)
{
    // JSON null becomes SQL null even for a jsonb parameter.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isString() && type != "jsonb")
        return value.toString().toUtf8();
    // The document is built around an array, so the value is wrapped and the brackets are cut off
    // again: 5 becomes [5], then 5. A string for jsonb keeps its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

std::optional<RestTarget> restTargetOf(const QString& path)
{
    static const QString prefix = QStringLiteral("/rest/v1/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    // Empty parts count, so a trailing slash makes a second, empty part and the path is refused.
    // The word rpc alone is not taken as a table name.
    const QList<QStringView> parts = QStringView(path).sliced(prefix.size()).split(u'/');
    if (parts.size() == 1 && !parts[0].isEmpty() && parts[0] != u"rpc")
        return RestTarget{false, parts[0]};
    if (parts.size() == 2 && parts[0] == u"rpc" && !parts[1].isEmpty())
        return RestTarget{true, parts[1]};
    return std::nullopt;
}

RestTranslation translateTableRead(const RestSchema& schema, QStringView tableName,
                                   const QList<std::pair<QString, QString>>& query)
{
    const RestTable* table = schema.table(tableName);
    if (!table)
        return RestRefusal{404, QStringLiteral("42P01"),
                           QStringLiteral("relation \"public.%1\" does not exist").arg(tableName.toString())};

    // Optionals tell an absent parameter from an empty one: order= is refused, a missing order is
    // not.
    std::optional<QString> select;
    std::optional<QString> order;
    std::optional<QString> limit;
    std::optional<QString> offset;
    QList<std::pair<QString, QString>> filters;
    for (const auto& [key, value] : query) {
        // A reserved name is never a filter, even if the table has such a column. Other keys may
        // repeat, and each adds a condition: age=gte.18&age=lt.65 asks for a range.
        std::optional<QString>* reserved = key == u"select"   ? &select
                                           : key == u"order"  ? &order
                                           : key == u"limit"  ? &limit
                                           : key == u"offset" ? &offset
                                                              : nullptr;
        if (!reserved) {
            filters.append({key, value});
            continue;
        }
        if (reserved->has_value())
            return syntaxError(QStringLiteral("%1 given more than once").arg(key));
        *reserved = value;
    }
    // There is no default column list, and * is refused later as an invalid column.
    if (!select || select->isEmpty())
        return syntaxError(QStringLiteral("select must name the columns to read"));

    QList<Selected> selected;
    for (QStringView item : QStringView(*select).split(u',')) {
        auto parsed = parseSelectItem(*table, item);
        if (auto* refusal = std::get_if<RestRefusal>(&parsed))
            return *refusal;
        selected.append(std::get<Selected>(parsed));
    }
    if (selected.size() > kMaxSelected)
        return syntaxError(QStringLiteral("too many columns in select"));

    // One collector serves the entire statement. With select=id,n:meta->>k, id=eq.7 and limit=5
    // the output names take $1 and $2, the key k $3, the value 7 $4 and the limit $5.
    Parameters params;
    QByteArray object;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        if (i > 0)
            object += ", ";
        object += params.bind(selected[i].outputName.toUtf8(), "text") + ", t.c" + QByteArray::number(i);
    }
    QByteArray columns;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        if (i > 0)
            columns += ", ";
        columns += selectExpression(selected[i], params) + " as c" + QByteArray::number(i);
    }

    QByteArray where;
    for (const auto& [column, expression] : filters) {
        auto condition = filterCondition(*table, column, expression, params);
        if (auto* refusal = std::get_if<RestRefusal>(&condition))
            return *refusal;
        where += where.isEmpty() ? " where " : " and ";
        where += std::get<QByteArray>(condition);
    }

    QByteArray tail;
    if (order) {
        auto clause = orderClause(*table, *order);
        if (auto* refusal = std::get_if<RestRefusal>(&clause))
            return *refusal;
        tail += " order by " + std::get<QByteArray>(clause);
    }
    // The sort clause is already in tail, as SQL wants order by before limit. A limit of 0 is
    // valid and gives an empty array.
    if (limit) {
        const std::optional<qint64> number = boundedNumber(*limit, kMaxLimit);
        if (!number)
            return syntaxError(QStringLiteral("limit must be a whole number from 0 to %1").arg(kMaxLimit));
        tail += " limit " + params.bind(QByteArray::number(*number), "bigint");
    }
    if (offset) {
        const std::optional<qint64> number = boundedNumber(*offset, kMaxOffset);
        if (!number)
            return syntaxError(QStringLiteral("offset must be a whole number"));
        tail += " offset " + params.bind(QByteArray::number(*number), "bigint");
    }

    // PostgreSQL builds the JSON, so every type (timestamps with their offset, jsonb,
    // arrays) comes out in its standard JSON form; the sorted subquery keeps the order.
    RestStatement statement;
    // Over no rows json_agg yields SQL null, hence the coalesce to an empty array.
    statement.sql = "select coalesce(json_agg(json_build_object(" + object + ")), '[]'::json) from (select " +
                    columns + " from public." + quoted(table->name) + where + tail + ") t";
    statement.params = params.take();
    return statement;
}

RestTranslation translateProcedureCall(const RestSchema& schema, QStringView procedureName,
                                       const QJsonObject& arguments)
{
    const RestProcedure* procedure = schema.procedure(procedureName);
    const auto notFound = [&] {
        QStringList names = arguments.keys();
        return RestRefusal{404, QStringLiteral("PGRST202"),
                           QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                               .arg(procedureName.toString(), names.join(u','))};
    };
    // An equal count plus known names means the arguments match the parameters exactly, since an
    // object has no repeated keys. With parameters a and b, sending only a fails on the count, and
    // a with c fails in the loop.
    if (!procedure || arguments.size() != procedure->parameters.size())
        return notFound();
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!procedure->parameter(it.key()))
            return notFound();
    }

    Parameters params;
    QByteArray named;
    for (const RestParameter& parameter : procedure->parameters) {
        if (!named.isEmpty())
            named += ", ";
        // Named notation ties each value to its parameter, so the order of the JSON members plays
        // no part; without parameters the call is just name().
        named += quoted(parameter.name) + " => " +
                 params.bind(argumentText(arguments.value(parameter.name), parameter.type), parameter.type);
    }
    RestStatement statement;
    statement.sql = "select public." + quoted(procedure->name) + '(' + named + ')';
    statement.params = params.take();
    return statement;
}

} // namespace kelu::backend
