// The sign-in site's form decoding and page rendering.
#include "web/FormData.h"
#include "web/SitePages.h"

#include <gtest/gtest.h>

using namespace kelu::backend;

// Form bodies go through parseFormData, and the whole hash is compared, so a missing or extra
// field fails as well as a wrong value. The page tests render to bytes and search them for
// fragments: raw markup that must be absent, then wording, form targets and links that depend on
// the language. The tests share no state and can run in any order.
TEST(FormData, DecodesUrlEncodedFields)
{
    struct Case {
        const char* body;
        QHash<QString, QString> fields;
    };
    // Fields must be split at & and = before percent decoding: v=a%3Db%26c is one field, whereas
    // decoding first would yield v and c. A bare + becomes a space, but %2B stays a plus. The
    // first of two equal names wins, and a name without = gets an empty value.
    const Case cases[] = {
        {"email=anna%40example.com&challenge=abc", {{"email", "anna@example.com"}, {"challenge", "abc"}}},
        {"email=a%2Bb%40example.com", {{"email", "a+b@example.com"}}},
        {"code=123+456", {{"code", "123 456"}}},
        {"name=J%C3%BCrgen", {{"name", QString::fromUtf8("Jürgen")}}},
        {"a=1&a=2", {{"a", "1"}}},
        {"flag&empty=&=x", {{"flag", ""}, {"empty", ""}, {"", "x"}}},
        {"v=a%3Db%26c", {{"v", "a=b&c"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(parseFormData(c.body), c.fields);
    }
}

TEST(SitePages, EscapeEverythingTheyShow)
{
    // The leading quote and bracket would end an attribute value, so this text tests escaping
    // inside attributes as well as between tags.
    const QString hostile = "\"><script>alert('x')</script>";
    const QList<QByteArray> pages = {
        emailFormPage(SiteLanguage::German, hostile, hostile, SiteProblem::InvalidEmail),
        codeFormPage(SiteLanguage::English, hostile, hostile, SiteProblem::WrongCode, "/mailbox"),
        callbackPage(SiteLanguage::German, "kelu-widget://auth/callback?code=\"><script>"),
        mailboxPage({{hostile, hostile, hostile, QDateTime::currentDateTimeUtc()}}),
    };
    for (const QByteArray& page : pages) {
        EXPECT_FALSE(page.contains("<script")) << page.constData();
        EXPECT_FALSE(page.contains("\"><script")) << page.constData();
        // This fails when apostrophes stay raw, even if the angle brackets were escaped.
        EXPECT_FALSE(page.contains("alert('x')")) << page.constData();
    }
}

TEST(SitePages, SpeakTheLanguageOfTheirAddress)
{
    const QString challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    const QByteArray german = emailFormPage(SiteLanguage::German, challenge, {}, SiteProblem::RateLimited);
    EXPECT_TRUE(german.contains("<html lang=\"de\">"));
    EXPECT_TRUE(german.contains("action=\"/login/email\""));
    EXPECT_TRUE(german.contains("Zu viele Versuche."));
    EXPECT_TRUE(german.contains("<label for=\"email\">"));

    const QByteArray english =
        codeFormPage(SiteLanguage::English, challenge, "anna@example.com", SiteProblem::None, {});
    EXPECT_TRUE(english.contains("<html lang=\"en\">"));
    // English addresses carry the /en prefix, while the German ones above have none.
    EXPECT_TRUE(english.contains("action=\"/en/login/code\""));
    EXPECT_TRUE(english.contains("autocomplete=\"one-time-code\""));
    // The link back keeps the challenge, so entering another address continues the same sign-in.
    EXPECT_TRUE(english.contains("href=\"/en/login?challenge=" + challenge.toLatin1() + "\""));
    EXPECT_FALSE(english.contains("role=\"alert\""));
    EXPECT_FALSE(english.contains("/mailbox")) << "no mailbox outside local mode";

    EXPECT_TRUE(
        invalidLinkPage(SiteLanguage::German)
            .contains(
                QString("Dieser Anmeldelink ist ungültig. Starte die Anmeldung in der App neu.").toUtf8()));
    EXPECT_TRUE(invalidLinkPage(SiteLanguage::English)
                    .contains("This sign-in link is invalid. Start signing in from the app again."));
}
