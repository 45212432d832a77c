// Sharing through the real gateway and database: the two invitation functions with their mail,
// the invitation and status pages of the web site, and the table reads the program's sharing
// views make.
#include "auth/Mailer.h"

#include "backend/gateway/GatewayPrinters.h"
#include "support/BackendFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelu::backend;
using kelu::test::BackendFixture;
using kelu::test::HttpReply;

namespace
{

// An account as the tests use it: the id goes into SQL and expected rows, the address into
// invitations, and the token into requests made as that account.
struct User {
    QString id;
    QString email;
    QByteArray token;
};

class SharingApiTest : public ::testing::Test
{
protected:
    // Runs once before the first test. If the fixture could not start, this returns with the
    // accounts and the project id still empty; SetUp then stops the tests before they use them.
    static void SetUpTestSuite()
    {
        fixture = new BackendFixture;
        if (!fixture->ok())
            return;
        owner = user("olga@example.com", "Olga Owner");
        editor = user("ed@example.com", "Ed Editor");
        viewer = user("vic@example.com", "Vic Viewer");
        invitee = user("nia@example.com", "Nia Invitee");
        projectId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The one id is used for the project and both membership rows, since '%1' is replaced
        // wherever it occurs. The owner is named by owner_id and gets no membership row from this
        // statement.
        fixture->sql(QStringLiteral("insert into public.projects (id, owner_id, name) values ('%1', '%2', 'Launch'); "
                                    "insert into public.project_members (project_id, user_id, role) values "
                                    "('%1', '%3', 'editor'), ('%1', '%4', 'viewer')")
                         .arg(projectId, owner.id, editor.id, viewer.id));
    }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a fixture that did not
    // start is reported with its own error instead of a null result further on.
    void SetUp() override { ASSERT_TRUE(fixture->ok()) << fixture->error().toStdString(); }

    // Creates the account first, because both the token and the profile update need its id. The
    // update relies on a profile row being there already; with none it would change nothing and
    // the mail subject would lack the name. Name and id are pasted into the SQL, so a name must
    // not contain an apostrophe.
    static User user(const char* email, const char* name)
    {
        User u{fixture->createUser(QString::fromLatin1(email)), QString::fromLatin1(email), {}};
        u.token = fixture->accessTokenFor(u.id, u.email);
        fixture->sql(QStringLiteral("update public.profiles set display_name = '%1' where id = '%2'")
                         .arg(QString::fromLatin1(name), u.id));
        return u;
    }

