// The pure rules of sign-in: callback addresses, error codes, token replies, assurance
// levels, proof keys and one-time codes.

#include "account/AssuranceLevel.h"
#include "account/AuthCallback.h"
#include "account/AuthError.h"
#include "account/Factors.h"
#include "account/OneTimeCode.h"
#include "account/Pkce.h"
#include "account/TokenReply.h"

#include "AuthTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace kelu::account;
using namespace kelu::test;

namespace
{

const QString kChallenge = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGuest = QStringLiteral("7d9e1f20-3a4b-4c5d-8e6f-708192a3b4c5");

} // namespace

TEST(AuthCallbackAddress, AcceptsOnlyTheCallbackAndReadsCodeErrorAndClaim)
{
    struct Case {
        QString address;
        std::optional<AuthCallback> expected;
    };
    const auto code = [](const QString& c, std::optional<GameClaim> claim = std::nullopt) {
        return std::optional(AuthCallback{c, QString(), std::move(claim)});
    };
    const auto error = [](const QString& e) {
        return std::optional(AuthCallback{std::nullopt, e, std::nullopt});
    };
    const Case cases[] = {
        {"kelu-widget://auth/callback?code=c-1", code("c-1")},
        {"kelu-widget://auth/callback/?code=c-1", code("c-1")},
        {"KELU-WIDGET://auth/callback?code=c-1", code("c-1")},
        {"kelu-widget://auth/callback?error=access_denied&code=c-1", code("c-1")},
        {"kelu-widget://auth/callback?error_description=Link%20is%20invalid&error=access_denied"
         "&error_code=otp_expired",
         error("otp_expired access_denied Link is invalid")},
        {"kelu-widget://auth/callback?error=server_error", error("server_error")},
        // Neither a code nor an error: nothing to act on.
        {"kelu-widget://auth/callback", std::nullopt},
        {"kelu-widget://auth/callback?code=&state=x", std::nullopt},
        // Someone else's address.
        {"https://auth/callback?code=c-1", std::nullopt},
        {"kelu-widget://auth/login?code=c-1", std::nullopt},
        {"kelu-widget://auth/callback/more?code=c-1", std::nullopt},
        {"kelu-widget://auth/callback//?code=c-1", std::nullopt},
        {"kelu-widget://invite/callback?code=c-1", std::nullopt},
        {"kelu-widget://auth:8080/callback?code=c-1", std::nullopt},
        {"kelu-widget://eve@auth/callback?code=c-1", std::nullopt},
        {"kelu-widget:auth/callback?code=c-1", std::nullopt},
        {"not an address", std::nullopt},
        {"", std::nullopt},
        // A game challenge rides along with a sign-up.
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge + "&guest=" + kGuest,
         code("c-1", GameClaim{kChallenge, kGuest})},
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge,
         code("c-1", GameClaim{kChallenge, {}})},
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge + "&guest=guest-7",
         code("c-1", GameClaim{kChallenge, {}})},
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge.toUpper(), code("c-1")},
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge.left(31), code("c-1")},
        {"kelu-widget://auth/callback?code=c-1&challenge=" + kChallenge + "0", code("c-1")},
        {"kelu-widget://auth/callback?code=c-1&guest=" + kGuest, code("c-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const std::optional<AuthCallback> parsed = parseAuthCallback(c.address);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->code, c.expected->code);
        EXPECT_EQ(parsed->error, c.expected->error);
        EXPECT_EQ(parsed->claim, c.expected->claim);
    }
}

TEST(AuthErrors, ReplyTextJoinsTheExplainingFieldsInOrder)
{
    EXPECT_EQ(authReplyText(R"({"error_description":"d","error":"e","error_code":"c","message":"m","msg":"s",
                               "code":400,"hint":"h"})"),
              "s m c e d");
    EXPECT_EQ(authReplyText(R"({"msg":"only","error_code":7})"), "only") << "texts only";
    EXPECT_EQ(authReplyText("rate_limit exceeded"), "") << "not JSON: no reply text";
}

