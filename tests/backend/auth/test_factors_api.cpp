// TOTP second factors: enrolment, challenge and verification up to an aal2 session, with the
// refusals that keep a code from being replayed or guessed.
#include "AuthTestSupport.h"
#include "auth/Totp.h"

#include <QJsonArray>

using namespace kelu::test;
using namespace kelu::backend;

namespace
{
// Starts each test with one user signed in by mail code and no factor yet. The helpers take the
// token reply as an argument, so a test can act for several sessions or users side by side.
class FactorsApi : public AuthTest
{
protected:
    struct Enrolment {
        QString id;
        // The raw key bytes, already decoded from the Base32 text in the reply.
        QByteArray key;
    };

    void SetUp() override
    {
        AuthTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // sign-in would go on against a gateway that did not start.
        if (HasFatalFailure())
            return;
        session = signIn("nora@example.com");
    }

    // Adds a factor that stays unverified until a code for it is accepted. If the secret cannot be
    // decoded the key is empty, and the failure shows later as a refused code.
    Enrolment enrol(const QJsonObject& tokens)
    {
        const HttpReply reply = postJson(
            "/auth/v1/factors", {{"factor_type", "totp"}, {"friendly_name", "Kelu Task"}}, bearerOf(tokens));
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        const QJsonObject body = reply.json().object();
        return {body["id"].toString(),
                totp::base32Decode(body["totp"]["secret"].toString()).value_or(QByteArray())};
    }

    // Expects success, so a test for a refused challenge has to post the request itself.
    QString challenge(const QJsonObject& tokens, const QString& factorId)
    {
        const HttpReply reply = postJson("/auth/v1/factors/" + factorId + "/challenge", {}, bearerOf(tokens));
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        return reply.json()["id"].toString();
    }

    // Hands back the reply unchecked, because many callers expect a refusal.
    HttpReply verify(const QJsonObject& tokens, const QString& factorId, const QString& challengeId,
                     const QString& code)
    {
        return postJson("/auth/v1/factors/" + factorId + "/verify",
                        {{"challenge_id", challengeId}, {"code", code}}, bearerOf(tokens));
    }

    QString codeAt(const Enrolment& factor, int stepOffset = 0) const
    {
        // Reads the test clock at the moment of the call, so a code made before advanceSeconds
        // belongs to the earlier step. An offset of -1 gives the code of the step before, 1 that
        // of the next.
        return totp::codeAt(factor.key, totp::stepAt(now / 1000) + stepOffset);
    }

    QJsonObject session;
};
} // namespace