    // Posts the body as the account behind the token. An empty token stands for a caller who is
    // not signed in.
    static HttpReply call(const QString& function, const QJsonObject& body, const QByteArray& token)
    {
        return fixture->post(QStringLiteral("/functions/v1/") + function,
                             QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }
    // A valid invitation to the shared project as editor. The refusal cases start from this body
    // and spoil one thing, so that the answer can be put down to that one thing. The default
    // locale is German, whose pages have no language prefix in their path.
    static QJsonObject inviteBody(const QString& email, const QString& locale = QStringLiteral("de"))
    {
        return {{"project_id", projectId}, {"email", email}, {"role", "editor"}, {"locale", locale}};
    }
    // The newest invitation mail to the address, and the token its link carries.
    static std::pair<MailMessage, QString> mailTo(const QString& email)
    {
        // The first match is returned, so the result is the newest mail only as long as messages()
        // lists the latest one first.
        for (const MailMessage& message : Mailer(fixture->mailDir()).messages()) {
            if (message.to != email)
                continue;
            // The newline right after the 64 digits is part of the match, so a longer token or
            // text behind the link does not count. The mail is still returned with an empty token
            // then, which lets the caller print the body it could not read.
            const QRegularExpressionMatch link =
                QRegularExpression(QStringLiteral("/invite\\?token=([0-9a-f]{64})\\n")).match(message.body);
            return {message, link.hasMatch() ? link.captured(1) : QString()};
        }
        // No mail to this address gives an empty message and an empty token, which a check for 64
        // characters catches.
        return {};
    }
    // Gives an empty string when the reply is not a JSON object or has no "error", so a comparison
    // with an expected code fails instead of crashing.
    static QString code(const HttpReply& reply) { return reply.json().object().value("error").toString(); }

    // Static because GoogleTest creates a new object for each test, while the database and the
    // accounts have to outlive them.
    static BackendFixture* fixture;
    static User owner, editor, viewer, invitee;
    static QString projectId;
};

BackendFixture* SharingApiTest::fixture = nullptr;
User SharingApiTest::owner, SharingApiTest::editor, SharingApiTest::viewer, SharingApiTest::invitee;
QString SharingApiTest::projectId;

} // namespace

TEST_F(SharingApiTest, AnInvitationIsMailedAcceptedOnceAndStoredOnlyAsAHash)
{
    const HttpReply invited = call("project-invite", inviteBody(invitee.email, "en"), owner.token);
    ASSERT_EQ(invited.status, 200) << invited.body.toStdString();
    const QString inviteId = invited.json().object().value("invite_id").toString();
    // A missing or malformed id parses to the null UUID, so this covers both.
    EXPECT_FALSE(QUuid::fromString(inviteId).isNull());

    const auto [mail, token] = mailTo(invitee.email);
    ASSERT_EQ(token.size(), 64) << mail.body.toStdString();
    // The invitation was sent with locale "en", so the link has to lead to the page under "/en".
    EXPECT_TRUE(mail.body.contains(fixture->baseUrl() + "/en/invite?token=" + token));
    EXPECT_EQ(mail.subject, QStringLiteral("Olga Owner invited you to “Launch” on Kelu"));
    // The hash is taken over the 64 hex characters as text, not over the 32 bytes they spell.
    // Hashing the decoded bytes would give another value and find no row.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(fixture->sql(QStringLiteral("select count(*) from public.project_invites where token_hash = '%1' and id = '%2'")
                               .arg(hash, inviteId)),
              "1");
    // The same column must not hold the token itself: someone who reads the table could otherwise
    // accept the invitation.
    EXPECT_EQ(fixture->sql(QStringLiteral("select count(*) from public.project_invites where token_hash = '%1'").arg(token)),
              "0");

    const HttpReply accepted = call("invite-accept", {{"token", token}}, invitee.token);
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    // The whole object is compared, so "client_id" has to be present and null for a project
    // invitation; leaving it out would fail.
    EXPECT_EQ(accepted.json().object(), QJsonObject({{"project_id", projectId}, {"client_id", QJsonValue::Null}}));
    // Read with the invitee's own token, so this shows both that the row exists with the invited
    // role and that the new member can now see the project's members.
    const HttpReply members = fixture->get(
        QStringLiteral("/rest/v1/project_members?select=user_id,role&project_id=eq.") + projectId, invitee.token);
    EXPECT_TRUE(members.json().array().contains(QJsonObject{{"user_id", invitee.id}, {"role", "editor"}}))
        << members.body.toStdString();

    // The same person repeats the same token. The answer is 409 "used" and not the 404 of an
    // unknown token, so the two can be told apart.
    const HttpReply again = call("invite-accept", {{"token", token}}, invitee.token);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(code(again), QStringLiteral("used"));
}

