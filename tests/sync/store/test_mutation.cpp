/*
 * Fixes the JSON form in which a Mutation travels: the exact bytes written, the way back from text
 * and from an object, and the inputs that must be refused. One sample mutation with every optional
 * part filled in feeds all the tests. They compare it as a whole, strip its optional parts, or
 * damage it in one place at a time.
 */
#include "StoreTestSupport.h"

#include "sync/domain/Mutation.h"

#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;

// Builds a new, equal mutation on each call, so a test may change its copy freely. The title holds
// an umlaut and quotation marks, which makes the tests cover both plain UTF-8 output and escaping.
Mutation undoMutation()
{
    Mutation m;
    m.clientId = u"c1"_s;
    m.action = u"task.update"_s;
    m.actor = Actor::Ai;
    m.payload = QJsonObject{{u"id"_s, u"t1"_s}, {u"patch"_s, QJsonObject{{u"title"_s, u"Ä \"q\""_s}}}};
    // The inverse sets the title to null, so a null inside a payload has to survive as a value and
    // not be dropped as if the key were absent.
    m.inverse =
        ActionCall{u"task.update"_s, QJsonObject{{u"id"_s, u"t1"_s},
                                                 {u"patch"_s, QJsonObject{{u"title"_s, QJsonValue::Null}}}}};
    m.entityIds = {u"t1"_s};
    m.ops = {
        Operation{
            u"tasks"_s, u"t1"_s, OpKind::Update, {{u"title"_s, u"Ä \"q\""_s}}, u"0000000000001:0000:a"_s},
        Operation{u"tasks"_s, u"t2"_s, OpKind::Delete, {}, u"0000000000001:0001:a"_s}};
    m.undoes = u"c0"_s;
    return m;
}

TEST(MutationWire, FieldsGoOutInWireOrder)
{
    // Compared as bytes because the order of the keys matters here: QJsonObject keeps its keys
    // sorted, which would put action before client_id, and a comparison of parsed objects would
    // not notice the difference. Inside the payloads the keys do appear in sorted order.
    const QByteArray expected =
        R"({"client_id":"c1","action":"task.update","actor":"ai",)"
        R"("payload":{"id":"t1","patch":{"title":"Ä \"q\""}},)"
        R"("inverse":{"action":"task.update","payload":{"id":"t1","patch":{"title":null}}},)"
        R"("entity_ids":["t1"],)"
        R"("ops":[{"table":"tasks","id":"t1","kind":"update","values":{"title":"Ä \"q\""},"hlc":"0000000000001:0000:a"},)"
        R"({"table":"tasks","id":"t2","kind":"delete","values":{},"hlc":"0000000000001:0001:a"}],)"
        R"("undoes":"c0"})";
    EXPECT_EQ(undoMutation().toJson(), expected);

    // The two optional parts differ when they are empty: inverse is still written, as null, while
    // undoes vanishes from the text. An empty list of operations stays as an empty array.
    Mutation plain = undoMutation();
    plain.inverse.reset();
    plain.undoes.reset();
    plain.actor = Actor::User;
    plain.ops.clear();
    EXPECT_EQ(
        plain.toJson(),
        QByteArray(
            R"({"client_id":"c1","action":"task.update","actor":"user",)"
            R"("payload":{"id":"t1","patch":{"title":"Ä \"q\""}},"inverse":null,"entity_ids":["t1"],"ops":[]})"));
}

TEST(MutationWire, RoundTripsThroughTextAndObject)
{
    const Mutation m = undoMutation();
    // fromJson returns an optional, so a refused input compares unequal to the mutation and fails
    // here too.
    EXPECT_EQ(Mutation::fromJson(m.toJson()), m);
    EXPECT_EQ(Mutation::fromJson(QJsonValue(m.toJsonObject())), m);
    const QList<Mutation> list{m, m};
    // Parsing the text drops the key order, so this compares content alone: the text form and the
    // array form of a list must agree.
    const QJsonArray fromText = QJsonDocument::fromJson(mutationsToJson(list)).array();
    EXPECT_EQ(fromText, mutationsToJsonArray(list));
}

TEST(MutationWire, MalformedEntriesAreRefused)
{
    const QJsonObject good = undoMutation().toJsonObject();
    // This helper and the next two start from a fresh copy of the valid object, so each case
    // differs from it in a single respect and a refusal can be traced to that.
    auto without = [&](const char* key) {
        QJsonObject o = good;
        o.remove(QLatin1String(key));
        return o;
    };
    auto withValue = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), v);
        return o;
    };
    // Changes a field of the first operation and sends that operation alone. An undefined value
    // removes the key, since a missing field and a wrong one are separate cases.
    auto withOp = [&](const char* key, const QJsonValue& v) {
        QJsonObject op = good.value(u"ops"_s).toArray().at(0).toObject();
        if (v.isUndefined())
            op.remove(QLatin1String(key));
        else
            op.insert(QLatin1String(key), v);
        return withValue("ops", QJsonArray{op});
    };
    struct Case {
        const char* name;
        QJsonValue value;
    };
    // The cases cover required keys that are missing, values of the wrong JSON type, and texts
    // outside the known actors and kinds. A fault nested in an entry, such as a number among the
    // entity ids, must sink the whole mutation and not just that entry.
    const Case cases[] = {
        {"not an object", QJsonArray{}},
        {"no client id", without("client_id")},
        {"no entity ids", without("entity_ids")},
        {"unknown actor", withValue("actor", u"robot"_s)},
        {"payload not an object", withValue("payload", u"x"_s)},
        {"inverse a text", withValue("inverse", u"task.update"_s)},
        {"inverse without payload", withValue("inverse", QJsonObject{{u"action"_s, u"x"_s}})},
        {"entity id a number", withValue("entity_ids", QJsonArray{1})},
        {"ops not a list", withValue("ops", QJsonObject{})},
        {"undoes a number", withValue("undoes", 3)},
        {"op of unknown kind", withOp("kind", u"upsert"_s)},
        {"op without stamp", withOp("hlc", QJsonValue::Undefined)},
        {"op values a list", withOp("values", QJsonArray{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Mutation::fromJson(c.value).has_value());
    }
    // Text that ends in the middle of an object takes the parsing overload, which must give an
    // empty result as well.
    EXPECT_FALSE(Mutation::fromJson(QByteArray("{\"client_id\":")).has_value());
    // A delete may travel without values.
    EXPECT_TRUE(Mutation::fromJson(QJsonValue(withOp("values", QJsonValue::Undefined))).has_value());
}

} // namespace
} // namespace kelu::sync
