// Passwordless sign-in over the auth API: the mailed code, the PKCE-bound authorisation code
// and the exchange for tokens, with the limits that keep codes from being guessed or abused.
#include "AuthTestSupport.h"
#include "auth/EmailSignIn.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace kelu::test;
namespace backend = kelu::backend;

namespace
{
using SignInApi = AuthTest;
}

TEST_F(SignInApi, MailedCodeAndVerifierGiveASignedSession)
{
    const PkcePair pkce = PkcePair::fresh();
    // The address is sent with blanks and capitals, while the mail, the account row and the claims
    // are all checked in the trimmed lower-case form. Later steps can therefore use that form and
    // still reach the same account.
    const HttpReply sent = requestCode("  Anna@Example.com ", pkce.challenge);
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    EXPECT_EQ(sent.json().object(), QJsonObject());

    const QList<backend::MailMessage> inbox = mails();
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox[0].to, "anna@example.com");
    EXPECT_TRUE(inbox[0].subject.startsWith("Dein Anmeldecode"));
    EXPECT_TRUE(inbox[0].body.contains("sign-in code")) << "an English line as well";
    const QString code = mailedCode("anna@example.com");
    ASSERT_EQ(code.size(), 6);
    // Only a digest of the code is stored.
    EXPECT_EQ(fixture.sql("select count(*) from auth.otp_codes where code_hash like '%" + code + "%'"), "0");

    // A right code yields only an authorisation code, not tokens. Tokens need a second step with
    // the verifier whose challenge came with the mail request, so reading the mail alone is not
    // enough to sign in.
    const HttpReply verified = verifyCode("anna@example.com", code);
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QString authCode = verified.json()["auth_code"].toString();
    EXPECT_GE(authCode.size(), 43);

    const HttpReply tokens = exchange(authCode, pkce.verifier);
    ASSERT_EQ(tokens.status, 200) << tokens.body.constData();
    const QJsonObject reply = tokens.json().object();
    EXPECT_EQ(reply["token_type"].toString(), "bearer");
    EXPECT_EQ(reply["expires_in"].toInt(), fixture.gateway().context().config.accessTokenSeconds);
    EXPECT_EQ(reply["expires_at"].toInteger(), now / 1000 + reply["expires_in"].toInt());
    EXPECT_FALSE(reply["refresh_token"].toString().isEmpty());

    // The id is read from the database so that the reply, the claims and the profile are each
    // compared with the stored account and not just with one another.
    const QString userId = fixture.sql("select id from auth.users where email = 'anna@example.com'");
    const QJsonObject user = reply["user"].toObject();
    EXPECT_EQ(user["id"].toString(), userId);
    EXPECT_EQ(user["email"].toString(), "anna@example.com");
    EXPECT_EQ(user["aud"].toString(), "authenticated");
    EXPECT_EQ(user["factors"].toArray(), QJsonArray());
    EXPECT_EQ(fixture.sql("select count(*) from public.profiles where id = '" + userId + "'"), "1")
        << "the first sign-in creates the account and its profile";

    // The result is empty when verification fails, and the lines below dereference it, so this has
    // to be an ASSERT.
    const auto claims = claimsOf(reply);
    ASSERT_TRUE(claims) << "the access token verifies with the gateway's secret";
    EXPECT_EQ((*claims)["sub"].toString(), userId);
    EXPECT_EQ((*claims)["email"].toString(), "anna@example.com");
    EXPECT_EQ((*claims)["aal"].toString(), "aal1");
    EXPECT_EQ((*claims)["role"].toString(), "authenticated");
    EXPECT_EQ((*claims)["aud"].toString(), "authenticated");
    // The token's own expiry and the one told to the client must agree, or a client would refresh
    // too late or too early.
    EXPECT_EQ((*claims)["exp"].toInteger(), reply["expires_at"].toInteger());
    EXPECT_EQ((*claims)["amr"].toArray().first()["method"].toString(), "otp");

    // The token works for the account endpoint.
    const HttpReply me = fixture.get("/auth/v1/user", bearerOf(reply));
    ASSERT_EQ(me.status, 200) << me.body.constData();
    EXPECT_EQ(me.json()["id"].toString(), userId);
    EXPECT_EQ(me.json()["factors"].toArray(), QJsonArray());
}