TEST(AuthErrors, StatusAndBodyGiveTheCode)
{
    using C = AuthErrorCode;
    struct Case {
        int status;
        QByteArray body;
        C session; // token, refresh and sign-out calls
        C factor;  // second-factor calls
    };
    const Case cases[] = {
        {0, "", C::Network, C::Network},
        {429, "{}", C::RateLimited, C::RateLimited},
        {400, R"({"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})",
         C::RateLimited, C::RateLimited},
        {429, R"({"error_code":"flow_state_expired"})", C::RateLimited, C::RateLimited},
        {400, R"({"code":400,"error_code":"flow_state_expired","msg":"PKCE flow state has expired"})",
         C::Expired, C::Expired},
        {403, R"({"error":"access_denied","error_description":"Email link is invalid or has expired",
                 "error_code":"otp_expired"})",
         C::Expired, C::Expired},
        {400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})",
         C::InvalidCode, C::InvalidCode},
        {403, "", C::InvalidCode, C::InvalidCode},
        {404, R"({"msg":"Factor not found"})", C::InvalidCode, C::InvalidCode},
        {401, R"({"msg":"invalid JWT"})", C::Unknown, C::Unknown},
        {500, "rate_limit", C::Unknown, C::Unknown},
        {503, "<html>bad gateway</html>", C::Unknown, C::Unknown},
        // Only the factor calls know a wrong code, and find it anywhere in the body.
        {422, R"({"code":422,"error_code":"mfa_verification_failed","msg":"Invalid TOTP code entered"})",
         C::Unknown, C::InvalidCode},
        {400, "Invalid TOTP code entered", C::InvalidCode, C::InvalidCode},
        {500, R"({"detail":{"reason":"mfa_verification_failed"}})", C::Unknown, C::InvalidCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.toStdString());
        EXPECT_EQ(authErrorFromReply(c.status, c.body), (AuthError{c.session, c.status}));
        EXPECT_EQ(factorErrorFromReply(c.status, c.body), (AuthError{c.factor, c.status}));
    }
    EXPECT_EQ(authErrorCodeName(C::RateLimited), "rate_limited");
    EXPECT_EQ(authErrorCodeName(C::InvalidCode), "invalid_code");
}

TEST(TokenReplies, ValidRepliesGiveTheSession)
{
    const qint64 now = kStartMs;
    const auto read = [now](const QJsonObject& body) { return readTokenReply(body, now); };

    const auto plain = read(tokenBody("a-1", "r-1", 3600));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (TokenReply{"a-1", "r-1", now + 3600000, kUserId, QStringLiteral("ada@example.org")}));

    const auto withExpiry = read(tokenBody("a-1", "r-1", 3600, 1714990000));
    ASSERT_TRUE(withExpiry);
    EXPECT_EQ(withExpiry->expiresAtMs, 1714990000000) << "expires_at wins over expires_in";

    QJsonObject nullExpiry = tokenBody("a-1", "r-1", 60);
    nullExpiry.insert("expires_at", QJsonValue::Null);
    EXPECT_EQ(read(nullExpiry)->expiresAtMs, now + 60000);

    EXPECT_EQ(read(tokenBody("a-1", "r-1", 3600, {}, QJsonValue::Null))->email, std::nullopt);
    QJsonObject noEmail = tokenBody("a-1", "r-1");
    noEmail.insert("user", QJsonObject{{"id", kUserId.toUpper()}});
    const auto upper = read(noEmail);
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->email, std::nullopt);
}

TEST(TokenReplies, RepliesThatFailTheCheckGiveNothing)
{
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject body = tokenBody("a-1", "r-1", 3600);
        if (value.isUndefined())
            body.remove(key);
        else
            body.insert(key, value);
        return body;
    };
    const auto withUser = [](const QJsonObject& user) {
        QJsonObject body = tokenBody("a-1", "r-1", 3600);
        body.insert("user", user);
        return body;
    };
    const QJsonObject cases[] = {
        with("access_token", ""),
        with("access_token", QJsonValue::Undefined),
        with("refresh_token", 17),
        with("refresh_token", QJsonValue::Null),
        with("expires_in", 0),
        with("expires_in", -3600),
        with("expires_in", 3600.5),
        with("expires_in", "3600"),
        with("expires_in", QJsonValue::Undefined),
        with("expires_at", 0),
        with("expires_at", "1714990000"),
        with("user", QJsonValue::Undefined),
        with("user", "0b6f3c1e-8d2a-4f5b-9c7e-1a2b3c4d5e6f"),
        withUser({{"email", "ada@example.org"}}),
        withUser({{"id", "user-1"}}),
        withUser({{"id", kUserId}, {"email", 5}}),
    };
    for (const QJsonObject& body : cases) {
        SCOPED_TRACE(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_FALSE(readTokenReply(body, kStartMs));
    }
    EXPECT_FALSE(readTokenReply(QJsonArray{tokenBody("a", "r")}, kStartMs));
}