TEST_F(SharingApiTest, RefusalsAnswerTheirStatusAndCode)
{
    // An invitation of the owner's meant for someone else, for the by-id case.
    ASSERT_EQ(call("project-invite", inviteBody("other@example.com"), owner.token).status, 200);
    // No other test invites this address, so the query yields a single id.
    const QString othersInvite =
        fixture->sql(QStringLiteral("select id from public.project_invites where email = 'other@example.com'"));
    // Sixty-four lower-case hex digits have the right form but belong to no invitation, giving
    // 404. Cutting one digit or changing to upper case breaks the form, giving 400.
    const QString hexToken(64, QLatin1Char('a'));
    QJsonObject twoTargets = inviteBody("x@example.com");
    // The project's id serves as the client's because it is a well-formed UUID; the request is
    // refused for naming two targets, not for a bad id.
    twoTargets.insert("client_id", projectId);
    struct Case {
        const char* name;
        const char* function;
        QJsonObject body;
        QByteArray token;
        int status;
        const char* code;
    };
    // The statuses separate the reasons: 403 for a member who may not invite, 409 for a person who
    // is already in, 400 for a request of the wrong form, 404 for something not found. An
    // invitation of someone else's answers exactly like an unknown token, so the caller does not
    // learn that it exists.
    const Case cases[] = {
        {"viewer invites", "project-invite", inviteBody("x@example.com"), viewer.token, 403, "forbidden"},
        {"editor invites", "project-invite", inviteBody("x@example.com"), editor.token, 403, "forbidden"},
        {"member invited", "project-invite", inviteBody(editor.email), owner.token, 409, "already_member"},
        {"no target", "project-invite", {{"email", "x@example.com"}, {"role", "editor"}, {"locale", "de"}}, owner.token, 400, "invalid_request"},
        {"two targets", "project-invite", twoTargets, owner.token, 400, "invalid_request"},
        {"bad address", "project-invite", inviteBody("not an address"), owner.token, 400, "invalid_request"},
        {"owner role", "project-invite", QJsonObject{{"project_id", projectId}, {"email", "x@example.com"}, {"role", "owner"}, {"locale", "de"}}, owner.token, 400, "invalid_request"},
        {"other locale", "project-invite", inviteBody("x@example.com", "fr"), owner.token, 400, "invalid_request"},
        {"short token", "invite-accept", {{"token", hexToken.left(63)}}, invitee.token, 400, "invalid_request"},
        {"upper-case token", "invite-accept", {{"token", hexToken.toUpper()}}, invitee.token, 400, "invalid_request"},
        {"unknown token", "invite-accept", {{"token", hexToken}}, invitee.token, 404, "invalid"},
        {"someone else's invitation by id", "invite-accept", {{"invite_id", othersInvite}}, invitee.token, 404, "invalid"},
        {"token and id", "invite-accept", {{"token", hexToken}, {"invite_id", othersInvite}}, invitee.token, 400, "invalid_request"},
        {"no such function", "drop-everything", {}, owner.token, 404, "not_found"},
    };
    for (const Case& c : cases) {
        // Puts the case's name into a failure message, since the expectations below are the same
        // lines for all cases.
        SCOPED_TRACE(c.name);
        const HttpReply reply = call(QString::fromLatin1(c.function), c.body, c.token);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(code(reply), QString::fromLatin1(c.code));
    }
    // The refused requests for this address must not have left a row behind.
    EXPECT_EQ(fixture->sql("select count(*) from public.project_invites where email = 'x@example.com'"), "0");

    // Signed out, or not a POST: refused before any function runs.
    const HttpReply anonymous = call("project-invite", inviteBody("x@example.com"), {});
    EXPECT_EQ(anonymous.status, 401);
    const HttpReply withGet = fixture->get(QStringLiteral("/functions/v1/project-invite"), owner.token);
    EXPECT_EQ(withGet.status, 405);
    // The caller's token is valid here but the publishable key is left out: signing in does not
    // replace the key.
    const HttpReply withoutKey = fixture->request("POST", QStringLiteral("/functions/v1/project-invite"),
                                                  "{}", owner.token, false);
    EXPECT_EQ(withoutKey.status, 401);
}

TEST_F(SharingApiTest, ExpiredInvitationsAndTheDailyLimitAreRefused)
{
    ASSERT_EQ(call("project-invite", inviteBody("late@example.com"), owner.token).status, 200);
    const QString token = mailTo("late@example.com").second;
    // Moving the expiry into the past avoids waiting for it. The token stays correct and unused,
    // so 410 can come only from the date.
    fixture->sql("update public.project_invites set expires_at = now() - interval '1 second' "
                 "where email = 'late@example.com'");
    const HttpReply expired = call("invite-accept", {{"token", token}}, invitee.token);
    EXPECT_EQ(expired.status, 410);
    EXPECT_EQ(code(expired), QStringLiteral("expired"));

    // A reference into the running gateway, so a changed limit applies to the next request without
    // a restart. It also has to be put back, because the later tests use the same gateway.
    GatewayConfig& config = fixture->gateway().context().config;
    const int limit = config.inviteDailyLimit;
    // The limit is set to what the owner has already sent, which works whatever tests ran before.
    // Run alone, this test has sent one invitation, so the limit becomes 1 and the second is
    // refused. The expired invitation is counted as well: expiring does not free a place.
    config.inviteDailyLimit =
        fixture->sql(QStringLiteral("select count(*) from public.project_invites where invited_by = '%1'").arg(owner.id)).toInt();
    const HttpReply limited = call("project-invite", inviteBody("one-more@example.com"), owner.token);
    // Restored right after the request, before anything is checked.
    config.inviteDailyLimit = limit;
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(code(limited), QStringLiteral("rate_limited"));
}