TEST_F(SignInApi, AnAuthorisationCodeIsRedeemedOnceWithItsOwnVerifierWithinFiveMinutes)
{
    // Takes an address through request and verification and returns the authorisation code. The
    // clock then moves 61 seconds so that the same address may ask for another mail, which means
    // the returned code is already 61 seconds old.
    const auto authCodeFor = [this](const QString& email, const PkcePair& pkce) {
        requestCode(email, pkce.challenge);
        const QString code = verifyCode(email, mailedCode(email)).json()["auth_code"].toString();
        advanceSeconds(61);
        return code;
    };

    const PkcePair pkce = PkcePair::fresh();
    const QString authCode = authCodeFor("ben@example.com", pkce);
    // A wrong verifier does not use up the code: the same code is still redeemed further down with
    // the right one.
    const HttpReply wrongVerifier = exchange(authCode, PkcePair::fresh().verifier);
    EXPECT_EQ(wrongVerifier.status, 403);
    EXPECT_EQ(errorCodeOf(wrongVerifier), "bad_code_verifier");
    // With the s256 method the challenge is the SHA-256 hash of the verifier. Sent as a verifier
    // it would be hashed once more and no longer match, so knowing the public challenge does not
    // help.
    const HttpReply plainChallenge = exchange(authCode, pkce.challenge);
    EXPECT_EQ(plainChallenge.status, 403) << "the challenge itself is no verifier";

    EXPECT_EQ(exchange(authCode, pkce.verifier).status, 200);
    const HttpReply reused = exchange(authCode, pkce.verifier);
    EXPECT_EQ(reused.status, 404);
    EXPECT_EQ(errorCodeOf(reused), "flow_state_not_found");

    // A code that never existed gets the same answer as one already redeemed.
    const HttpReply unknown = exchange(QString::fromLatin1(backend::crypto::randomToken()), pkce.verifier);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(errorCodeOf(unknown), "flow_state_not_found");

    const PkcePair late = PkcePair::fresh();
    const QString lateCode = authCodeFor("ben@example.com", late);
    // The helper has used 61 of the 300 seconds and this adds the other 239, so the code is
    // exactly five minutes old. The verifier is the right one, which leaves age as the only reason
    // to refuse.
    advanceSeconds(5 * 60 - 61);
    const HttpReply expired = exchange(lateCode, late.verifier);
    EXPECT_EQ(expired.status, 403);
    EXPECT_EQ(errorCodeOf(expired), "flow_state_expired");
}

TEST_F(SignInApi, OfTwoConcurrentExchangesOfOneCodeExactlyOneWins)
{
    const PkcePair pkce = PkcePair::fresh();
    requestCode("cleo@example.com", pkce.challenge);
    const QString authCode =
        verifyCode("cleo@example.com", mailedCode("cleo@example.com")).json()["auth_code"].toString();

    // The test helpers return a finished reply, so they can only send one request after another.
    // Using the network manager directly lets all four exchanges be under way together.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(fixture.baseUrl() + "/auth/v1/token?grant_type=pkce"));
    // The helpers are bypassed here, so the key and the content type have to be set by hand.
    request.setRawHeader("apikey", fixture.publishableKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QByteArray body =
        QJsonDocument(QJsonObject{{"auth_code", authCode}, {"code_verifier", pkce.verifier}}).toJson();
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 4; ++i)
        replies.append(network.post(request, body));
    // The replies arrive asynchronously and make progress only while the event loop runs inside
    // this wait.
    ASSERT_TRUE(spinUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](auto* r) { return r->isFinished(); }); },
        30000));
    QList<int> statuses;
    for (QNetworkReply* reply : replies) {
        statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        // The caller owns the replies of a QNetworkAccessManager. Deleting them directly is
        // allowed here because no signal handler of theirs is running.
        delete reply;
    }
    // Which request wins is not predictable, so the statuses are sorted before the comparison.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{200, 404, 404, 404}));
    // The losing requests must not leave a session behind either, even if they got part of the
    // way.
    EXPECT_EQ(fixture.sql("select count(*) from auth.sessions"), "1");
}

