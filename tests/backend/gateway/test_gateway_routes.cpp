/*
 * Sends HTTP and WebSocket requests to a running gateway and checks which ones reach an endpoint
 * and which are turned away, and with what status. The routing tests share one BackendFixture, so
 * users they create stay for the tests that follow and need distinct addresses. The last two tests
 * build a Gateway of their own from standaloneConfig and expect start() to return false with a
 * telling errorString().
 */
#include "app/ConfigFile.h"
#include "app/Gateway.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace kelu::backend;
using kelu::test::BackendFixture;
using kelu::test::HttpReply;
using kelu::test::spinUntil;

namespace
{

class GatewayRoutesTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the backend is set up once rather than per
    // test. The suite owns the object through a plain pointer and frees it in TearDownTestSuite.
    static void SetUpTestSuite() { fixture = new BackendFixture; }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use the
    // fixture without checking it again.
    void SetUp() override { ASSERT_TRUE(fixture->ok()) << fixture->error().toStdString(); }

    // Static because the suite-level functions have no test object, and googletest creates a new
    // object for each test.
    static BackendFixture* fixture;
};

BackendFixture* GatewayRoutesTest::fixture = nullptr;

// Builds a complete configuration in memory without a configuration file. Both secrets are
// generated on each call, so a Gateway made from it does not accept the shared fixture's key.
GatewayConfig standaloneConfig(const QByteArray& conninfo, quint16 port)
{
    GatewayConfig config;
    config.port = port;
    config.conninfo = conninfo;
    config.poolSize = 1;
    config.jwtSecret = generateJwtSecret();
    config.publishableKey = generatePublishableKey();
    return config;
}

} // namespace

TEST_F(GatewayRoutesTest, HealthAnswersWithoutAKey)
{
    // The final false makes this the request without a key; the query parameter check further down
    // uses it in the same way.
    const HttpReply reply = fixture->request("GET", QStringLiteral("/health"), {}, {}, false);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().object(), QJsonObject({{"status", "ok"}}));
}

TEST_F(GatewayRoutesTest, ApiPathsNeedThePublishableKey)
{
    const QString paths[] = {
        QStringLiteral("/rest/v1/tasks?select=id"),
        QStringLiteral("/rest/v1/rpc/apply_mutations"),
        QStringLiteral("/auth/v1/user"),
    };
    // The second entry has the right prefix and length, 15 + 31 = 46 characters, but the wrong
    // content. The third is the real key without its last character, so a comparison that accepts
    // a prefix would let it through.
    const QList<std::pair<QByteArray, QByteArray>> wrongKeys[] = {
        {},
        {{"apikey", "sb_publishable_" + QByteArray(31, 'x')}},
        {{"apikey", fixture->publishableKey().toUtf8().chopped(1)}},
        // The key belongs in its header; a query parameter is only for WebSocket upgrades.
        {{"authorization", "Bearer " + fixture->publishableKey().toUtf8()}},
    };
    for (const QString& path : paths) {
        for (const auto& headers : wrongKeys) {
            // The first header list is empty, so its element 0 must not be read when the trace
            // text is built.
            SCOPED_TRACE(path.toStdString() + " " +
                         (headers.isEmpty() ? "" : headers[0].second.toStdString()));
            const HttpReply reply = fixture->send("GET", path, {}, headers);
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.json().object().value("message").toString(), QStringLiteral("Invalid API key"));
        }
    }
    const HttpReply inQuery = fixture->request(
        "GET", "/rest/v1/tasks?select=id&apikey=" + fixture->publishableKey(), {}, {}, false);
    EXPECT_EQ(inQuery.status, 401);
}

TEST_F(GatewayRoutesTest, UnknownPathsAreNotFound)
{
    // /rest/v1x/tasks starts with the characters /rest/v1 but is a different segment, so a plain
    // prefix comparison would route it wrongly. The realtime path is a 404 here because this is an
    // ordinary GET, not a WebSocket upgrade.
    for (const char* path :
         {"/", "/rest/v2/tasks", "/rest/v1x/tasks", "/functions/v1/unknown", "/realtime/v1/websocket"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fixture->get(QString::fromLatin1(path)).status, 404);
    }
}