TEST_F(FactorsApi, EnrolChallengeAndVerifyRaiseTheSessionToAal2)
{
    const HttpReply enrolled = postJson(
        "/auth/v1/factors", {{"factor_type", "totp"}, {"friendly_name", "Kelu Task"}}, bearerOf(session));
    ASSERT_EQ(enrolled.status, 200) << enrolled.body.constData();
    const QJsonObject body = enrolled.json().object();
    const QString factorId = body["id"].toString();
    EXPECT_EQ(body["type"].toString(), "totp");
    EXPECT_EQ(body["friendly_name"].toString(), "Kelu Task");
    const QString secret = body["totp"]["secret"].toString();
    // 20 bytes are 160 bits, and Base32 carries 5 bits in a character, which makes 32 characters
    // without padding.
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(totp::base32Decode(secret).value_or(QByteArray()).size(), 20);
    EXPECT_EQ(body["totp"]["uri"].toString(),
              "otpauth://totp/Kelu:nora@example.com?secret=" + secret + "&issuer=Kelu");
    const QString svg = body["totp"]["qr_code"].toString();
    EXPECT_TRUE(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg.left(80).toStdString();
    EXPECT_TRUE(svg.endsWith("</svg>"));
    // The key is stored sealed, not as it was shown.
    EXPECT_EQ(fixture.sql("select count(*) from auth.mfa_factors where secret_sealed like '%" +
                          QString::fromLatin1(totp::base32Decode(secret)->toHex()) + "%'"),
              "0");

    const HttpReply listed = fixture.get("/auth/v1/user", bearerOf(session));
    ASSERT_EQ(listed.json()["factors"].toArray().size(), 1);
    EXPECT_EQ(listed.json()["factors"][0]["status"].toString(), "unverified");

    const HttpReply challenged =
        postJson("/auth/v1/factors/" + factorId + "/challenge", {}, bearerOf(session));
    ASSERT_EQ(challenged.status, 200) << challenged.body.constData();
    EXPECT_EQ(challenged.json()["type"].toString(), "totp");
    // Can be compared exactly because the test clock stands still between the request and this
    // line.
    EXPECT_EQ(challenged.json()["expires_at"].toInteger(), now / 1000 + 300);

    const Enrolment factor{factorId, *totp::base32Decode(secret)};
    const HttpReply verified = verify(session, factorId, challenged.json()["id"].toString(), codeAt(factor));
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QJsonObject raised = verified.json().object();
    const auto claims = claimsOf(raised);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["aal"].toString(), "aal2");
    EXPECT_EQ((*claims)["session_id"], (*claimsOf(session))["session_id"]) << "the same session, raised";
    EXPECT_EQ(raised["user"]["factors"][0]["status"].toString(), "verified");

    // Refreshing keeps the level; the refresh token from before the second factor is withdrawn.
    const HttpReply refreshed = refresh(raised["refresh_token"].toString());
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ((*claimsOf(refreshed.json().object()))["aal"].toString(), "aal2");
    // The refresh token of the first sign-in would otherwise remain a way to renew the session
    // without the second factor.
    EXPECT_EQ(refresh(session["refresh_token"].toString()).status, 400);
}

TEST_F(FactorsApi, ACodeCountsOnceAndOnlyWithinOneStepOfNow)
{
    struct Case {
        int stepOffset;
        bool accepted;
    };
    const Case cases[] = {{-2, false}, {-1, true}, {0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepOffset);
        // A new factor for each case keeps them apart: neither a code used before nor earlier
        // failures can affect the result. Once a case has succeeded, the old access token can
        // still enrol, since its session has been raised and the level is looked up there.
        const Enrolment factor = enrol(session);
        const HttpReply reply =
            verify(session, factor.id, challenge(session, factor.id), codeAt(factor, c.stepOffset));
        EXPECT_EQ(reply.status, c.accepted ? 200 : 422) << reply.body.constData();
        if (!c.accepted) {
            EXPECT_EQ(errorCodeOf(reply), "mfa_verification_failed");
        }
    }

    // Replaying a used code (or an older one) with a new challenge is refused, even in time.
    const Enrolment factor = enrol(session);
    // The code for the current step, n, is used up first. After that n is refused, and so is n -
    // 1, although the window alone would allow it: a factor accepts only steps later than the last
    // one used. Every try gets its own challenge, so the challenge cannot be the cause. After 30
    // seconds the code belongs to n + 1 and passes.
    const QString code = codeAt(factor);
    ASSERT_EQ(verify(session, factor.id, challenge(session, factor.id), code).status, 200);
    const HttpReply replayed = verify(session, factor.id, challenge(session, factor.id), code);
    EXPECT_EQ(replayed.status, 422);
    EXPECT_EQ(errorCodeOf(replayed), "mfa_verification_failed");
    EXPECT_EQ(replayed.json()["msg"].toString(), "Invalid TOTP code entered");
    EXPECT_EQ(verify(session, factor.id, challenge(session, factor.id), codeAt(factor, -1)).status, 422);
    advanceSeconds(30);
    EXPECT_EQ(verify(session, factor.id, challenge(session, factor.id), codeAt(factor)).status, 200);
}

