// Access tokens are checked against their session on use: whatever ends a session ends the
// access of its tokens to data at once, not when they expire.
#include "AuthTestSupport.h"
#include "auth/SessionGuard.h"

using namespace kelu::test;
namespace backend = kelu::backend;

namespace
{
// Reads go through the REST data path, not the auth API, so the status they return shows whether
// the data side still accepts a token whose signature and expiry are unchanged.
class SessionChecks : public AuthTest
{
protected:
    int readTasks(const QJsonObject& tokens)
    {
        return fixture.get("/rest/v1/tasks?select=id", bearerOf(tokens)).status;
    }

    // The integer division drops any part of a second and the added second makes up for it, so the
    // clock always ends beyond CacheMs. A CacheMs of 2500, for example, would give 2 + 1 = 3
    // seconds.
    void waitOutTheGuardsMemory() { advanceSeconds(backend::SessionGuard::CacheMs / 1000 + 1); }
};
} // namespace

TEST_F(SessionChecks, TokensStopWorkingWhenTheirSessionEnds)
{
    struct Case {
        const char* name;
        std::function<void(const QJsonObject& tokens)> end;
    };
    const Case cases[] = {
        {"signed out on this device",
         [&](const QJsonObject& tokens) {
             // An ASSERT in these lambdas leaves only the lambda, not the test. The loop then goes
             // on to its own checks, which run against a session that may still be live.
             ASSERT_EQ(fixture.post("/auth/v1/logout?scope=local", "{}", bearerOf(tokens)).status, 204);
         }},
        {"signed out everywhere from another device",
         [&](const QJsonObject& tokens) {
             // The second sign-in uses the e-mail address from the token's own claims, which gives
             // the same user another session. The token under test is never shown to the logout
             // endpoint.
             const QJsonObject other = signIn(claimsOf(tokens)->value("email").toString());
             ASSERT_EQ(fixture.post("/auth/v1/logout?scope=global", "{}", bearerOf(other)).status, 204);
         }},
        {"its refresh token was used twice",
         [&](const QJsonObject& tokens) {
             // The first call rotates the token and the second presents the used one again, which
             // ends the session. This is the only case that moves the clock past the guard's
             // memory before the read; both sign-outs are read back without a wait.
             ASSERT_EQ(refresh(tokens["refresh_token"].toString()).status, 200);
             ASSERT_EQ(refresh(tokens["refresh_token"].toString()).status, 400);
             waitOutTheGuardsMemory();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject tokens = signIn(QStringLiteral("case%1@example.com").arg(++n));
        // This read proves the token worked before its session ended, so the 401 below cannot come
        // from a token that was bad from the start.
        ASSERT_EQ(readTasks(tokens), 200);
        c.end(tokens);
        const HttpReply refused = fixture.get("/rest/v1/tasks?select=id", bearerOf(tokens));
        EXPECT_EQ(refused.status, 401) << refused.body.constData();
        EXPECT_EQ(refused.json()["code"].toString(), "PGRST301");
        // The write path has to refuse as well. The empty batch holds no mutation, so only the
        // status matters here.
        EXPECT_EQ(fixture.post("/rest/v1/rpc/apply_mutations", R"({"batch":[]})", bearerOf(tokens)).status, 401);
    }
}

TEST_F(SessionChecks, ASessionEndsAfterThirtyIdleDaysOrNinetyDaysInAll)
{
    constexpr qint64 day = 86400;
    // Refreshed every 29 days, a session lives until its 90th day.
    QJsonObject tokens = signIn("ulla@example.com");
    // The refreshes fall on days 29, 58 and 87, each inside the thirty idle days. Every refresh
    // token works once, so the loop has to carry the new reply forward.
    for (int i = 0; i < 3; ++i) {
        advanceSeconds(29 * day);
        const HttpReply refreshed = refresh(tokens["refresh_token"].toString());
        ASSERT_EQ(refreshed.status, 200) << "refresh " << i << ": " << refreshed.body.constData();
        tokens = refreshed.json().object();
        EXPECT_EQ(readTasks(tokens), 200);
    }
    // Day 87 plus 4 is day 91. The session has then been idle for only four days, so its total age
    // alone explains the refusal.
    advanceSeconds(4 * day); // day 91
    const HttpReply tooOld = refresh(tokens["refresh_token"].toString());
    EXPECT_EQ(tooOld.status, 400);
    EXPECT_EQ(errorCodeOf(tooOld), "session_not_found");

    const QJsonObject idle = signIn("viktor@example.com");
    // One second over thirty days is far from ninety, so here only the idle limit can end the
    // session.
    advanceSeconds(30 * day + 1);
    const HttpReply stale = refresh(idle["refresh_token"].toString());
    EXPECT_EQ(stale.status, 400);
    EXPECT_EQ(errorCodeOf(stale), "session_not_found");
}
