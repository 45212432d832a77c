/*
 * Checks both ends of change subscriptions: what a client may ask for, and what it is told when a
 * row changes. A join's list is parsed into requests or into an error text, and accepted requests
 * are described back with their ids. On the other side, a database notification is read into an
 * event, which then builds the payload sent to clients. The tables of refused input check that
 * anything outside the listed tables, kinds and shapes is turned away.
 */
#include "realtime/PostgresChanges.h"

#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <variant>

namespace kelu::backend
{

// Used by gtest to show a request in failure messages. It stands outside the anonymous namespace
// because gtest finds it by argument-dependent lookup, which does not search an unnamed namespace
// nested in the type's own.
void PrintTo(const ChangeRequest& request, std::ostream* os)
{
    *os << '{' << request.event.toStdString() << ' ' << request.table.toStdString() << " kinds "
        << request.kinds.toInt() << '}';
}

namespace
{

using namespace Qt::StringLiterals;

// The brackets make any kind of value, even a bare string, into a document that can be parsed, and
// element 0 is the value itself. Text that does not parse comes out as Undefined, not as an error.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// What the event "*" is expected to expand to.
constexpr ChangeKinds kAll = ChangeKinds(ChangeKind::Insert) | ChangeKind::Update | ChangeKind::Delete;

TEST(RealtimeChangeRequests, AcceptsThePublicRealtimeTables)
{
    const auto parsed = parseChangeRequests(json(R"([
        {"event":"*","schema":"public","table":"tasks"},
        {"event":"INSERT","schema":"public","table":"project_members"},
        {"event":"UPDATE","schema":"public","table":"notifications"},
        {"event":"DELETE","schema":"public","table":"time_entries"}])"));
    // Parsing answers with either a list or an error text. The fatal check comes first because
    // std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<QList<ChangeRequest>>(parsed));
    EXPECT_EQ(std::get<QList<ChangeRequest>>(parsed),
              (QList<ChangeRequest>{{u"*"_s, u"tasks"_s, kAll},
                                    {u"INSERT"_s, u"project_members"_s, ChangeKind::Insert},
                                    {u"UPDATE"_s, u"notifications"_s, ChangeKind::Update},
                                    {u"DELETE"_s, u"time_entries"_s, ChangeKind::Delete}}));
}

TEST(RealtimeChangeRequests, NoListMeansNoSubscriptions)
{
    // Undefined is what a lookup of an absent key gives, and Null is an explicit null. Both mean
    // an empty list and not an error.
    for (const QJsonValue& value : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        const auto parsed = parseChangeRequests(value);
        ASSERT_TRUE(std::holds_alternative<QList<ChangeRequest>>(parsed));
        EXPECT_TRUE(std::get<QList<ChangeRequest>>(parsed).isEmpty());
    }
}

TEST(RealtimeChangeRequests, RefusesWhatWouldReachBeyondTheRealtimeTables)
{
    QJsonArray tooMany;
    // The loop includes the limit itself, so the list is one entry too long. Each entry is valid
    // on its own, which leaves the count as the only ground for refusal.
    for (int i = 0; i <= kMaxChangeRequests; ++i)
        tooMany.append(
            QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"tasks"_s}});
    // Event names are case sensitive, and a filter is refused outright, not dropped in silence. In
    // the quoted case the quotes are part of the name, so it is not the listed table. One bad
    // entry refuses the whole list, with no partial subscription.
    const std::pair<const char*, QJsonValue> cases[] = {
        {"not a list", json(R"({"event":"*","schema":"public","table":"tasks"})")},
        {"entry not an object", json(R"(["tasks"])")},
        {"unknown event", json(R"([{"event":"TRUNCATE","schema":"public","table":"tasks"}])")},
        {"lower-case event", json(R"([{"event":"insert","schema":"public","table":"tasks"}])")},
        {"missing event", json(R"([{"schema":"public","table":"tasks"}])")},
        {"other schema", json(R"([{"event":"*","schema":"auth","table":"users"}])")},
        {"missing schema", json(R"([{"event":"*","table":"tasks"}])")},
        {"table outside the list", json(R"([{"event":"*","schema":"public","table":"profiles"}])")},
        {"whole schema", json(R"([{"event":"*","schema":"public"}])")},
        {"quoted table", json(R"([{"event":"*","schema":"public","table":"\"tasks\""}])")},
        {"filter", json(R"([{"event":"*","schema":"public","table":"tasks","filter":"id=eq.1"}])")},
        {"one bad entry among good ones",
         json(
             R"([{"event":"*","schema":"public","table":"tasks"},{"event":"*","schema":"public","table":"x"}])")},
        {"too many entries", tooMany},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const auto parsed = parseChangeRequests(value);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_FALSE(std::get<QString>(parsed).isEmpty());
    }
}