TEST(AssuranceLevels, OnlyAnExplicitAal2CountsAsTheSecondFactor)
{
    const auto payload = [](const QByteArray& json) {
        return "eyJhbGciOiJIUzI1NiJ9." +
               QString::fromLatin1(
                   json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
               ".sig";
    };
    struct Case {
        QString token;
        AssuranceLevel level;
    };
    const Case cases[] = {
        {jwt({{"aal", "aal2"}}), AssuranceLevel::Aal2},
        // Payload lengths whose base64 would need one and two padding characters.
        {payload(R"({"aal":"aal2"})"), AssuranceLevel::Aal2},
        {payload(R"({"aal":"aal2","a":123})"), AssuranceLevel::Aal2},
        // Encodes to "-" and "_", where plain base64 has "+" and "/".
        {payload(R"({"aal":"aal2","n":"~~~???>>>"})"), AssuranceLevel::Aal2},
        {jwt({{"aal", "aal1"}}), AssuranceLevel::Aal1},
        {jwt({{"sub", kUserId}}), AssuranceLevel::Aal1},
        {jwt({{"aal", "AAL2"}}), AssuranceLevel::Aal1},
        {payload(R"(["aal2"])"), AssuranceLevel::Aal1},
        {payload("aal2"), AssuranceLevel::Aal1},
        {"header.%%%.sig", AssuranceLevel::Aal1},
        {"no-dots-at-all", AssuranceLevel::Aal1},
        {"", AssuranceLevel::Aal1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        EXPECT_EQ(readAssuranceLevel(c.token), c.level);
    }
}

TEST(ProofKeys, FollowTheS256Example)
{
    const Pkce pkce = newPkce(rfcRandom());
    EXPECT_EQ(pkce.verifier, kRfcVerifier);
    EXPECT_EQ(pkce.challenge, kRfcChallenge);
}

TEST(ProofKeys, SystemRandomVerifiersAreFreshAndUrlSafe)
{
    const Pkce a = newPkce(kelu::sync::systemRandomBytes());
    const Pkce b = newPkce(kelu::sync::systemRandomBytes());
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(urlSafe.match(a.verifier).hasMatch()) << a.verifier.toStdString();
    EXPECT_TRUE(urlSafe.match(a.challenge).hasMatch()) << a.challenge.toStdString();
    EXPECT_NE(a.verifier, b.verifier);
}

TEST(OneTimeCodes, BlanksGoAndSixDigitsRemain)
{
    struct Case {
        QString typed;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"123456", QStringLiteral("123456")},
        {"123 456", QStringLiteral("123456")},
        {" 12\t34\n56 ", QStringLiteral("123456")},
        {QStringLiteral("123\u00A0456"), QStringLiteral("123456")},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"12a456", std::nullopt},
        {"123-456", std::nullopt},
        {QStringLiteral("١٢٣٤٥٦"), std::nullopt}, // Arabic-Indic digits
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(normaliseOneTimeCode(c.typed), c.code);
    }
}

TEST(Factors, ReadsTheListAndPicksTheFirstVerifiedTotp)
{
    const auto user = [](const QJsonValue& factors) {
        QJsonObject o{{"id", kUserId}};
        if (!factors.isUndefined())
            o.insert("factors", factors);
        return o;
    };
    const QJsonArray list{factorJson("f-phone", "phone", "verified"),
                          factorJson("f-new", "totp", "unverified"), factorJson("f-app", "totp", "verified"),
                          factorJson("f-app2", "totp", "verified")};
    const auto factors = readFactors(user(list));
    ASSERT_TRUE(factors);
    ASSERT_EQ(factors->size(), 4);
    EXPECT_EQ(verifiedTotp(*factors)->id, "f-app");
    EXPECT_EQ(factors->first().friendlyName, QStringLiteral("Kelu Task"));

    EXPECT_EQ(readFactors(user(QJsonValue::Null)), QList<Factor>());
    EXPECT_EQ(readFactors(user(QJsonValue::Undefined)), QList<Factor>());
    EXPECT_FALSE(verifiedTotp({}));

    EXPECT_FALSE(readFactors(user("none")));
    EXPECT_FALSE(readFactors(user(QJsonArray{QJsonObject{{"id", "f"}, {"factor_type", "totp"}}})));
    EXPECT_FALSE(readFactors(QJsonArray{}));
}