TEST_F(SharingApiTest, WithoutAWayToSendMailNoInvitationIsLeft)
{
    GatewayConfig& config = fixture->gateway().context().config;
    // A full copy, because several mail settings change below and are put back together.
    const GatewayConfig saved = config;
    // A port nobody listens on: the mail server cannot be reached.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Has to be read before close(), since a server that is not listening reports port 0. The
    // system chose the port, so it was free a moment ago.
    const quint16 closedPort = probe.serverPort();
    probe.close();

    // With no mail directory and no mail server set, the gateway has no way to send and answers
    // 503.
    config.mailDir.clear();
    const HttpReply notConfigured = call("project-invite", inviteBody("unsent@example.com"), owner.token);
    // Now a server is configured but the connection to it fails, which is a different answer: 502.
    config.smtpUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(closedPort);
    config.mailFrom = QStringLiteral("kelu@example.com");
    config.smtpUser = QStringLiteral("kelu");
    config.smtpPassword = QStringLiteral("secret");
    const HttpReply failed = call("project-invite", inviteBody("unsent@example.com"), owner.token);
    config = saved;

    EXPECT_EQ(notConfigured.status, 503);
    EXPECT_EQ(code(notConfigured), QStringLiteral("mail_not_configured"));
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(code(failed), QStringLiteral("mail_failed"));
    // Both attempts used this address, so one count shows that neither left an invitation whose
    // link nobody received.
    EXPECT_EQ(fixture->sql("select count(*) from public.project_invites where email = 'unsent@example.com'"), "0");
}

TEST_F(SharingApiTest, TheInvitationPageHandsAWellFormedTokenToTheProgramOnly)
{
    // Sixteen digits four times make the 64 of a real token. The letters among them matter:
    // toUpper() below would not change a token of digits alone.
    const QString token = QStringLiteral("0123456789abcdef").repeated(4);
    // The empty prefix is the German page, "/en" the English one; both must apply the same check.
    for (const QString& prefix : {QString(), QStringLiteral("/en")}) {
        SCOPED_TRACE(prefix.toStdString());
        // Sent without a user token and without the key, as a browser does when the link in the
        // mail is opened. The page checks the token's form only: this one belongs to no invitation
        // and still gets 200.
        const HttpReply page = fixture->request("GET", prefix + "/invite?token=" + token, {}, {}, false);
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("href=\"kelu-widget://invite?token=" + token.toLatin1() + "\""));
        // One digit short, wrong case, and an encoded script tag. The refused page must neither
        // offer the program's link nor echo the tag as markup.
        for (const QString& bad : {token.left(63), token.toUpper(), QStringLiteral("%3Cscript%3Ealert(1)%3C/script%3E")}) {
            const HttpReply refused = fixture->request("GET", prefix + "/invite?token=" + bad, {}, {}, false);
            EXPECT_EQ(refused.status, 400);
            EXPECT_FALSE(refused.body.contains("kelu-widget://"));
            EXPECT_FALSE(refused.body.contains("<script>"));
        }
    }
}

TEST_F(SharingApiTest, TheStatusPageShowsTheProjectWithoutNotesOrNamesUntilRevoked)
{
    // A project of its own, so that tasks and links of other tests cannot change the counts on the
    // page.
    const QString project = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The data is chosen for what could leak or break: markup in the project's name, a note, an
    // assignee with a display name, and one finished task beside an open one.
    fixture->sql(QStringLiteral(
                     "insert into public.projects (id, owner_id, name) values ('%1', '%2', 'Site <b>relaunch</b>'); "
                     "insert into public.tasks (id, created_by, assignee_id, project_id, title, notes, status) values "
                     "(gen_random_uuid(), '%2', '%3', '%1', 'Draft copy', 'SECRET NOTE', 'doing'), "
                     "(gen_random_uuid(), '%2', null, '%1', 'Pick colours', null, 'done'); "
                     "insert into public.milestones (id, project_id, title) values (gen_random_uuid(), '%1', 'Beta');")
                     .arg(project, owner.id, editor.id));
    // The database generates the token and psql prints it on the first line, followed by a line
    // such as "INSERT 0 1". Section 0 keeps the first line.
    const QString token = fixture->sql(
        QStringLiteral("insert into public.share_links (entity_id, created_by) values ('%1', '%2') returning token")
            .arg(project, owner.id))
                              .section(QLatin1Char('\n'), 0, 0); // psql adds the command tag
    ASSERT_EQ(token.size(), 64);

    const HttpReply english = fixture->request("GET", "/en/status/" + token, {}, {}, false);
    EXPECT_EQ(english.status, 200);
    // The name has to appear escaped, and the status "doing" in words. One of the two tasks is
    // done, hence "1 of 2".
    for (const char* shown : {"Site &lt;b&gt;relaunch&lt;/b&gt;", "Draft copy", "in progress", "Beta", "1 of 2 tasks done"})
        EXPECT_TRUE(english.body.contains(shown)) << shown;
    // The finished task is counted but its title is not shown. The assignee's and owner's names
    // stay out as well.
    for (const char* hidden : {"<b>relaunch", "SECRET NOTE", "Pick colours", "Olga", "Ed Editor", "olga@example.com"})
        EXPECT_FALSE(english.body.contains(hidden)) << hidden;
    const HttpReply german = fixture->request("GET", "/status/" + token, {}, {}, false);
    EXPECT_EQ(german.status, 200);
    EXPECT_TRUE(german.body.contains("1 von 2 Tasks erledigt"));

    // Unknown, malformed, expired and revoked links answer the same page.
    const QByteArray invalid = fixture->request("GET", "/en/status/" + QString(64, QLatin1Char('f')), {}, {}, false).body;
    EXPECT_TRUE(invalid.contains("This link is not valid"));
    const auto statusOf = [](const QString& t) { return fixture->request("GET", "/en/status/" + t, {}, {}, false); };
    // Whole bodies are compared, so the page cannot reveal why a link fails.
    EXPECT_EQ(statusOf(QStringLiteral("nothex")).body, invalid);
    fixture->sql(QStringLiteral("update public.share_links set expires_at = now() - interval '1 second' where token = '%1'").arg(token));
    EXPECT_EQ(statusOf(token).status, 404);
    // The expiry goes back into the future first, so that only the revocation can explain the 404.
    fixture->sql(QStringLiteral("update public.share_links set expires_at = now() + interval '1 day', revoked_at = now() "
                                "where token = '%1'").arg(token));
    const HttpReply revoked = statusOf(token);
    EXPECT_EQ(revoked.status, 404);
    EXPECT_EQ(revoked.body, invalid);
}