TEST(RealtimeChangeRequests, DescriptionPairsEachEntryWithItsId)
{
    // Requests and ids are paired by position: the first gets 7 and the second 9.
    const QJsonObject description = describeSubscriptions(
        {{u"*"_s, u"tasks"_s, kAll}, {u"DELETE"_s, u"lists"_s, ChangeKind::Delete}}, {7, 9});
    EXPECT_EQ(description, QJsonDocument::fromJson(R"({"postgres_changes":[
        {"id":7,"event":"*","schema":"public","table":"tasks"},
        {"id":9,"event":"DELETE","schema":"public","table":"lists"}]})")
                               .object());
}

TEST(RealtimeChangeEvents, ReadsNotificationsOfTheRealtimeTables)
{
    const QByteArray payload = R"({"table":"tasks","type":"UPDATE","id":"a1","user_id":null,"owner_id":null,)"
                               R"("created_by":"u1","project_id":"p1","client_id":null,)"
                               R"("commit_timestamp":"2024-05-01T10:00:00.123+00:00"})";
    const auto event = ChangeEvent::fromNotification(payload);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->table, u"tasks"_s);
    EXPECT_EQ(event->kind, ChangeKind::Update);
    EXPECT_EQ(event->id, u"a1"_s);
    EXPECT_EQ(event->commitTimestamp, u"2024-05-01T10:00:00.123+00:00"_s);
    // The original bytes are kept alongside the parsed fields, including keys such as created_by
    // that have no check of their own here.
    EXPECT_EQ(event->notification, payload);
}

TEST(RealtimeChangeEvents, DropsNotificationsItCannotRoute)
{
    // Without a listed table, a known type in capitals and a textual id there is nobody to route
    // the change to, so each of these gives no event.
    const QByteArray payloads[] = {
        "",
        "{",
        R"(["tasks","INSERT","a1"])",
        R"({"table":"profiles","type":"INSERT","id":"a1"})",
        R"({"table":"tasks","type":"TRUNCATE","id":"a1"})",
        R"({"table":"tasks","type":"insert","id":"a1"})",
        R"({"table":"tasks","type":"INSERT"})",
        R"({"table":"tasks","type":"INSERT","id":null})",
        R"({"table":"tasks","type":"INSERT","id":{"x":1}})",
    };
    for (const QByteArray& payload : payloads) {
        SCOPED_TRACE(payload.toStdString());
        EXPECT_FALSE(ChangeEvent::fromNotification(payload).has_value());
    }
}

TEST(RealtimeChangeEvents, ClientPayloadNamesOnlyTheRow)
{
    struct Case {
        const char* type;
        QJsonObject newRow;
        QJsonObject oldRow;
    };
    // The only row content a client may see. An insert has just a new row, a delete just an old
    // one, and an update both.
    const QJsonObject identity{{u"id"_s, u"a1"_s}};
    const Case cases[] = {
        {"INSERT", identity, {}},
        {"UPDATE", identity, identity},
        {"DELETE", {}, identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The notification carries more than the id; none of it may reach the client.
        const auto event = ChangeEvent::fromNotification(
            QByteArray(R"({"table":"tasks","type":")") + c.type +
            R"(","id":"a1","created_by":"u1","project_id":"p1","commit_timestamp":"2024-05-01T10:00:00Z"})");
        ASSERT_TRUE(event.has_value());
        // The shape the hosted service's clients read: type, record, old_record, columns.
        QJsonObject data{
            {u"schema"_s, u"public"_s},
            {u"table"_s, u"tasks"_s},
            {u"commit_timestamp"_s, u"2024-05-01T10:00:00Z"_s},
            {u"type"_s, QString::fromLatin1(c.type)},
            {u"columns"_s, QJsonArray{QJsonObject{{u"name"_s, u"id"_s}, {u"type"_s, u"uuid"_s}}}},
            {u"errors"_s, QJsonValue::Null}};
        // A side that does not apply is left out of the expected object, so an empty record in its
        // place would fail the comparison.
        if (!c.newRow.isEmpty())
            data.insert(u"record"_s, c.newRow);
        if (!c.oldRow.isEmpty())
            data.insert(u"old_record"_s, c.oldRow);
        // One payload names every subscription it answers, here 3 and 5, so a client with two
        // matching subscriptions can be served by a single frame.
        const QJsonObject expected{{u"ids"_s, QJsonArray{3, 5}}, {u"data"_s, data}};
        EXPECT_EQ(event->clientPayload({3, 5}), expected);
    }
}

} // namespace
} // namespace kelu::backend