TEST_F(SignInApi, ACodeIsVoidAfterFiveWrongTriesOrTenMinutes)
{
    // Gives a six-digit code that is certain to be wrong. Adding one modulo 1000000 never returns
    // the same value, and the padding restores leading zeros: 000041 becomes 000042 and 999999
    // becomes 000000.
    const auto otherThan = [](const QString& code) {
        return QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
    };
    const PkcePair pkce = PkcePair::fresh();
    requestCode("dora@example.com", pkce.challenge);
    const QString code = mailedCode("dora@example.com");
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const HttpReply reply = verifyCode("dora@example.com", otherThan(code));
        EXPECT_EQ(reply.status, 403) << "attempt " << attempt;
        // Wrong and expired codes share one error name and message, so the answer does not tell a
        // guesser which of the two it was.
        EXPECT_EQ(errorCodeOf(reply), "otp_expired");
        EXPECT_EQ(reply.json()["msg"].toString(), "Token has expired or is invalid");
    }
    EXPECT_EQ(verifyCode("dora@example.com", code).status, 403) << "the right code comes too late";

    advanceSeconds(61);
    requestCode("dora@example.com", pkce.challenge);
    const QString second = mailedCode("dora@example.com");
    // The new code starts with its own count. Four wrong tries leave it usable, which together
    // with the five above puts the limit exactly at the fifth.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(verifyCode("dora@example.com", otherThan(second)).status, 403);
    EXPECT_EQ(verifyCode("dora@example.com", second).status, 200) << "four wrong tries leave the code valid";

    advanceSeconds(61);
    requestCode("dora@example.com", pkce.challenge);
    const QString third = mailedCode("dora@example.com");
    // The code is right and untried, and exactly 600 seconds old, so it is already void when the
    // ten minutes are reached.
    advanceSeconds(10 * 60);
    EXPECT_EQ(errorCodeOf(verifyCode("dora@example.com", third)), "otp_expired");
}

TEST_F(SignInApi, ANewCodeReplacesTheEarlierOne)
{
    const PkcePair pkce = PkcePair::fresh();
    requestCode("emil@example.com", pkce.challenge);
    const QString first = mailedCode("emil@example.com");
    advanceSeconds(61);
    requestCode("emil@example.com", pkce.challenge);
    const QString second = mailedCode("emil@example.com");
    // Two random codes can be equal once in a million runs. The first would then be the valid one,
    // and trying it would use it up before the last check.
    if (first != second) {
        // The first code is only 61 seconds old and would still be valid by age, so its refusal
        // comes from the replacement.
        EXPECT_EQ(verifyCode("emil@example.com", first).status, 403);
    }
    EXPECT_EQ(verifyCode("emil@example.com", second).status, 200);
}

TEST_F(SignInApi, MailsAreLimitedPerAddress)
{
    const PkcePair pkce = PkcePair::fresh();
    ASSERT_EQ(requestCode("fritz@example.com", pkce.challenge).status, 200);
    const HttpReply tooSoon = requestCode("fritz@example.com", pkce.challenge);
    EXPECT_EQ(tooSoon.status, 429);
    EXPECT_TRUE(tooSoon.body.contains("rate_limit")) << tooSoon.body.constData();
    // The refused request must not have sent anything, so only the first mail is in the folder.
    EXPECT_EQ(mails().size(), 1);
    EXPECT_EQ(requestCode("gina@example.com", pkce.challenge).status, 200)
        << "another address is not held up";

    // Five an hour: the first plus four more a minute apart, then a wait until the hour is over.
    for (int i = 0; i < 4; ++i) {
        // The accepted mails go out at 0, 61, 122, 183 and 244 seconds, each just past the
        // one-minute gap.
        advanceSeconds(61);
        EXPECT_EQ(requestCode("fritz@example.com", pkce.challenge).status, 200) << "mail " << i + 2;
    }
    // At 305 seconds the one-minute gap is respected again, so this refusal can only come from the
    // hourly count.
    advanceSeconds(61);
    EXPECT_EQ(requestCode("fritz@example.com", pkce.challenge).status, 429);
    advanceSeconds(3600);
    EXPECT_EQ(requestCode("fritz@example.com", pkce.challenge).status, 200);
}

