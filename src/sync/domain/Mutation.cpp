/*
 * Turns mutations and their operations into JSON and back. There are two ways out: toJson writes
 * the text by hand through OrderedObject so the fields keep a fixed order, and toJsonObject builds
 * Qt objects, whose keys are sorted. The way in is strict: a wrong type or unknown name anywhere
 * makes the whole mutation come back as nothing, never as a partly filled one. Both ways out must
 * carry the same fields, so a new field belongs in appendMutation, Mutation::toJsonObject and
 * Mutation::fromJson together.
 */
#include "sync/domain/Mutation.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <array>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

// One table serves both directions, so a name written is also a name read. A new kind needs a row
// here and the array size raised; without a row it would be written as an empty name and refused
// on reading.
constexpr std::array<std::pair<OpKind, const char*>, 4> kKinds{{
    {OpKind::Insert, "insert"},
    {OpKind::Update, "update"},
    {OpKind::Delete, "delete"},
    {OpKind::Restore, "restore"},
}};

constexpr std::array<std::pair<Actor, const char*>, 2> kActors{{
    {Actor::User, "user"},
    {Actor::Ai, "ai"},
}};

// Appends one JSON value as compact text. Nested objects keep Qt's (sorted) key order;
// only the fields of mutations and operations have a fixed order.
void appendValue(QByteArray& out, const QJsonValue& value)
{
    if (value.isObject()) {
        out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        out += QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // Scalars go through a one-element array so strings get Qt's own escaping.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cuts off the brackets of the wrapper: the text hi becomes ["hi"] and then "hi", quotes
        // included.
        out += QByteArrayView(wrapped).sliced(1, wrapped.size() - 2);
    }
}

// Writes {"k1":v1,"k2":v2,...} in the order given.
class OrderedObject
{
public:
    explicit OrderedObject(QByteArray& out) : m_out(out) { m_out += '{'; }
    ~OrderedObject() { m_out += '}'; }
    // A copy would write a second closing brace when destroyed.
    OrderedObject(const OrderedObject&) = delete;
    OrderedObject& operator=(const OrderedObject&) = delete;

    // Writes the separator and the key, then returns the buffer so that the caller can append a
    // value of its own making. Exactly one value must follow. The name is not escaped, so it has
    // to be a plain literal.
    QByteArray& key(const char* name)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
        return m_out;
    }
    void field(const char* name, const QJsonValue& value) { appendValue(key(name), value); }

private:
    QByteArray& m_out;
    bool m_first = true;
};

void appendOperation(QByteArray& out, const Operation& op)
{
    OrderedObject o(out);
    o.field("table", op.table);
    o.field("id", op.id);
    o.field("kind", opKindName(op.kind));
    o.field("values", op.values);
    o.field("hlc", op.hlc);
}

void appendMutation(QByteArray& out, const Mutation& m)
{
    OrderedObject o(out);
    o.field("client_id", m.clientId);
    o.field("action", m.action);
    o.field("actor", actorName(m.actor));
    o.field("payload", m.payload);
    if (m.inverse) {
        // The inner object writes to the same buffer and closes at the end of this block, before
        // "entity_ids" adds its comma. Declared outside the block, its brace would come too late.
        QByteArray& inv = o.key("inverse");
        OrderedObject io(inv);
        io.field("action", m.inverse->action);
        io.field("payload", m.inverse->payload);
    } else {
        // Written as null when there is none, whereas "undoes" is left out altogether.
        o.field("inverse", QJsonValue::Null);
    }
    o.field("entity_ids", QJsonArray::fromStringList(m.entityIds));
    // The array is built by hand because a QJsonArray of operations would lose their fixed field
    // order.
    QByteArray& ops = o.key("ops");
    ops += '[';
    for (qsizetype i = 0; i < m.ops.size(); ++i) {
        if (i > 0)
            ops += ',';
        appendOperation(ops, m.ops[i]);
    }
    ops += ']';
    if (m.undoes)
        o.field("undoes", *m.undoes);
}

// Nothing for a non-array, a missing value or a list with any non-text item; an empty array is
// valid and gives an empty list.
std::optional<QStringList> textList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

} // namespace

QString opKindName(OpKind kind)
{
    for (const auto& [k, name] : kKinds) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    // Reached only for a value without a row in the table.
    return {};
}

std::optional<OpKind> opKindFromName(QStringView name)
{
    for (const auto& [k, text] : kKinds) {
        // The comparison is case-sensitive: "insert" matches, "Insert" does not.
        if (name == QLatin1StringView(text))
            return k;
    }
    return std::nullopt;
}

