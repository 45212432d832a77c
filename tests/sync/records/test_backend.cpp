/*
 * Checks how BackendClient turns requests into HTTP calls and replies into typed results or
 * errors, with no network involved. form() builds the finished request without sending it, which
 * is how headers, URLs and bodies are compared. send(), select() and rpc() go through
 * FakeTransport, which records what reaches it and answers with canned replies that have to be set
 * up before the call. Schemas then decide whether the JSON of a reply is accepted. A new Fixture
 * per test, or per case where requests are counted, keeps tokens and recorded requests from
 * carrying over.
 */
#include "sync/wire/Backend.h"
#include "sync/wire/BackendFake.h"
#include "sync/domain/Records.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLoggingCategory>

using namespace kelu::sync;
using kelu::test::await;

namespace
{

const QString kId = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b");

// `fake` has to stay declared before `client`: members are initialised in order and the client is
// built on the transport. The base URL ends in a slash on purpose, as the URLs expected below
// contain no double slash.
struct Fixture {
    FakeTransport fake;
    BackendClient client{
        fake, BackendConfig{QStringLiteral("http://backend.test:54321/"), QStringLiteral("pk_test"), 50}};
};

// The brackets let a bare value be parsed as well as an object, since a JSON document in Qt is
// read as an array or object: `"a"` becomes `["a"]` and its first element is returned. Text that
// does not parse gives an empty array and so an undefined value.
QJsonValue parse(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

} // namespace

TEST(BackendRequests, HeadersFollowSignInAndBody)
{
    Fixture f;
    const auto anonymous =
        f.client.form(BackendRequest::select("tasks", Query().select("id")), ErrorKind::Read);
    ASSERT_TRUE(anonymous.ok());
    EXPECT_EQ(anonymous.value().header("apikey"), "pk_test");
    // isNull() means the header is absent, which is stricter than being empty. Without a token
    // there is no authorization header, and a GET without a body has no content type.
    EXPECT_TRUE(anonymous.value().header("authorization").isNull());
    EXPECT_TRUE(anonymous.value().header("content-type").isNull());
    EXPECT_EQ(anonymous.value().method, "GET");

    // The token is held by the client, so it shows up in requests formed from here on.
    f.client.setAccessToken("tok-123");
    const auto rpc = f.client.form(BackendRequest::rpc("apply_mutations", {{"mutations", QJsonArray{1}}}),
                                   ErrorKind::Sync);
    ASSERT_TRUE(rpc.ok());
    EXPECT_EQ(rpc.value().header("authorization"), "Bearer tok-123");
    EXPECT_EQ(rpc.value().header("content-type"), "application/json");

    BackendRequest signIn = BackendRequest::function("x");
    // Auth::Never wins over the token set above, which the client still holds.
    signIn.auth = Auth::Never;
    EXPECT_TRUE(f.client.form(signIn, ErrorKind::Account).value().header("authorization").isNull());
}

TEST(BackendRequests, PathsAndBodies)
{
    Fixture f;
    struct Case {
        BackendRequest request;
        const char* method;
        const char* url;
        const char* body;
    };
    // rpc() puts "p_" before each argument name, so "mutations" is sent as "p_mutations", while
    // function() sends its arguments unchanged. An rpc without arguments still posts "{}". The
    // profile columns are written out in full, so a change to kProfileSelect has to be repeated
    // here.
    const Case cases[] = {
        {BackendRequest::rpc("apply_mutations", {{"mutations", QJsonArray{}}}), "POST",
         "http://backend.test:54321/rest/v1/rpc/apply_mutations", R"({"p_mutations":[]})"},
        {BackendRequest::rpc("game_state"), "POST", "http://backend.test:54321/rest/v1/rpc/game_state", "{}"},
        {BackendRequest::function("ai-parse", {{"text", "Milch"}}), "POST",
         "http://backend.test:54321/functions/v1/ai-parse", R"({"text":"Milch"})"},
        {BackendRequest::select("profiles", Query().select(kProfileSelect)), "GET",
         "http://backend.test:54321/rest/v1/"
         "profiles?select=id,display_name,locale,timezone,dock_side,settings,"
         "analytics_opt_in,onboarding_done,field_clock",
         ""},
    };
    for (const Case& c : cases) {
        const auto formed = f.client.form(c.request, ErrorKind::Read);
        ASSERT_TRUE(formed.ok()) << c.url;
        EXPECT_EQ(formed.value().method, c.method);
        EXPECT_EQ(formed.value().url.toEncoded(), QByteArray(c.url));
        EXPECT_EQ(formed.value().body, QByteArray(c.body)) << c.url;
    }
}

TEST(BackendRequests, QueryEncoding)
{
    struct Case {
        Query query;
        const char* encoded;
    };
    // Values are percent-encoded as UTF-8, so "ß" becomes %C3%9F, but commas, colons and
    // parentheses stay readable. The plus in "+02:00" must become %2B because a bare plus in a
    // query is commonly read as a space. Characters such as & = # % would otherwise end or split
    // the value. inIds() keeps the upper case of an id as given.
    const Case cases[] = {
        {Query().select("id,title").filter("server_seq", "gt.0").order("server_seq").limit(1000),
         "select=id,title&server_seq=gt.0&order=server_seq&limit=1000"},
        {Query().filter("expires_at", "gt.2024-05-01T10:00:00.000+02:00"),
         "expires_at=gt.2024-05-01T10:00:00.000%2B02:00"},
        {Query().eq("email", "a b&c=d#e%f"), "email=eq.a%20b%26c%3Dd%23e%25f"},
        {Query().eq("name", QStringLiteral("Straße")), "name=eq.Stra%C3%9Fe"},
        {Query().select("google_tasklists:settings->availableTasklists").eq("provider", "google"),
         "select=google_tasklists:settings-%3EavailableTasklists&provider=eq.google"},
        {Query().inIds("id", {kId, kId.toUpper()}).filter("read_at", "is.null"),
         "id=in.(0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b,0190A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B)&read_at=is.null"},
    };
    Fixture f;
    for (const Case& c : cases) {
        EXPECT_EQ(c.query.encoded(), QByteArray(c.encoded));
        const auto formed = f.client.form(BackendRequest::select("t", c.query), ErrorKind::Read);
        ASSERT_TRUE(formed.ok()) << c.encoded;
        // Compared again as a full URL, because putting the query into a QUrl must neither decode
        // it nor encode it twice, which would turn %2B into %252B.
        EXPECT_EQ(formed.value().url.toEncoded(),
                  "http://backend.test:54321/rest/v1/t?" + QByteArray(c.encoded));
    }
}

TEST(BackendRequests, BadIdOrMissingTokenRefusedUnsent)
{
    Fixture f;
    struct Case {
        BackendRequest request;
        int status;
    };
    BackendRequest needsToken = BackendRequest::function("google-connect", {{"locale", "de"}});
    needsToken.auth = Auth::Required;
    // The ids fail in different ways: a comma that would make two values, a valid id followed by
    // extra query text, and a list in which one bad entry rejects the whole request. These give
    // 400, and a request that needs a token gives 401 when none is set.
    const Case cases[] = {
        {BackendRequest::select("project_members", Query().select("user_id,role").eqId("project_id", "1,2")),
         400},
        {BackendRequest::select("project_members", Query().eqId("project_id", kId + "&x=1")), 400},
        {BackendRequest::select("public_profiles", Query().inIds("id", {kId, "bogus"})), 400},
        {needsToken, 401},
    };
    for (const Case& c : cases) {
        const auto result = await(f.client.send(c.request, ErrorKind::Sharing));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().status, c.status);
        // The kind is the one the caller passed in, even though the error arises before anything
        // is sent.
        EXPECT_EQ(result.error().kind, ErrorKind::Sharing);
    }
    // The statuses above were therefore produced by the client itself; no request reached the
    // transport.
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

TEST(BackendReplies, FailureClassification)
{
    struct Case {
        const char* name;
        CannedReply reply;
        int status; // -1: success
        const char* code;
    };
    // Three groups of failures: no usable reply gives status 0, an HTTP error keeps its own
    // status, and a 2xx reply whose content does not fit the schema becomes 502. The code is taken
    // from the "error" field, so the 401 body, which has only "msg", leaves it empty.
    const Case cases[] = {
        {"success", CannedReply::json(200, QJsonArray{QJsonObject{{"id", "a"}}}), -1, ""},
        {"no content", CannedReply::text(204, ""), 502, ""}, // null does not fit a list
        {"network error", CannedReply::networkError(), 0, ""},
        {"timeout", CannedReply::hang(), 0, ""},
        {"server error with code",
         CannedReply::json(500, QJsonObject{{"error", "boom"}, {"message", "kaputt"}}), 500, "boom"},
        {"not found, text body", CannedReply::text(404, "nope"), 404, ""},
        {"unauthorised", CannedReply::json(401, QJsonObject{{"msg", "JWT expired"}}), 401, ""},
        {"redirect", CannedReply::text(302, ""), 302, ""},
        {"schema mismatch", CannedReply::json(200, QJsonObject{{"id", "a"}}), 502, ""},
        {"element mismatch", CannedReply::json(200, QJsonArray{QJsonObject{{"id", 5}}}), 502, ""},
        {"not json", CannedReply::text(200, "<html>"), 502, ""},
    };
    // Returning nullopt marks an element as not matching, and listOf then fails the whole reply:
    // {"id": 5} gives 502, not a shorter list. An element that is not an object is rejected the
    // same way, because toObject() yields an empty object for it.
    const BackendSchema<QList<QString>> ids =
        schema::listOf<QString>([](const QJsonValue& v) -> std::optional<QString> {
            if (!v.toObject().value("id").isString())
                return std::nullopt;
            return v.toObject().value("id").toString();
        });
    for (const Case& c : cases) {
        Fixture f;
        f.fake.on("GET", "/rest/v1/tasks", c.reply);
        const auto result = await(f.client.select("tasks", Query().select("id"), ids, ErrorKind::Read));
        if (c.status < 0) {
            ASSERT_TRUE(result.ok()) << c.name;
            EXPECT_EQ(result.value(), QStringList{"a"});
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().code, QString::fromLatin1(c.code)) << c.name;
        EXPECT_EQ(result.error().kind, ErrorKind::Read);
        // Exactly one request per case: failures are not retried and the 302 is not followed.
        EXPECT_EQ(f.fake.requests().size(), 1);
    }
}

TEST(BackendReplies, ScalarsEmptyBodiesAndHelpers)
{
    Fixture f;
    // The reply is a bare JSON string, not an object, which schema::text() accepts.
    f.fake.enqueue("POST", "/rest/v1/rpc/team_create", CannedReply::json(200, QJsonValue(kId)));
    f.fake.enqueue("POST", "/rest/v1/rpc/team_leave", CannedReply::text(204, ""));
    const auto text = await(f.client.rpc("team_create", {{"name", "A"}}, schema::text(), ErrorKind::Game));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), kId);
    EXPECT_EQ(parse(f.fake.requests().last().body), QJsonValue(QJsonObject{{"p_name", "A"}}));
    // The empty 204 body is read as null. schema::any() lets that through as a success, whereas
    // the list schema in FailureClassification turns the same reply into 502.
    const auto none = await(f.client.rpc("team_leave", {}, schema::any(), ErrorKind::Game));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isNull());

    f.fake.on("GET", "/rest/v1/profiles", CannedReply::json(200, QJsonArray{}));
    const auto first = await(f.client.select("profiles", Query().select(kProfileSelect),
                                             schema::firstOrNone(schema::object()), ErrorKind::Profile));
    ASSERT_TRUE(first.ok());
    // An empty list is a success without a value, so callers must check has_value() as well as
    // ok().
    EXPECT_FALSE(first.value().has_value());

    f.fake.on("GET", "/rest/v1/notifications",
              CannedReply::json(200, QJsonArray{QJsonObject{{"id", "n"}, {"kind", "other"}}}));
    // listOfValid drops elements that readNotification does not accept and keeps the reply
    // successful, unlike listOf, where one bad element fails everything.
    const auto notes = await(f.client.select(
        "notifications", Query(), schema::listOfValid(schema::from(&readNotification)), ErrorKind::Sharing));
    ASSERT_TRUE(notes.ok());
    EXPECT_TRUE(notes.value().isEmpty());
}