TEST_F(FactorsApi, FiveFailuresBlockTheFactorForFiveMinutes)
{
    const Enrolment factor = enrol(session);
    // Differs from the current code by one and keeps six digits: 000041 becomes 000042, and 999999
    // wraps to 000000.
    const QString wrong = QString::number((codeAt(factor).toInt() + 1) % 1000000).rightJustified(6, '0');
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_EQ(verify(session, factor.id, challenge(session, factor.id), wrong).status, 422) << attempt;
    // The code is right this time, so the 429 shows that the block applies whatever code is sent.
    // Failures are counted for the factor and not for the challenge, as each try had a new one.
    const HttpReply blocked = verify(session, factor.id, challenge(session, factor.id), codeAt(factor));
    EXPECT_EQ(blocked.status, 429);
    EXPECT_TRUE(blocked.body.contains("rate_limit")) << blocked.body.constData();

    // The code in the next line is worked out after this step, so it is current again when the
    // block ends.
    advanceSeconds(5 * 60);
    EXPECT_EQ(verify(session, factor.id, challenge(session, factor.id), codeAt(factor)).status, 200);
}

TEST_F(FactorsApi, AChallengeServesOneSuccessWithinFiveMinutes)
{
    const Enrolment factor = enrol(session);
    const QString late = challenge(session, factor.id);
    // One second past the lifetime of 300. The code is made afterwards and is valid, which leaves
    // the age of the challenge as the only reason to refuse.
    advanceSeconds(301);
    const HttpReply expired = verify(session, factor.id, late, codeAt(factor));
    EXPECT_EQ(expired.status, 422);
    EXPECT_EQ(errorCodeOf(expired), "mfa_challenge_expired");

    const QString used = challenge(session, factor.id);
    ASSERT_EQ(verify(session, factor.id, used, codeAt(factor)).status, 200);
    // Moves to a new step so that the code is unused. Otherwise the refusal could come from the
    // replay rule and would say nothing about the used challenge.
    advanceSeconds(30);
    EXPECT_EQ(errorCodeOf(verify(session, factor.id, used, codeAt(factor))), "mfa_challenge_expired");
}

TEST_F(FactorsApi, OnlyTheOwnerReachesAFactor)
{
    const Enrolment factor = enrol(session);
    // This sign-in also moves the clock by 61 seconds, so codes for the factor are made after it.
    const QJsonObject stranger = signIn("otto@example.com");
    const QString path = "/auth/v1/factors/" + factor.id;
    // The answer is 404 and not 403, so a stranger does not learn that the factor exists.
    EXPECT_EQ(postJson(path + "/challenge", {}, bearerOf(stranger)).status, 404);
    // Challenge and code are the owner's and both valid; only the bearer is wrong.
    EXPECT_EQ(verify(stranger, factor.id, challenge(session, factor.id), codeAt(factor)).status, 404);
    EXPECT_EQ(fixture.request("DELETE", path, {}, bearerOf(stranger)).status, 404);
    EXPECT_EQ(postJson(path + "/challenge", {}).status, 401);

    // An id that is no UUID has to be answered like an unknown factor, not end in a server error.
    EXPECT_EQ(postJson("/auth/v1/factors/not-a-uuid/challenge", {}, bearerOf(session)).status, 404);
    EXPECT_EQ(postJson("/auth/v1/factors", {{"factor_type", "phone"}}, bearerOf(session)).status, 400);
}