QString actorName(Actor actor)
{
    for (const auto& [a, name] : kActors) {
        if (a == actor)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<Actor> actorFromName(QStringView name)
{
    for (const auto& [a, text] : kActors) {
        if (name == QLatin1StringView(text))
            return a;
    }
    return std::nullopt;
}

QByteArray Operation::toJson() const
{
    QByteArray out;
    appendOperation(out, *this);
    return out;
}

QJsonObject Operation::toJsonObject() const
{
    // Holds the same fields as toJson, but QJsonObject sorts its keys, so serialising it gives
    // "hlc" first rather than "table".
    return QJsonObject{{u"table"_s, table},
                       {u"id"_s, id},
                       {u"kind"_s, opKindName(kind)},
                       {u"values"_s, values},
                       {u"hlc"_s, hlc}};
}

std::optional<Operation> Operation::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue table = o.value(u"table");
    const QJsonValue id = o.value(u"id");
    const QJsonValue kind = o.value(u"kind");
    const QJsonValue values = o.value(u"values");
    const QJsonValue hlc = o.value(u"hlc");
    if (!table.isString() || !id.isString() || !kind.isString() || !hlc.isString())
        return std::nullopt;
    const auto k = opKindFromName(kind.toString());
    if (!k)
        return std::nullopt;
    // Delete and restore may travel without values.
    if (!values.isObject() && !values.isUndefined() && !values.isNull())
        return std::nullopt;
    return Operation{table.toString(), id.toString(), *k, values.toObject(), hlc.toString()};
}

QByteArray Mutation::toJson() const
{
    QByteArray out;
    appendMutation(out, *this);
    return out;
}

QJsonObject Mutation::toJsonObject() const
{
    QJsonArray ops;
    // The local array hides the member of the same name, so the member needs this->.
    for (const Operation& op : this->ops)
        ops.append(op.toJsonObject());
    QJsonObject o{{u"client_id"_s, clientId},
                  {u"action"_s, action},
                  {u"actor"_s, actorName(actor)},
                  {u"payload"_s, payload},
                  {u"inverse"_s, inverse ? QJsonValue(QJsonObject{{u"action"_s, inverse->action},
                                                                  {u"payload"_s, inverse->payload}})
                                         : QJsonValue(QJsonValue::Null)},
                  {u"entity_ids"_s, QJsonArray::fromStringList(entityIds)},
                  {u"ops"_s, ops}};
    if (undoes)
        o.insert(u"undoes", *undoes);
    return o;
}

std::optional<Mutation> Mutation::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Mutation m;
    const QJsonValue clientId = o.value(u"client_id");
    const QJsonValue action = o.value(u"action");
    const QJsonValue payload = o.value(u"payload");
    if (!clientId.isString() || !action.isString() || !payload.isObject())
        return std::nullopt;
    m.clientId = clientId.toString();
    m.action = action.toString();
    m.payload = payload.toObject();

    // A missing or non-text actor turns into an empty text, matches no name and is refused like an
    // unknown one; there is no default actor.
    const auto actor = actorFromName(o.value(u"actor").toString());
    if (!actor)
        return std::nullopt;
    m.actor = *actor;

    const QJsonValue inverse = o.value(u"inverse");
    if (inverse.isObject()) {
        // A key absent from the inverse reads as undefined and fails the type checks below, so an
        // inverse of {} is refused, while a null or missing inverse simply means there is none.
        const QJsonValue invAction = inverse[u"action"];
        const QJsonValue invPayload = inverse[u"payload"];
        if (!invAction.isString() || !invPayload.isObject())
            return std::nullopt;
        m.inverse = ActionCall{invAction.toString(), invPayload.toObject()};
    } else if (!inverse.isNull() && !inverse.isUndefined()) {
        return std::nullopt;
    }

    const auto entityIds = textList(o.value(u"entity_ids"));
    // The list may be empty but not absent: "entity_ids":[] passes, a mutation without the key
    // does not.
    if (!entityIds)
        return std::nullopt;
    m.entityIds = *entityIds;

    const QJsonValue ops = o.value(u"ops");
    if (!ops.isArray())
        return std::nullopt;
    for (const QJsonValue& item : ops.toArray()) {
        auto op = Operation::fromJson(item);
        // One bad operation rejects the whole mutation, since applying the remaining ones would
        // carry out only part of it.
        if (!op)
            return std::nullopt;
        m.ops.append(std::move(*op));
    }

    const QJsonValue undoes = o.value(u"undoes");
    if (undoes.isString())
        m.undoes = undoes.toString();
    else if (!undoes.isUndefined() && !undoes.isNull())
        return std::nullopt;
    return m;
}

std::optional<Mutation> Mutation::fromJson(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Broken JSON and a top-level array are both refused here, so the text of mutationsToJson,
    // which is an array, cannot be read back by this function.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(QJsonValue(doc.object()));
}

// Joins the mutations in list order, each with its fixed field order; an empty list gives "[]".
QByteArray mutationsToJson(const QList<Mutation>& mutations)
{
    QByteArray out;
    out += '[';
    for (qsizetype i = 0; i < mutations.size(); ++i) {
        if (i > 0)
            out += ',';
        appendMutation(out, mutations[i]);
    }
    out += ']';
    return out;
}

// The counterpart as Qt values: list order is kept, but the keys inside each mutation are sorted.
QJsonArray mutationsToJsonArray(const QList<Mutation>& mutations)
{
    QJsonArray out;
    for (const Mutation& m : mutations)
        out.append(m.toJsonObject());
    return out;
}

} // namespace kelu::sync
