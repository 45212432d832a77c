// Time-based one-time codes as authenticator apps compute them.
#include "auth/Totp.h"

#include <gtest/gtest.h>

using namespace kelu::backend;

// A time becomes a step number through stepAt, and codeAt turns key and step into digits.
// matchStep goes the other way: it tries the steps around a given time and returns the one whose
// code fits. Times are passed in, so no test waits or reads a clock. Base32 is the text form in
// which a key reaches the authenticator app.
TEST(Totp, MatchesTheSha1VectorsOfTheStandard)
{
    // RFC 6238, appendix B (SHA-1 column, eight digits).
    const QByteArray key = "12345678901234567890";
    struct Case {
        qint64 time;
        const char* code;
    };
    // Steps last 30 seconds: 1111111109 and 1111111111 lie on either side of the boundary at
    // 1111111110 and so give different codes. The last time does not fit in 32 bits, and 07081804
    // shows that leading zeros must be kept.
    const Case cases[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(totp::codeAt(key, totp::stepAt(c.time), 8), QString(c.code));
        // Six digits are the last six of the eight.
        EXPECT_EQ(totp::codeAt(key, totp::stepAt(c.time)), QString(c.code).right(6));
    }
}

TEST(Totp, AcceptsOneStepOfDriftEitherSideAndNamesTheStep)
{
    const QByteArray key = "12345678901234567890";
    const qint64 now = 1111111111;
    const qint64 step = totp::stepAt(now);
    struct Case {
        int offset;
        bool accepted;
    };
    const Case cases[] = {{-2, false}, {-1, true}, {0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto matched = totp::matchStep(key, totp::codeAt(key, step + c.offset), now);
        ASSERT_EQ(matched.has_value(), c.accepted);
        if (matched) {
            // The answer is the step the code belongs to, not the current one: a code from offset
            // -1 gives step - 1.
            EXPECT_EQ(*matched, step + c.offset);
        }
    }
}

TEST(Totp, RefusesMalformedCodes)
{
    const QByteArray key = "12345678901234567890";
    const qint64 now = 1111111111;
    const QString code = totp::codeAt(key, totp::stepAt(now));
    // The eight-digit code is right for this moment and key; its length alone must get it refused.
    for (const QString& bad :
         {code.left(5), code + "0", QString(), totp::codeAt(key, totp::stepAt(now), 8)}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(totp::matchStep(key, bad, now));
    }
    EXPECT_FALSE(totp::matchStep("another key of twenty", code, now));
}

TEST(Totp, Base32AsInTheStandard)
{
    // RFC 4648, section 10, without the padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        // Each character carries five bits: "f" has eight and needs two characters, while "fooba"
        // has forty and fills eight exactly.
        EXPECT_EQ(totp::base32Encode(plain), QString(encoded));
        EXPECT_EQ(totp::base32Decode(QString(encoded)), QByteArray(plain));
    }
}

TEST(Totp, Base32AsPeopleTypeIt)
{
    // Lower case and spaces are accepted, since people copy keys by hand in groups.
    EXPECT_EQ(totp::base32Decode(u"mzxw 6ytb oi"), QByteArray("foobar"));
    EXPECT_EQ(totp::base32Decode(u"MZXW6YQ="), QByteArray("foob"));
    EXPECT_FALSE(totp::base32Decode(u"MZXW1")); // 1 is not in the alphabet
    EXPECT_FALSE(totp::base32Decode(u"MZ=XW")); // letters after padding
}

TEST(Totp, NewKeysAreTwentyRandomBytes)
{
    const QByteArray a = totp::generateKey();
    EXPECT_EQ(a.size(), 20);
    EXPECT_NE(a, totp::generateKey());
    // 20 bytes are 160 bits, exactly 32 characters with none left over.
    EXPECT_EQ(totp::base32Encode(a).size(), 32);
}

TEST(Totp, ProvisioningAddressEscapesTheAccount)
{
    // The plus is escaped because some readers take a bare one for a space.
    EXPECT_EQ(totp::provisioningUri("Kelu", "a+b@example.com", "MZXW6YTBOI"),
              "otpauth://totp/Kelu:a%2Bb@example.com?secret=MZXW6YTBOI&issuer=Kelu");
}