TEST_F(SharingApiTest, TheTableApiAllowsTheSharingReadsAndNoNeighbours)
{
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fixture->sql(QStringLiteral("insert into public.clients (id, owner_id, name) values ('%1', '%2', 'Acme')")
                     .arg(clientId, owner.id));
    // The order matters: entries 0 and 4 are used again below by index. The time in the
    // invitations filter is percent-encoded because a bare "+" in a query can be read as a space.
    const QString reads[] = {
        "project_members?select=user_id,role&project_id=eq." + projectId,
        "client_members?select=user_id,role&client_id=eq." + clientId,
        QStringLiteral("public_profiles?select=id,display_name&id=in.(%1,%2)").arg(owner.id, editor.id),
        "project_invites?select=id,email,role,expires_at,created_at&project_id=eq." + projectId +
            "&accepted_at=is.null&expires_at=gt.2025-01-01T00%3A00%3A00.000%2B00%3A00&order=created_at",
        "share_links?select=id,entity_id,token,expires_at,revoked_at,created_at&entity_id=eq." + projectId +
            "&order=created_at.desc&limit=20",
        QStringLiteral("notifications?select=id,kind,payload,read_at,created_at&read_at=is.null&order=created_at.desc&limit=50"),
        "action_log?select=id,user_id,actor,action,payload,created_at,undone_at&entity_ids=cs.{" + projectId +
            "}&order=created_at.desc&limit=30",
    };
    for (const QString& read : reads) {
        SCOPED_TRACE(read.toStdString());
        const HttpReply reply = fixture->get("/rest/v1/" + read, owner.token);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // A table without matching rows must still answer with an array, possibly an empty one.
        EXPECT_TRUE(reply.json().isArray());
    }
    // Columns of the same tables that the reads above do not ask for, including one used only as a
    // filter. PostgreSQL's code 42703 means "undefined column", so a forbidden column looks like
    // one that does not exist.
    const char* neighbours[] = {
        "project_members?select=created_at",     "project_invites?select=invited_by",
        "project_invites?select=token_hash",     "share_links?select=created_by",
        "notifications?select=user_id",          "action_log?select=inverse",
        "action_log?select=id&client_id=is.null", "public_profiles?select=locale",
    };
    for (const char* read : neighbours) {
        SCOPED_TRACE(read);
        const HttpReply reply = fixture->get("/rest/v1/" + QString::fromLatin1(read), owner.token);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(reply.json().object().value("code").toString(), QStringLiteral("42703"));
    }
    // The viewer reads the members but not the status links and their tokens.
    fixture->sql(QStringLiteral("insert into public.share_links (entity_id, created_by) values ('%1', '%2')")
                     .arg(projectId, owner.id));
    // The same query gives the viewer no rows and the editor the one link just inserted.
    EXPECT_EQ(fixture->get("/rest/v1/" + reads[4], viewer.token).json().array().size(), 0);
    EXPECT_EQ(fixture->get("/rest/v1/" + reads[4], editor.token).json().array().size(), 1);
    // At least three and not an exact number, because an accepted invitation from another test
    // adds a member.
    EXPECT_GE(fixture->get("/rest/v1/" + reads[0], viewer.token).json().array().size(), 3);
}
