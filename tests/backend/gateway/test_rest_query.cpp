/*
 * Checks how query parameters and procedure arguments become SQL, by comparing texts and bound
 * parameters; no database is involved. Both translation functions take the standard schema and
 * return a variant that holds either a statement or a refusal. One table of cases covers reads
 * that must translate, another covers reads that must be refused, and the last test does both for
 * procedure calls. Throughout, text from the client may reach the SQL only as a numbered parameter
 * or as a name the schema knows.
 */
#include "rest/RestQuery.h"

#include "backend/gateway/GatewayPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelu::backend;

namespace
{

using Query = QList<std::pair<QString, QString>>;

// The wrapper every table read shares: PostgreSQL builds the JSON array from the rows.
QByteArray wrapped(const QByteArray& object, const QByteArray& inner)
{
    // json_agg gives null when there are no rows, so the coalesce turns an empty result into an
    // empty array. The object argument alternates keys and values, which is why the cases pass
    // pairs such as "$1::text, t.c0".
    return "select coalesce(json_agg(json_build_object(" + object + ")), '[]'::json) from (" + inner + ") t";
}

// A read and its exact translation. The first entry of params belongs to $1, the second to $2 and
// so on, so the order of the list is part of what is tested.
struct Translated {
    const char* name;
    const char* table;
    // A list of pairs and not a map, so it keeps the order of the filters and can hold the same
    // name twice, which one of the refused cases needs.
    Query query;
    QByteArray sql;
    QList<PgParam> params;
};

// A read that must not translate, with the HTTP status and error code of its refusal. The message
// is left out, so its wording can change without touching these cases.
struct Refused {
    const char* name;
    const char* table;
    Query query;
    int status;
    const char* code;
};

} // namespace

TEST(RestQuery, TranslatesTheReadsClientsMake)
{
    // Parameters are numbered as they appear in the finished text: output names, then JSON path
    // keys, then filter values, then limit or offset. In the second case $1 to $3 are the names,
    // $4 is availableTasklists, $5 and $6 are a and b, and $7 is google. A filter value is cast to
    // its column's type, as in $4::bigint for server_seq, so "x" passes here as a timestamp and
    // would fail only in the database.
    const Translated cases[] = {
        {"change read of one table",
         "tasks",
         {{"select", "id,title,server_seq"},
          {"server_seq", "gt.5"},
          {"order", "server_seq"},
          {"limit", "1000"}},
         wrapped("$1::text, t.c0, $2::text, t.c1, $3::text, t.c2",
                 "select \"id\" as c0, \"title\" as c1, \"server_seq\" as c2 from public.\"tasks\" "
                 "where \"server_seq\" > $4::bigint order by \"server_seq\" limit $5::bigint"),
         {"id", "title", "server_seq", "5", "1000"}},
        {"aliased JSON paths and an equality filter",
         "integrations",
         {{"select", "id,google_tasklists:settings->availableTasklists,state:settings->a->>b"},
          {"provider", "eq.google"}},
         wrapped("$1::text, t.c0, $2::text, t.c1, $3::text, t.c2",
                 "select \"id\" as c0, \"settings\" -> $4::text as c1, \"settings\" -> $5::text ->> $6::text "
                 "as c2 "
                 "from public.\"integrations\" where \"provider\" = $7::text"),
         {"id", "google_tasklists", "state", "availableTasklists", "a", "b", "google"}},
        {"an unaliased path is named by its last key; a number indexes an array",
         "profiles",
         {{"select", "settings->list->0"}},
         wrapped("$1::text, t.c0",
                 "select \"settings\" -> $2::text -> $3::integer as c0 from public.\"profiles\""),
         {"0", "list", "0"}},
        {"null test, quoted list and ordering with modifiers",
         "project_invites",
         {{"select", "id"},
          {"accepted_at", "is.null"},
          {"id", "in.(a,\"b,c\",\"q\\\"uote\")"},
          {"order", "created_at.desc.nullslast,id"},
          {"offset", "20"}},
         wrapped("$1::text, t.c0",
                 "select \"id\" as c0 from public.\"project_invites\" where \"accepted_at\" is null and "
                 "\"id\" in ($2::uuid, $3::uuid, $4::uuid) order by \"created_at\" desc nulls last, \"id\" "
                 "offset $5::bigint"),
         {"id", "a", "b,c", "q\"uote", "20"}},
        {"array containment and a boolean test",
         "action_log",
         {{"select", "id"}, {"entity_ids", "cs.{7d9f}"}, {"order", "created_at.desc"}, {"limit", "30"}},
         wrapped("$1::text, t.c0", "select \"id\" as c0 from public.\"action_log\" where \"entity_ids\" @> "
                                   "$2::uuid[] order by \"created_at\" desc limit $3::bigint"),
         {"id", "{7d9f}", "30"}},
        {"boolean is-tests and a time window",
         "calendar_events",
         {{"select", "id"},
          {"busy", "is.true"},
          {"starts_at", "lt.2025-01-02T00:00:00+00:00"},
          {"ends_at", "gte.x"}},
         wrapped("$1::text, t.c0",
                 "select \"id\" as c0 from public.\"calendar_events\" where \"busy\" is true and "
                 "\"starts_at\" < $2::timestamptz and \"ends_at\" >= $3::timestamptz"),
         {"id", "2025-01-02T00:00:00+00:00", "x"}},
        {"hostile text in a value stays a value",
         "tasks",
         {{"select", "id"}, {"title", "eq.'); drop table tasks; --"}},
         wrapped("$1::text, t.c0", "select \"id\" as c0 from public.\"tasks\" where \"title\" = $2::text"),
         {"id", "'); drop table tasks; --"}},
        {"a reserved word as a column is quoted",
         "notifications",
         {{"select", "kind,payload"}, {"read_at", "is.null"}, {"order", "created_at.desc"}, {"limit", "50"}},
         wrapped("$1::text, t.c0, $2::text, t.c1", "select \"kind\" as c0, \"payload\" as c1 from "
                                                   "public.\"notifications\" where \"read_at\" is null "
                                                   "order by \"created_at\" desc limit $3::bigint"),
         {"kind", "payload", "50"}},
    };
    for (const Translated& c : cases) {
        SCOPED_TRACE(c.name);
        const RestTranslation result =
            translateTableRead(RestSchema::standard(), QString::fromLatin1(c.table), c.query);
        const auto* statement = std::get_if<RestStatement>(&result);
        // The refusal is read only when the assertion fails, and then the variant does hold one,
        // so std::get cannot throw.
        ASSERT_TRUE(statement) << std::get<RestRefusal>(result).message.toStdString();
        // Compared byte for byte: a change in spacing, quoting or the c0, c1 column aliases breaks
        // these cases even if the SQL means the same.
        EXPECT_EQ(statement->sql, c.sql);
        EXPECT_EQ(statement->params, c.params);
    }
}