TEST_F(SignInApi, WithoutSignUpAnUnknownAddressIsAnsweredLikeAKnownOne)
{
    const PkcePair pkce = PkcePair::fresh();
    signIn("hugo@example.com");
    // Posts the request directly because the usual helper takes only an address and a challenge
    // and cannot switch off account creation.
    const auto withoutSignUp = [&](const QString& email) {
        return postJson("/auth/v1/otp", {{"email", email},
                                         {"code_challenge", pkce.challenge},
                                         {"code_challenge_method", "s256"},
                                         {"create_user", false}});
    };
    const HttpReply known = withoutSignUp("hugo@example.com");
    const HttpReply unknown = withoutSignUp("nobody@example.com");
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, known.status);
    // Status and body are both compared, since any difference would tell a caller which addresses
    // have an account.
    EXPECT_EQ(unknown.body, known.body);
    EXPECT_EQ(mailedCode("nobody@example.com"), QString()) << "no mail, and no account made";
    EXPECT_EQ(fixture.sql("select count(*) from auth.users where email = 'nobody@example.com'"), "0");
    // The request counts towards the limit although no mail went out. Without that, a second 200
    // would give away that the address is unknown.
    EXPECT_EQ(withoutSignUp("nobody@example.com").status, 429) << "and the same limits";
}

TEST_F(SignInApi, WrongCodesAreCountedPerAccountAcrossCodesAndPerClient)
{
    const auto wrongFor = [](const QString& code) {
        return QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
    };
    const PkcePair pkce = PkcePair::fresh();
    // A new code every few minutes used to reset the count: guessing without end.
    int failures = 0;
    // Each round takes a new code and spends at most three wrong tries on it, below the five that
    // void a code, so only the count per account can build up. With the request after the loop, a
    // limit above 12 would need more than the five mails an hour an address gets.
    while (failures < backend::EmailSignIn::FailuresPerAccountHour) {
        advanceSeconds(61);
        ASSERT_EQ(requestCode("ines@example.com", pkce.challenge).status, 200);
        const QString code = mailedCode("ines@example.com");
        for (int i = 0; i < 3 && failures < backend::EmailSignIn::FailuresPerAccountHour; ++i, ++failures)
            ASSERT_EQ(verifyCode("ines@example.com", wrongFor(code)).status, 403);
    }
    advanceSeconds(61);
    ASSERT_EQ(requestCode("ines@example.com", pkce.challenge).status, 200);
    const HttpReply locked = verifyCode("ines@example.com", mailedCode("ines@example.com"));
    EXPECT_EQ(locked.status, 429) << "even the right code waits for the window";
    EXPECT_EQ(errorCodeOf(locked), "over_request_rate_limit");
    // The hour ends the lock but also outlives the code. The answer changes from 429 to 403, which
    // shows that the account is judged by its code again.
    advanceSeconds(3600);
    EXPECT_EQ(verifyCode("ines@example.com", mailedCode("ines@example.com")).status, 403)
        << "the code ran out meanwhile";
    advanceSeconds(61);
    ASSERT_EQ(requestCode("ines@example.com", pkce.challenge).status, 200);
    EXPECT_EQ(verifyCode("ines@example.com", mailedCode("ines@example.com")).status, 200)
        << "after the window the account is open again";

    // One client guessing across many accounts, a few guesses each.
    failures = 0;
    // Every address is new, so no mail limit applies and the clock can stand still, which keeps
    // the failures close together. Three wrong tries each stay below the limit of a single code,
    // and only the count of this client grows across them.
    for (int account = 0; failures < backend::EmailSignIn::FailuresPerAddressHour; ++account) {
        const QString email = QStringLiteral("target%1@example.com").arg(account);
        ASSERT_EQ(requestCode(email, pkce.challenge).status, 200);
        for (int i = 0; i < 3; ++i, ++failures)
            ASSERT_EQ(verifyCode(email, wrongFor(mailedCode(email))).status, 403);
    }
    // This address has no failures of its own and presents the right code, so nothing but the
    // client's count can refuse it.
    ASSERT_EQ(requestCode("last@example.com", pkce.challenge).status, 200);
    EXPECT_EQ(verifyCode("last@example.com", mailedCode("last@example.com")).status, 429)
        << "this client is held up for every account";
}

