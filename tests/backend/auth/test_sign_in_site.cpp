// The web sign-in site driven like a browser without JavaScript: plain GETs and form posts,
// from the app's sign-in link to the callback address with the authorisation code.
#include "AuthTestSupport.h"
#include "support/BrowserSignIn.h"

#include <QUrlQuery>

using namespace kelu::test;
namespace backend = kelu::backend;

namespace
{
class SignInSite : public AuthTest
{
protected:
    // The base class sets up first, so that the switch below is applied to a gateway that is ready
    // and is not overwritten by the setup.
    void SetUp() override
    {
        AuthTest::SetUp();
        // Local development, as scripts/backend starts it.
        fixture.gateway().context().config.devMailbox = true;
    }

    // Sends a form with exactly the origin headers the caller lists. They are taken by value, so
    // adding the content type leaves the caller's table unchanged.
    HttpReply postForm(const QString& path, const QByteArray& body,
                       QList<std::pair<QByteArray, QByteArray>> headers)
    {
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
        return fixture.send("POST", path, body, headers);
    }

    // The authorisation code of the callback address the page sends the browser to.
    static QString callbackCode(const HttpReply& page)
    {
        // Returns an empty string when the page carries no callback code, which lets the tests
        // also use it to show that a refused form gave nothing away.
        return QUrlQuery(QUrl(callbackAddress(page))).queryItemValue("code", QUrl::FullyDecoded);
    }

    BrowserSignIn browser{fixture};
};
} // namespace

