// Token encodings: base64url, HS256 tokens and PKCE proofs.
#include "auth/Base64Url.h"
#include "auth/Jwt.h"
#include "auth/Pkce.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kelu::backend;

// Encoding is checked in both directions, since tokens and proofs are built from it. The Jwt tests
// sign claims, take the token apart with parts() and put altered pieces together again, each of
// which verify() must refuse. The current time is an argument, so expiry is tested to the second
// without a clock. The Pkce tests derive a challenge from a verifier and check which pairs match.
TEST(Base64Url, EncodesWithoutPaddingInTheUrlAlphabet)
{
    EXPECT_EQ(base64UrlEncode(QByteArrayLiteral("hello")), "aGVsbG8");
    // The bits 11111011 11111111 regroup as 62, 63 and 60 (the last filled up with two zero bits),
    // which gives -, _ and 8: both characters that differ from standard base64.
    EXPECT_EQ(base64UrlEncode(QByteArray("\xfb\xff", 2)), "-_8");
    EXPECT_EQ(base64UrlEncode(QByteArray()), "");
}

TEST(Base64Url, DecodesOnlyTheCanonicalUnpaddedForm)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // In "AB" the second character has the value 1. Its top two bits complete the byte 0, and the
    // four left over are 0001. A decoder that ignored them would accept two texts for one byte.
    const Case cases[] = {
        {"aGVsbG8", true},   {"-_8", true}, {"", true}, {"aGVsbG8=", false}, // padding
        {"+_8", false},                                                      // standard alphabet
        {"a/8", false},                                                      // standard alphabet
        {"aGVsb", false}, // one character past a whole group
        {"AB", false},    // unused low bits set: a second spelling of "AA"
        {"aGV sbG8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = base64UrlDecode(QByteArray(c.text));
        EXPECT_EQ(decoded.has_value(), c.valid);
        // Encoding the result again must give the same text, which shows that an accepted text is
        // the only spelling of its bytes.
        if (decoded) {
            EXPECT_EQ(base64UrlEncode(*decoded), QByteArray(c.text));
        }
    }
}

namespace
{
QByteArray part(const QJsonObject& object)
{
    return base64UrlEncode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The dot is not in the base64url alphabet, so a signed token splits into exactly header, payload
// and signature, at indexes 0, 1 and 2.
QList<QByteArray> parts(const QByteArray& token)
{
    return token.split('.');
}
} // namespace

TEST(Jwt, VerifiesTheHs256ExampleOfTheStandard)
{
    // The HMAC example token of RFC 7515, made by another implementation.
    const auto key = base64UrlDecode(
        "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow");
    ASSERT_TRUE(key);
    const QByteArray token =
        "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
        "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ."
        "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // One second before exp the token still counts; at exp itself it no longer does.
    const auto claims = Jwt(*key).verify(token, 1300819379);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->value("iss").toString(), "joe");
    EXPECT_FALSE(Jwt(*key).verify(token, 1300819380)) << "expired at exp";
}

TEST(Jwt, SignedClaimsComeBack)
{
    const Jwt jwt("a secret of enough length for tests!");
    const QJsonObject claims{{"sub", "u1"}, {"aal", "aal1"}, {"exp", 2000}};
    const QByteArray token = jwt.sign(claims);
    const auto header = QJsonDocument::fromJson(*base64UrlDecode(parts(token)[0])).object();
    EXPECT_EQ(header.value("alg").toString(), "HS256");
    // The whole object is compared, so a claim lost, added or changed in type would show. 1999 is
    // the last valid second for exp 2000.
    EXPECT_EQ(jwt.verify(token, 1999), claims);
}