TEST_F(SignInApi, OldRateLimitCountersAreCleared)
{
    const PkcePair pkce = PkcePair::fresh();
    ASSERT_EQ(requestCode("jonas@example.com", pkce.challenge).status, 200);
    const QString counters = fixture.sql("select count(*) from auth.rate_limits");
    EXPECT_NE(counters, "0");
    advanceSeconds(3 * 86400);
    // The second request comes from a different address, so it cannot renew a counter kept under
    // the first one, and whatever is left with that name would be an old entry.
    ASSERT_EQ(requestCode("karla@example.com", pkce.challenge).status, 200);
    EXPECT_EQ(fixture.sql("select count(*) from auth.rate_limits where key like '%jonas%'"), "0");
}

TEST_F(SignInApi, RefusesMalformedRequests)
{
    // The cases share one well-formed challenge, so a request that is meant to fail for another
    // reason does not fail because of it.
    const QString challenge = PkcePair::fresh().challenge;
    struct Case {
        const char* what;
        QString path;
        QJsonObject body;
        int status;
        const char* errorCode;
    };
    const Case cases[] = {
        {"no address",
         "/auth/v1/otp",
         {{"code_challenge", challenge}, {"code_challenge_method", "s256"}},
         400,
         "validation_failed"},
        {"malformed address",
         "/auth/v1/otp",
         {{"email", "anna@"}, {"code_challenge", challenge}, {"code_challenge_method", "s256"}},
         400,
         "validation_failed"},
        {"no challenge",
         "/auth/v1/otp",
         {{"email", "anna@example.com"}, {"code_challenge_method", "s256"}},
         400,
         "validation_failed"},
        {"plain method",
         "/auth/v1/otp",
         {{"email", "anna@example.com"}, {"code_challenge", challenge}, {"code_challenge_method", "plain"}},
         400,
         "validation_failed"},
        {"short challenge",
         "/auth/v1/otp",
         {{"email", "anna@example.com"},
          {"code_challenge", challenge.left(40)},
          {"code_challenge_method", "s256"}},
         400,
         "validation_failed"},
        {"verify other type",
         "/auth/v1/verify",
         {{"type", "sms"}, {"email", "anna@example.com"}, {"token", "123456"}},
         400,
         "validation_failed"},
        {"verify unknown address",
         "/auth/v1/verify",
         {{"type", "email"}, {"email", "nobody@example.com"}, {"token", "123456"}},
         403,
         "otp_expired"},
        {"exchange without verifier",
         "/auth/v1/token?grant_type=pkce",
         {{"auth_code", "abc"}},
         400,
         "validation_failed"},
        {"unknown grant",
         "/auth/v1/token?grant_type=password",
         {{"email", "anna@example.com"}},
         400,
         "unsupported_grant_type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = postJson(c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.constData();
        EXPECT_EQ(errorCodeOf(reply), QString(c.errorCode));
        // On the auth API the numeric code in the body repeats the HTTP status, while the error
        // name is checked separately above.
        EXPECT_EQ(reply.json()["code"].toInt(), c.status);
    }
    // Checked after all cases: none of the refused requests may have sent a mail, and verifying an
    // unknown address must not create its account.
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(fixture.sql("select count(*) from auth.users where email = 'nobody@example.com'"), "0");

    // The JSON helper builds its body from an object and cannot produce broken text, so the
    // cut-off body is posted raw. It gets an error name of its own, apart from readable JSON with
    // bad fields.
    const HttpReply notJson = fixture.post("/auth/v1/otp", "{\"email\":");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(errorCodeOf(notJson), "bad_json");
}