TEST(BackendReplies, TokenNeverLogged)
{
    // Static because a message handler is a plain function pointer: the lambda cannot capture, so
    // it can only reach storage that outlives the call. Clearing it keeps a repeated run in the
    // same process from seeing old messages.
    static QStringList messages;
    messages.clear();
    // Debug output is switched on so that the most detailed log lines are checked too.
    QLoggingCategory::setFilterRules(QStringLiteral("kelu.sync.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });
    Fixture f;
    f.client.setAccessToken("secret-token-xyz");
    // Both error paths are exercised with the token set: a 500 from the server, then a bad id that
    // is refused before sending.
    f.fake.on("POST", "/rest/v1/rpc/apply_mutations", CannedReply::json(500, QJsonObject{{"error", "x"}}));
    (void)await(f.client.rpc("apply_mutations", {}, schema::any(), ErrorKind::Sync));
    (void)await(f.client.send(BackendRequest::select("t", Query().eqId("id", "bad")), ErrorKind::Sync));
    // Handler and filter rules apply to the whole process, so they are put back before the checks,
    // and later tests log as usual.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Without this, the loop below would pass even if nothing had been logged.
    EXPECT_FALSE(messages.isEmpty());
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("secret-token-xyz")) << m.toStdString();
    // The fake saw it in the header, where it belongs.
    EXPECT_EQ(f.fake.requests().first().header("authorization"), "Bearer secret-token-xyz");
}

TEST(ErrorKinds, Names)
{
    EXPECT_EQ(errorKindName(ErrorKind::Sync), "SyncError");
    EXPECT_EQ(errorKindName(ErrorKind::GoogleApi), "GoogleApiError");
    EXPECT_EQ(errorKindName(ErrorKind::AiParse), "AiParseError");
}