TEST(RestQuery, RefusesWhatIsNotInTheWhitelistOrTheGrammar)
{
    // An unknown table gives 404. The rest give 400, with 42703 for a well-formed name that is not
    // an exposed column and PGRST100 for anything the grammar rejects. The grammar comes first:
    // the filter on the quoted name "id" is PGRST100 although the column exists. A hidden column
    // such as token_hash gets the same code as one that does not exist. For limits, 10001 is
    // refused here while 1000 passes in the test above.
    const Refused cases[] = {
        {"unknown table", "secrets", {{"select", "id"}}, 404, "42P01"},
        {"table name with SQL in it", "tasks\"; drop table tasks; --", {{"select", "id"}}, 404, "42P01"},
        {"select missing", "tasks", {{"id", "eq.1"}}, 400, "PGRST100"},
        {"empty select", "tasks", {{"select", ""}}, 400, "PGRST100"},
        {"star", "tasks", {{"select", "*"}}, 400, "PGRST100"},
        {"empty item", "tasks", {{"select", "id,,title"}}, 400, "PGRST100"},
        {"column not exposed", "project_invites", {{"select", "id,token_hash"}}, 400, "42703"},
        {"statement in a column", "tasks", {{"select", "id;drop table tasks"}}, 400, "PGRST100"},
        {"quote in an alias", "tasks", {{"select", "a\"b:id"}}, 400, "PGRST100"},
        {"cast", "tasks", {{"select", "id::text"}}, 400, "PGRST100"},
        {"embedded resource", "tasks", {{"select", "id,projects(name)"}}, 400, "PGRST100"},
        {"path into a text column", "tasks", {{"select", "title->x"}}, 400, "PGRST100"},
        {"quote in a JSON key", "profiles", {{"select", "settings->a'b"}}, 400, "PGRST100"},
        {"text step before the end", "profiles", {{"select", "settings->>a->b"}}, 400, "PGRST100"},
        {"empty JSON key", "profiles", {{"select", "settings->"}}, 400, "PGRST100"},
        {"filter on an unknown column", "tasks", {{"select", "id"}, {"secret", "eq.1"}}, 400, "42703"},
        {"filter on a quoted name", "tasks", {{"select", "id"}, {"\"id\"", "eq.1"}}, 400, "PGRST100"},
        {"unknown operator", "tasks", {{"select", "id"}, {"title", "like.a*"}}, 400, "PGRST100"},
        {"filter without operator", "tasks", {{"select", "id"}, {"title", "abc"}}, 400, "PGRST100"},
        {"empty filter", "tasks", {{"select", "id"}, {"title", ""}}, 400, "PGRST100"},
        {"is with another value", "tasks", {{"select", "id"}, {"deleted_at", "is.maybe"}}, 400, "PGRST100"},
        {"is.true on a non-boolean", "tasks", {{"select", "id"}, {"title", "is.true"}}, 400, "PGRST100"},
        {"nested parentheses", "tasks", {{"select", "id"}, {"id", "in.((a),b)"}}, 400, "PGRST100"},
        {"empty list", "tasks", {{"select", "id"}, {"id", "in.()"}}, 400, "PGRST100"},
        {"empty list item", "tasks", {{"select", "id"}, {"id", "in.(a,,b)"}}, 400, "PGRST100"},
        {"unclosed quote", "tasks", {{"select", "id"}, {"id", "in.(\"a,b)"}}, 400, "PGRST100"},
        {"list without parentheses", "tasks", {{"select", "id"}, {"id", "in.a,b"}}, 400, "PGRST100"},
        {"containment on a plain column", "tasks", {{"select", "id"}, {"id", "cs.{a}"}}, 400, "PGRST100"},
        {"containment without braces",
         "action_log",
         {{"select", "id"}, {"entity_ids", "cs.a"}},
         400,
         "PGRST100"},
        {"order by an unknown column", "tasks", {{"select", "id"}, {"order", "secret"}}, 400, "42703"},
        {"order with a bad modifier", "tasks", {{"select", "id"}, {"order", "id.sideways"}}, 400, "PGRST100"},
        {"order with SQL", "tasks", {{"select", "id"}, {"order", "id;drop table tasks"}}, 400, "PGRST100"},
        {"two directions", "tasks", {{"select", "id"}, {"order", "id.asc.desc"}}, 400, "PGRST100"},
        {"empty order", "tasks", {{"select", "id"}, {"order", ""}}, 400, "PGRST100"},
        {"negative limit", "tasks", {{"select", "id"}, {"limit", "-1"}}, 400, "PGRST100"},
        {"limit over the cap", "tasks", {{"select", "id"}, {"limit", "10001"}}, 400, "PGRST100"},
        {"limit not a number", "tasks", {{"select", "id"}, {"limit", "10 union select 1"}}, 400, "PGRST100"},
        {"empty limit", "tasks", {{"select", "id"}, {"limit", ""}}, 400, "PGRST100"},
        {"select given twice", "tasks", {{"select", "id"}, {"select", "title"}}, 400, "PGRST100"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const RestTranslation result =
            translateTableRead(RestSchema::standard(), QString::fromLatin1(c.table), c.query);
        const auto* refusal = std::get_if<RestRefusal>(&result);
        // As above with the roles swapped: if a statement came back, its SQL is printed to show
        // what was let through.
        ASSERT_TRUE(refusal) << std::get<RestStatement>(result).sql.toStdString();
        EXPECT_EQ(refusal->status, c.status);
        EXPECT_EQ(refusal->code, QString::fromLatin1(c.code));
    }
}

TEST(RestQuery, CallsOnlyWhitelistedProceduresWithTheirNamedParameters)
{
    // The note contains a single quote, which would end an SQL string literal if the value were
    // pasted into the text.
    const QJsonObject batch{{"batch", QJsonArray{QJsonObject{{"client_id", "c1"}, {"note", "it's"}}}}};
    const RestTranslation call = translateProcedureCall(RestSchema::standard(), u"apply_mutations", batch);
    const auto* statement = std::get_if<RestStatement>(&call);
    ASSERT_TRUE(statement);
    // Parameters are passed by name with "=>", so the call does not depend on the order in which
    // the procedure declares them.
    EXPECT_EQ(statement->sql, "select public.\"apply_mutations\"(\"batch\" => $1::jsonb)");
    // Must stop the test on failure, because the next line reads the first parameter.
    ASSERT_EQ(statement->params.size(), 1);
    // Both sides are compared as parsed JSON, so spacing and key order in the bound text do not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(statement->params[0].value_or("")).array(),
              batch.value("batch").toArray());

    // A key that is present with the value null counts as given, unlike the missing parameter
    // below, which is refused.
    const RestTranslation nullBatch = translateProcedureCall(RestSchema::standard(), u"apply_mutations",
                                                             QJsonObject{{"batch", QJsonValue::Null}});
    ASSERT_TRUE(std::holds_alternative<RestStatement>(nullBatch));
    // JSON null becomes an SQL null, held as an empty optional, and not the four-letter JSON text
    // "null".
    EXPECT_EQ(std::get<RestStatement>(nullBatch).params, QList<PgParam>{std::nullopt});

    struct Case {
        const char* name;
        const char* procedure;
        QJsonObject arguments;
    };
    // The parameter names have to match exactly: one too few, one too many or one under another
    // name is refused like an unknown procedure. This fits the way PostgreSQL finds a function, by
    // its name and arguments together.
    const Case refused[] = {
        {"unknown procedure", "drop_everything", {}},
        {"procedure name with SQL", "apply_mutations\"(); drop table tasks; --", batch},
        {"missing parameter", "apply_mutations", {}},
        {"unknown parameter", "apply_mutations", {{"batch", QJsonArray{}}, {"extra", 1}}},
        {"misnamed parameter", "apply_mutations", {{"p_batch", QJsonArray{}}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const RestTranslation result =
            translateProcedureCall(RestSchema::standard(), QString::fromLatin1(c.procedure), c.arguments);
        const auto* refusal = std::get_if<RestRefusal>(&result);
        ASSERT_TRUE(refusal);
        // One status and code for all the cases, so a caller with a wrong parameter gets the same
        // code as one who named a procedure that is not exposed.
        EXPECT_EQ(refusal->status, 404);
        EXPECT_EQ(refusal->code, QStringLiteral("PGRST202"));
    }
}