TEST(Jwt, RefusesTokensThatWereNotSignedByUsOrHaveRunOut)
{
    const QByteArray secret = "a secret of enough length for tests!";
    const Jwt jwt(secret);
    const QJsonObject claims{{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}};
    const QByteArray good = jwt.sign(claims);
    const QList<QByteArray> p = parts(good);
    const QByteArray raisedPayload =
        part(QJsonObject{{"sub", "u1"}, {"role", "service_role"}, {"exp", 2000}});
    QByteArray flippedSignature = p[2];
    // The new character always differs from the old one and stays in the alphabet. It sits well
    // inside the signature because the last of its 43 characters has two unused bits, where a
    // change could be refused as bad encoding before the signature is compared.
    flippedSignature[5] = flippedSignature[5] == 'A' ? 'B' : 'A';

    struct Case {
        const char* what;
        QByteArray token;
        qint64 now;
    };
    // The tokens without exp, with exp as text and with a later nbf are signed with the right
    // secret, so only their claims can get them refused. At 1000 the nbf token has not expired
    // either, which leaves nbf 1500 as the reason.
    const Case cases[] = {
        {"payload changed", p[0] + '.' + raisedPayload + '.' + p[2], 1000},
        {"signature changed", p[0] + '.' + p[1] + '.' + flippedSignature, 1000},
        {"alg none", part({{"alg", "none"}, {"typ", "JWT"}}) + '.' + p[1] + '.', 1000},
        {"alg none with our signature", part({{"alg", "none"}}) + '.' + p[1] + '.' + p[2], 1000},
        {"other algorithm", part({{"alg", "HS512"}}) + '.' + p[1] + '.' + p[2], 1000},
        {"other secret", Jwt("another secret").sign(claims), 1000},
        {"expired", good, 2000},
        {"long expired", good, 5000},
        {"no exp", jwt.sign({{"sub", "u1"}}), 1000},
        {"exp as text", jwt.sign({{"sub", "u1"}, {"exp", "2000"}}), 1000},
        {"not yet valid", jwt.sign({{"sub", "u1"}, {"exp", 2000}, {"nbf", 1500}}), 1000},
        {"two parts", p[0] + '.' + p[1], 1000},
        {"four parts", good + ".x", 1000},
        {"padded signature", good + "=", 1000},
        {"payload not JSON", p[0] + '.' + base64UrlEncode("not json") + '.' + p[2], 1000},
        {"empty", QByteArray(), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(jwt.verify(c.token, c.now));
    }
    // The unaltered token passes with the same Jwt, so the refusals above come from the changes
    // and not from a verifier that refuses everything.
    EXPECT_TRUE(jwt.verify(good, 1999));
}

TEST(Jwt, WithoutSecretNothingVerifies)
{
    // Both sides use the same missing secret and 1000 lies before exp, so comparing signatures
    // alone could succeed. The refusal has to come from the lack of a secret.
    const QByteArray token = Jwt(QByteArray()).sign({{"sub", "u1"}, {"exp", 2000}});
    EXPECT_FALSE(Jwt(QByteArray()).verify(token, 1000));
}

TEST(Pkce, S256ProofsOfTheStandard)
{
    // RFC 7636, appendix B.
    const QString verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    const QString challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    EXPECT_EQ(pkce::challengeFor(verifier), challenge.toLatin1());

    struct Case {
        const char* what;
        QString verifier;
        QString challenge;
        bool matches;
    };
    // The challenges for malformed verifiers are computed from those same verifiers, so the hashes
    // agree and only the length or alphabet rule can refuse them. The allowed length is 43 to 128:
    // left(42) is one short, and adding "+" restores the length but brings in a forbidden
    // character.
    const Case cases[] = {
        {"the pair", verifier, challenge, true},
        {"another verifier", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXj", challenge, false},
        {"plain method: verifier as challenge", verifier, verifier, false},
        {"verifier too short", verifier.left(42), pkce::challengeFor(verifier.left(42)), false},
        {"verifier with a forbidden character", verifier.left(42) + "+",
         pkce::challengeFor(verifier.left(42) + "+"), false},
        {"verifier of 128 characters", QString(128, u'a'), pkce::challengeFor(QString(128, u'a')), true},
        {"verifier of 129 characters", QString(129, u'a'), pkce::challengeFor(QString(129, u'a')), false},
        {"challenge truncated", verifier, challenge.left(42), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pkce::verifierMatches(c.verifier, c.challenge), c.matches);
    }
}

TEST(Pkce, ChallengeShape)
{
    EXPECT_TRUE(pkce::isValidChallenge(u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    EXPECT_FALSE(pkce::isValidChallenge(u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM="));
    EXPECT_FALSE(pkce::isValidChallenge(u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw+cM"));
    // 43 characters hold 258 bits for a 256-bit hash, so the last two must be zero. M is 001100,
    // but N is 001101 and sets one of them.
    EXPECT_FALSE(pkce::isValidChallenge(u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cN")); // not canonical
    EXPECT_FALSE(pkce::isValidChallenge(u""));
}