TEST_F(FactorsApi, WhileAVerifiedFactorGuardsTheAccountOnlyAal2ChangesFactors)
{
    const Enrolment unverified = enrol(session);
    // Allowed at aal1 because no factor of the account is verified yet.
    const HttpReply removedUnverified =
        fixture.request("DELETE", "/auth/v1/factors/" + unverified.id, {}, bearerOf(session));
    EXPECT_EQ(removedUnverified.status, 200) << removedUnverified.body.constData();
    EXPECT_EQ(removedUnverified.json()["id"].toString(), unverified.id);

    // The spare stays unverified on purpose; it is the older factor that the second session tries
    // to pass below.
    const Enrolment spare = enrol(session);
    const Enrolment factor = enrol(session);
    ASSERT_EQ(verify(session, factor.id, challenge(session, factor.id), codeAt(factor)).status, 200);

    // A new sign-in by mail alone starts at aal1: it can neither add a factor of its own, nor
    // pass an older unverified one, nor remove the verified one.
    QJsonObject second = signIn("nora@example.com");
    const HttpReply added =
        postJson("/auth/v1/factors", {{"factor_type", "totp"}, {"friendly_name", "Mine"}}, bearerOf(second));
    EXPECT_EQ(added.status, 403);
    EXPECT_EQ(errorCodeOf(added), "insufficient_aal");
    // The challenge itself is still granted, as the helper expects 200. The refusal comes at
    // verification, even with a correct code. Otherwise someone holding only the mailbox could
    // finish a half-done enrolment and reach aal2 with it.
    EXPECT_EQ(errorCodeOf(verify(second, spare.id, challenge(second, spare.id), codeAt(spare))),
              "insufficient_aal");
    const HttpReply removed =
        fixture.request("DELETE", "/auth/v1/factors/" + factor.id, {}, bearerOf(second));
    EXPECT_EQ(removed.status, 403);
    EXPECT_EQ(errorCodeOf(removed), "insufficient_aal");

    // Passing the verified factor opens all of it.
    advanceSeconds(30);
    // Replaces the tokens with the raised ones, so the requests below run at aal2.
    second = verify(second, factor.id, challenge(second, factor.id), codeAt(factor)).json().object();
    ASSERT_EQ((*claimsOf(second))["aal"].toString(), "aal2");
    EXPECT_EQ(fixture.request("DELETE", "/auth/v1/factors/" + factor.id, {}, bearerOf(second)).status, 200);
    // The list shows that just the one factor was removed and the unverified one is untouched.
    const QJsonArray left = fixture.get("/auth/v1/user", bearerOf(second)).json()["factors"].toArray();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]["id"].toString(), spare.id);
}

TEST_F(FactorsApi, OnceAFactorIsVerifiedDataNeedsAnAal2Session)
{
    // Returns the status of a read and of a write, so that both ways to the data are checked
    // together. The empty batch changes nothing, which lets the call be repeated freely.
    const auto data = [&](const QJsonObject& tokens) {
        return std::pair(fixture.get("/rest/v1/tasks?select=id", bearerOf(tokens)).status,
                         fixture.post("/rest/v1/rpc/apply_mutations", R"({"batch":[]})", bearerOf(tokens)).status);
    };
    EXPECT_EQ(data(session), std::pair(200, 200)) << "without a factor, the e-mail code is enough";

    const Enrolment factor = enrol(session);
    EXPECT_EQ(data(session), std::pair(200, 200)) << "an unverified factor changes nothing yet";
    // Verifying the factor is the turning point: from here on the account's data asks for aal2,
    // also in sessions that are opened later.
    const QJsonObject raised =
        verify(session, factor.id, challenge(session, factor.id), codeAt(factor)).json().object();
    ASSERT_EQ((*claimsOf(raised))["aal"].toString(), "aal2");
    EXPECT_EQ(data(raised), std::pair(200, 200));

    // Whoever reads the mail signs in, but gets no further than the second factor.
    const QJsonObject mailOnly = signIn("nora@example.com");
    const HttpReply refused = fixture.get("/rest/v1/tasks?select=id", bearerOf(mailOnly));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json()["code"].toString(), "42501");
    EXPECT_EQ(data(mailOnly), std::pair(403, 403));
    // A refresh keeps the level the session had.
    const QJsonObject refreshed = refresh(mailOnly["refresh_token"].toString()).json().object();
    ASSERT_EQ((*claimsOf(refreshed))["aal"].toString(), "aal1");
    EXPECT_EQ(data(refreshed), std::pair(403, 403));
    // The level is the session's: a token claiming aal2 for an aal1 session does not pass.
    QJsonObject claims = *claimsOf(mailOnly);
    claims["aal"] = "aal2";
    // Signed with the gateway's own key, so the signature and all other claims hold. The request
    // can be refused only if the gateway compares the claimed level with the one kept for the
    // session.
    const QByteArray forgedLevel = fixture.gateway().context().jwt.sign(claims);
    EXPECT_EQ(fixture.get("/rest/v1/tasks?select=id", forgedLevel).status, 403);
}