TEST_F(SignInSite, FormsLeadFromTheSignInLinkToTheAppInBothLanguages)
{
    struct Case {
        const char* prefix;
        const char* lang;
        const char* sentText;
        const char* email;
    };
    const Case cases[] = {
        {"", "de", "Wir haben einen 6-stelligen Code an", "paula@example.com"},
        {"/en", "en", "We sent a 6-digit code to", "quinn@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const QString prefix = c.prefix;
        const PkcePair pkce = PkcePair::fresh();

        // The challenge arrives in the link, is written into the form and comes back with every
        // post. The verifier stays with the test, as it would with the app, and the site never
        // sees it.
        const HttpReply start = browser.browse(prefix + "/login?challenge=" + pkce.challenge);
        ASSERT_EQ(start.status, 200);
        EXPECT_TRUE(start.header("Content-Type").startsWith("text/html"));
        EXPECT_TRUE(start.body.contains(QByteArray("<html lang=\"") + c.lang + "\">"));
        EXPECT_TRUE(start.body.contains("action=\"" + prefix.toLatin1() + "/login/email\""));
        EXPECT_TRUE(start.body.contains("value=\"" + pkce.challenge.toLatin1() + "\""));

        // The leading blank imitates a careless entry, which the site has to tolerate.
        const HttpReply codeForm = browser.submit(
            prefix + "/login/email", {{"email", QString(" ") + c.email}, {"challenge", pkce.challenge}});
        ASSERT_EQ(codeForm.status, 200) << codeForm.body.constData();
        EXPECT_TRUE(codeForm.body.contains(c.sentText));
        EXPECT_TRUE(codeForm.body.contains("autocomplete=\"one-time-code\""));
        EXPECT_TRUE(codeForm.body.contains("href=\"/mailbox\"")) << "local mode links the mail folder";

        const QString code = mailedCode(c.email);
        ASSERT_EQ(code.size(), 6);
        // The code is typed with a gap in the middle, as people often copy it: 482913 is sent as
        // 482 913 and must still be accepted.
        const HttpReply done = browser.submit(
            prefix + "/login/code",
            {{"email", c.email}, {"code", code.left(3) + " " + code.mid(3)}, {"challenge", pkce.challenge}});
        ASSERT_EQ(done.status, 200) << done.body.constData();
        // Without JavaScript the page relies on a refresh element to send the browser on to the
        // callback address.
        EXPECT_TRUE(done.body.contains("http-equiv=\"refresh\""));
        const QString authCode = callbackCode(done);
        ASSERT_FALSE(authCode.isEmpty()) << done.body.constData();

        // The code from the web pages is redeemed through the API, which shows that both ways of
        // signing in produce the same kind of code.
        const HttpReply tokens = exchange(authCode, pkce.verifier);
        ASSERT_EQ(tokens.status, 200) << tokens.body.constData();
        EXPECT_EQ((*claimsOf(tokens.json().object()))["email"].toString(), c.email);
    }
}

TEST_F(SignInSite, ABrokenSignInLinkShowsWhatToDo)
{
    const QString challenge = PkcePair::fresh().challenge;
    struct Case {
        QString path;
        const char* text;
    };
    // An s256 challenge has 43 characters. The third case keeps that length but ends in an equals
    // sign once decoded, which base64url without padding does not allow; the fourth has valid
    // characters but is one too long.
    const Case cases[] = {
        {"/login", "Dieser Anmeldelink ist ungültig. Starte die Anmeldung in der App neu."},
        {"/login?challenge=short", "Dieser Anmeldelink ist ungültig."},
        {"/login?challenge=" + challenge.left(42) + "%3D", "Dieser Anmeldelink ist ungültig."},
        {"/en/login?challenge=" + challenge + "x",
         "This sign-in link is invalid. Start signing in from the app again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const HttpReply page = browser.browse(c.path);
        EXPECT_EQ(page.status, 400);
        // Both sides are decoded from UTF-8 because the German texts contain umlauts.
        EXPECT_TRUE(QString::fromUtf8(page.body).contains(QString::fromUtf8(c.text)))
            << page.body.constData();
    }
    // A form can be posted without opening the link first, so the post has to check the challenge
    // itself before any mail goes out.
    const HttpReply forged =
        browser.submit("/login/email", {{"email", "rita@example.com"}, {"challenge", "not-a-challenge"}});
    EXPECT_EQ(forged.status, 400);
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(SignInSite, MistakesComeBackAsTheFormWithTheProblem)
{
    const PkcePair pkce = PkcePair::fresh();
    const HttpReply badAddress =
        browser.submit("/en/login/email", {{"email", "not an address"}, {"challenge", pkce.challenge}});
    // The error comes back inside the same form and in the language of the path, so the user can
    // correct the entry without returning to the app.
    EXPECT_EQ(badAddress.status, 400);
    EXPECT_TRUE(badAddress.body.contains("role=\"alert\">Please enter a valid e-mail address."));
    EXPECT_TRUE(badAddress.body.contains("action=\"/en/login/email\""));

    ASSERT_EQ(
        browser.submit("/login/email", {{"email", "sven@example.com"}, {"challenge", pkce.challenge}}).status,
        200);
    // The same post repeated with the clock unmoved falls inside the one-minute gap between mails.
    const HttpReply tooSoon =
        browser.submit("/login/email", {{"email", "sven@example.com"}, {"challenge", pkce.challenge}});
    EXPECT_EQ(tooSoon.status, 429);
    EXPECT_TRUE(tooSoon.body.contains("Zu viele Versuche. Bitte warte kurz."));

    const QString code = mailedCode("sven@example.com");
    const QString wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
    const HttpReply wrongCode = browser.submit(
        "/login/code", {{"email", "sven@example.com"}, {"code", wrong}, {"challenge", pkce.challenge}});
    EXPECT_EQ(wrongCode.status, 403);
    EXPECT_TRUE(wrongCode.body.contains("Der Code ist falsch oder abgelaufen."));
    EXPECT_TRUE(wrongCode.body.contains("action=\"/login/code\""));
    // The page for a wrong code must not contain a callback with an authorisation code.
    EXPECT_TRUE(callbackCode(wrongCode).isEmpty());
}

TEST_F(SignInSite, FormPostsFromOtherSitesAreRefused)
{
    const PkcePair pkce = PkcePair::fresh();
    const QByteArray form = "email=wanda%40example.com&challenge=" + pkce.challenge.toLatin1();
    // The port belongs to the running fixture, so the site's own origin has to be read from it.
    const QByteArray ownOrigin = fixture.baseUrl().toLatin1();
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int status;
    };
    // Sec-Fetch-Site decides where it is present: same-site is refused even with the site's own
    // Origin. Origin decides for browsers that do not send it, and a request with neither header
    // passes, as it does not come from a current browser.
    const Case cases[] = {
        {"another site, as a browser says it", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"a sibling site", {{"Sec-Fetch-Site", "same-site"}, {"Origin", ownOrigin}}, 403},
        {"another origin, older browser", {{"Origin", "http://evil.example"}}, 403},
        {"an opaque origin", {{"Origin", "null"}}, 403},
        {"this site", {{"Sec-Fetch-Site", "same-origin"}, {"Origin", ownOrigin}}, 200},
        {"typed by the user", {{"Sec-Fetch-Site", "none"}}, 200},
        {"this site, older browser", {{"Origin", ownOrigin}}, 200},
        {"not a browser", {}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = postForm("/login/email", form, c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body.constData();
        // The mail folder is not emptied between cases, so this holds only while the refused cases
        // stand before the accepted ones in the table.
        if (c.status == 403) {
            EXPECT_TRUE(mails().isEmpty()) << "nothing was sent";
        }
        // The cases share one address, so the accepted ones need the gap between mails. Four of
        // them also stay within the five mails an hour, and two more would not.
        advanceSeconds(61);
    }
    // The code form is guarded the same way.
    const HttpReply code =
        postForm("/login/code", "email=wanda%40example.com&code=" + mailedCode("wanda@example.com").toLatin1() +
                                    "&challenge=" + pkce.challenge.toLatin1(),
                 {{"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(code.status, 403);
    EXPECT_TRUE(callbackCode(code).isEmpty());
}

TEST_F(SignInSite, TheMailboxIsOnlyForLocalDevelopmentOnThisComputer)
{
    const QByteArray local = QUrl(fixture.baseUrl()).authority().toLatin1();
    // The Host header is set by hand while the connection still goes to the fixture, so the page
    // is judged by the name the request used.
    const auto mailbox = [&](const QByteArray& host) { return fixture.send("GET", "/mailbox", {}, {{"Host", host}}); };
    EXPECT_EQ(mailbox(local).status, 200);
    EXPECT_EQ(mailbox("localhost:" + QByteArray::number(QUrl(fixture.baseUrl()).port())).status, 200);
    // The IPv6 loopback address passes with a fixed port, so the check looks at the host and does
    // not insist on the fixture's own port.
    EXPECT_EQ(mailbox("[::1]:8080").status, 200);
    // A name that points here only by way of its DNS (rebinding) is not this computer.
    EXPECT_EQ(mailbox("attacker.example:" + QByteArray::number(QUrl(fixture.baseUrl()).port())).status, 404);
    // An address in a private network is still another computer. The answer is 404, as for a page
    // that does not exist.
    EXPECT_EQ(mailbox("10.0.0.5").status, 404);

    // The setting is changed on the running gateway and takes effect with the next request, so the
    // same Host that was accepted above is now refused.
    fixture.gateway().context().config.devMailbox = false;
    EXPECT_EQ(mailbox(local).status, 404);
    const PkcePair pkce = PkcePair::fresh();
    const HttpReply codeForm =
        browser.submit("/login/email", {{"email", "xaver@example.com"}, {"challenge", pkce.challenge}});
    ASSERT_EQ(codeForm.status, 200);
    EXPECT_FALSE(codeForm.body.contains("/mailbox")) << "no link to a page that is not there";
}

TEST_F(SignInSite, MailboxListsTheMessagesNewestFirstEscaped)
{
    // With no mail sent yet, the page must still open.
    EXPECT_EQ(browser.browse("/mailbox").status, 200);
    const PkcePair pkce = PkcePair::fresh();
    requestCode("tom@example.com", pkce.challenge);
    requestCode("uma@example.com", pkce.challenge);
    // Writes straight into the folder the page reads, because sign-in mails contain no markup and
    // could not show whether subject and body are escaped.
    backend::Mailer(fixture.mailDir())
        .send({"vera@example.com", "<b>Hallo</b>", "<script>alert(1)</script>",
               QDateTime::currentDateTimeUtc()});

    const HttpReply page = browser.browse("/mailbox");
    ASSERT_EQ(page.status, 200);
    const QByteArray html = page.body;
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    const qsizetype vera = html.indexOf("vera@example.com");
    const qsizetype uma = html.indexOf("uma@example.com");
    const qsizetype tom = html.indexOf("tom@example.com");
    // A text that is not found has index -1, which would pass as earliest in the comparison below,
    // so all three have to be present first.
    ASSERT_TRUE(vera >= 0 && uma >= 0 && tom >= 0);
    EXPECT_TRUE(vera < uma && uma < tom);
    // The sign-in code can be read from the page, which is how a local sign-in is completed
    // without a real mailbox.
    EXPECT_TRUE(html.contains(mailedCode("uma@example.com").toLatin1()));
}