TEST_F(GatewayRoutesTest, RestPathsNameOneTableOrOneProcedure)
{
    // Anything under /rest/v1 that is not /rest/v1/<table> or /rest/v1/rpc/<procedure> gets
    // one fixed answer: no part of such a path is read as a name or echoed back.
    const std::pair<QByteArray, const char*> cases[] = {
        {"GET", "/rest/v1"},
        {"GET", "/rest/v1?select=id"},
        {"POST", "/rest/v1"},
        {"GET", "/rest/v1/"},
        {"GET", "/rest/v1//tasks?select=id"},
        {"GET", "/rest/v1/tasks/?select=id"},
        {"GET", "/rest/v1/tasks/extra?select=id"},
        {"POST", "/rest/v1/rpc"},
        {"POST", "/rest/v1/rpc/"},
        {"POST", "/rest/v1/rpc/apply_mutations/extra"},
    };
    // The requests carry a real user's token, so the 404 comes from the shape of the path and not
    // from a failed login.
    const QByteArray token = fixture->accessTokenFor(fixture->createUser(QStringLiteral("paths@example.com")),
                                                     "paths@example.com");
    for (const auto& [method, path] : cases) {
        SCOPED_TRACE(method.toStdString() + " " + path);
        const HttpReply reply =
            fixture->request(method, QString::fromLatin1(path), method == "POST" ? "{}" : "", token);
        EXPECT_EQ(reply.status, 404);
        // Compares the whole object: an additional field fails the test, and details and hint must
        // be present as JSON null rather than left out.
        EXPECT_EQ(reply.json().object(), QJsonObject({{"code", "PGRST125"},
                                                      {"message", "Invalid path specified in request URL"},
                                                      {"details", QJsonValue::Null},
                                                      {"hint", QJsonValue::Null}}))
            << reply.body.toStdString();
    }
}

TEST_F(GatewayRoutesTest, OnlyWritesOfDataMayCarryLargeBodies)
{
    const GatewayConfig defaults;
    // One byte above the default limit, the smallest body that has to be refused. This relies on
    // the fixture's gateway running with the default limits.
    const QByteArray overSmall(defaults.maxSmallBodyBytes + 1, 'a');
    // The sign-in site's forms, the auth endpoints and everything else: refused before the
    // handler runs, whoever sends it.
    for (const char* path : {"/login/email", "/en/login/code", "/auth/v1/otp",
                             "/auth/v1/token?grant_type=pkce", "/health", "/nowhere"}) {
        SCOPED_TRACE(path);
        // /nowhere would otherwise be a 404, so getting 413 there shows that the size is checked
        // before the path is looked up.
        EXPECT_EQ(fixture->request("POST", QString::fromLatin1(path), overSmall).status, 413);
    }
    // A batch far over the small limit is read and applied.
    const QByteArray token = fixture->accessTokenFor(
        fixture->createUser(QStringLiteral("bodies@example.com")), "bodies@example.com");
    // JSON allows trailing whitespace, so the 12 characters of the object followed by 1048576
    // spaces form a body of 1048588 bytes that still means an empty batch. The size is tested
    // without writing any data.
    const QByteArray batch = R"({"batch":[]})" + QByteArray(1024 * 1024, ' ');
    const HttpReply applied = fixture->post(QStringLiteral("/rest/v1/rpc/apply_mutations"), batch, token);
    EXPECT_EQ(applied.status, 200) << applied.body.toStdString();
}

TEST_F(GatewayRoutesTest, TheRealtimeSocketNeedsTheKeyInItsAddress)
{
    // The address ends in apikey= so that each socket below only appends the key it wants to try.
    const QString base = fixture->baseUrl().replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                         QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=");

    QWebSocket refused;
    bool refusedClosed = false;
    QObject::connect(&refused, &QWebSocket::disconnected, [&refusedClosed] { refusedClosed = true; });
    refused.open(QUrl(base + QStringLiteral("wrong")));
    ASSERT_TRUE(spinUntil([&] { return refusedClosed; }));
    // The refusal arrives as a WebSocket close code, so the handshake is completed first and the
    // client can tell a policy refusal from a network failure.
    EXPECT_EQ(refused.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    QWebSocket accepted;
    accepted.open(QUrl(base + fixture->publishableKey()));
    ASSERT_TRUE(spinUntil([&] { return accepted.state() == QAbstractSocket::ConnectedState; }));
    // Still open a moment later: it was handed to the realtime endpoint, not refused.
    kelu::test::drainEvents();
    EXPECT_EQ(accepted.state(), QAbstractSocket::ConnectedState);
    accepted.close();
    // Lets the closing handshake finish before the socket goes out of scope. The result is ignored
    // because this is cleanup, not part of the check.
    spinUntil([&] { return accepted.state() == QAbstractSocket::UnconnectedState; });
}

TEST_F(GatewayRoutesTest, StartFailsWhenThePortIsTaken)
{
    QTcpServer occupant;
    // Port 0 lets the system choose a free port, which serverPort() then reports. The occupant
    // must outlive the call to start(), or the port would be free again.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    Gateway gateway(standaloneConfig(fixture->database().conninfo(), occupant.serverPort()));
    EXPECT_FALSE(gateway.start());
    EXPECT_TRUE(gateway.errorString().contains(QStringLiteral("listen")))
        << gateway.errorString().toStdString();
}

TEST_F(GatewayRoutesTest, StartFailsWhenTheDatabaseIsUnreachable)
{
    // A host beginning with a slash names a directory of Unix sockets to libpq, so no name lookup
    // is involved, and connect_timeout limits the wait to about two seconds. The expected error
    // names the database, unlike the listen error of the previous test.
    Gateway gateway(
        standaloneConfig("host=/nonexistent/socket dbname=kelu user=kelu_gateway connect_timeout=2", 0));
    EXPECT_FALSE(gateway.start());
    EXPECT_TRUE(gateway.errorString().contains(QStringLiteral("database")))
        << gateway.errorString().toStdString();
}
