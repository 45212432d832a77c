// Sessions after sign-in: rotating refresh tokens with reuse detection, sign-out, and the
// account endpoint's demand for a live session.
#include "AuthTestSupport.h"

#include <QUuid>

using namespace kelu::test;
namespace backend = kelu::backend;

namespace
{
using SessionsApi = AuthTest;
}

TEST_F(SessionsApi, RefreshRotatesWithinTheSession)
{
    const QJsonObject first = signIn("hana@example.com");
    // Moving the clock between sign-in and refresh makes the new expiry differ from the first one,
    // so a reply that merely repeated the old expires_at would fail below.
    advanceSeconds(600);
    const HttpReply rotated = refresh(first["refresh_token"].toString());
    ASSERT_EQ(rotated.status, 200) << rotated.body.constData();
    const QJsonObject second = rotated.json().object();
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    // The test clock counts milliseconds while expires_at counts seconds, hence the division.
    EXPECT_EQ(second["expires_at"].toInteger(), now / 1000 + second["expires_in"].toInt());
    EXPECT_EQ(second["user"]["email"].toString(), "hana@example.com");

    const auto before = claimsOf(first);
    const auto after = claimsOf(second);
    ASSERT_TRUE(before && after);
    // Rotation replaces the tokens but keeps the session. Sign-out and reuse detection depend on
    // this, since they end every token of one session together.
    EXPECT_EQ((*after)["session_id"], (*before)["session_id"]);
    EXPECT_EQ((*after)["aal"].toString(), "aal1");
    // The token from the sign-in has no parent and the rotated one points back to it, so one
    // refresh leaves exactly one such row.
    EXPECT_EQ(fixture.sql("select count(*) from auth.refresh_tokens where parent_id is not null"), "1");
    // Tokens are stored only as digests.
    EXPECT_EQ(fixture.sql("select count(*) from auth.refresh_tokens where token_hash = '" +
                          second["refresh_token"].toString() + "'"),
              "0");

    EXPECT_EQ(refresh(second["refresh_token"].toString()).status, 200);
}

TEST_F(SessionsApi, AReusedRefreshTokenEndsTheWholeSession)
{
    const QJsonObject first = signIn("ida@example.com");
    // A second sign-in with the same address opens a separate session. It serves as the control
    // that must survive when the first one is ended.
    const QJsonObject other = signIn("ida@example.com");
    const QJsonObject second = refresh(first["refresh_token"].toString()).json().object();
    // If the first refresh had failed, the token would be empty and the successor check below
    // would be testing nothing.
    ASSERT_FALSE(second["refresh_token"].toString().isEmpty());

    // The reuse has to come before the successor is tried, because presenting the old token again
    // is what revokes the successor. The error name differs from the one for a token of an ended
    // session.
    const HttpReply reused = refresh(first["refresh_token"].toString());
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(errorCodeOf(reused), "refresh_token_already_used");

    const HttpReply successor = refresh(second["refresh_token"].toString());
    EXPECT_EQ(successor.status, 400) << "the rotated successor is revoked with its session";
    EXPECT_EQ(errorCodeOf(successor), "session_not_found");
    // The access token has not run out, yet the account endpoint looks up its session and answers
    // 403. A token that fails verification gets 401 instead.
    EXPECT_EQ(fixture.get("/auth/v1/user", bearerOf(second)).status, 403);

    EXPECT_EQ(refresh(other["refresh_token"].toString()).status, 200) << "another session is untouched";

    // This token was never issued, so it must be told apart from one that was used before.
    const HttpReply unknown = refresh(QString::fromLatin1(backend::crypto::randomToken()));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(errorCodeOf(unknown), "refresh_token_not_found");
}

TEST_F(SessionsApi, SignOutRevokesTheSessionOfTheToken)
{
    // This session stays signed in and shows at the end that scope=local reaches no further than
    // the token's own session.
    const QJsonObject kept = signIn("jan@example.com");
    const QJsonObject session = signIn("jan@example.com");

    const HttpReply withoutToken = fixture.post("/auth/v1/logout?scope=local", "{}");
    EXPECT_EQ(withoutToken.status, 401);
    // Replacing the last two characters damages the end of the signature and leaves the claims as
    // they were. Both refused attempts run while the session is live, so the absent or damaged
    // token is the only cause of the 401.
    const HttpReply forged =
        fixture.post("/auth/v1/logout?scope=local", "{}", bearerOf(session).chopped(2) + "xx");
    EXPECT_EQ(forged.status, 401);

    const HttpReply out = fixture.post("/auth/v1/logout?scope=local", "{}", bearerOf(session));
    EXPECT_EQ(out.status, 204) << out.body.constData();
    // The refresh token itself was never used, so the error names the ended session and not a
    // reused token.
    const HttpReply refused = refresh(session["refresh_token"].toString());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(errorCodeOf(refused), "session_not_found");
    EXPECT_EQ(fixture.get("/auth/v1/user", bearerOf(session)).status, 403);

    EXPECT_EQ(refresh(kept["refresh_token"].toString()).status, 200) << "scope=local leaves other sessions";
}

TEST_F(SessionsApi, GlobalSignOutEndsEverySessionOfTheUser)
{
    const QJsonObject a = signIn("kai@example.com");
    const QJsonObject b = signIn("kai@example.com");
    const QJsonObject stranger = signIn("lea@example.com");
    // Only the token of the first session is sent, so the end of the second proves that the
    // sign-out works by user. The other user's session is the control.
    EXPECT_EQ(fixture.post("/auth/v1/logout?scope=global", "{}", bearerOf(a)).status, 204);
    EXPECT_EQ(refresh(a["refresh_token"].toString()).status, 400);
    EXPECT_EQ(refresh(b["refresh_token"].toString()).status, 400);
    EXPECT_EQ(refresh(stranger["refresh_token"].toString()).status, 200);
}

TEST_F(SessionsApi, AccountEndpointsWantASignedSessionToken)
{
    const QJsonObject session = signIn("max@example.com");
    EXPECT_EQ(fixture.get("/auth/v1/user").status, 401);
    EXPECT_EQ(errorCodeOf(fixture.get("/auth/v1/user")), "no_authorization");

    // A token of the right secret but without a session behind it.
    QJsonObject claims = *claimsOf(session);
    // The claims are signed with the gateway's own key and keep their expiry. Only the random
    // session id is wrong, so the 403 must come from the session lookup.
    claims["session_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(fixture.get("/auth/v1/user", fixture.gateway().context().jwt.sign(claims)).status, 403);

    // Once the full lifetime has passed the token is refused with no grace period, although its
    // session has not been ended. That is a 401 for the token, not a 403 for the session.
    advanceSeconds(fixture.gateway().context().config.accessTokenSeconds);
    const HttpReply expired = fixture.get("/auth/v1/user", bearerOf(session));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(errorCodeOf(expired), "bad_jwt");
}
