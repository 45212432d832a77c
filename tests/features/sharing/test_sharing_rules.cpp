/*
 * Feeds literal inputs to the sharing rules and compares what comes back with literal
 * expectations, with no service, network or event loop involved. Where a rule has many edge cases,
 * a test walks a local table and names the current row with SCOPED_TRACE, so a failure tells which
 * input broke it. The rules that depend on data or time get both passed in: a hand-built snapshot
 * for notification rows, a fixed moment for share links. The tests share no state, so each can run
 * alone and in any order.
 */
#include "features/sharing/NotificationsSection.h"
#include "features/sharing/SharingRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace kelu::sharing
{
namespace
{

using namespace Qt::StringLiterals;

TEST(InviteAddress, TrimmedAndShapedLikeAnAddressWithinTheLength)
{
    // The 12 characters of "@example.com" bring the 242 letters to the longest length that still
    // passes; one more letter in front makes the first length that is refused.
    const QString atLimit = QString(242, u'a') + u"@example.com"_s; // 254 characters
    ASSERT_EQ(atLimit.size(), 254);
    // `sent` is the address after trimming, or nullopt when the input is refused. A refusal is
    // therefore distinct from an empty string.
    struct Case {
        QString typed;
        std::optional<QString> sent;
    };
    // The refused rows mostly break one rule each. "lena.x@firma" shows that a dot before the at
    // sign does not count, and "lena@firma." that something has to follow the last dot. White
    // space is trimmed at the ends but refused inside.
    const Case cases[] = {
        {u"  lena@firma.de \t"_s, u"lena@firma.de"_s},
        {u"a@b.c"_s, u"a@b.c"_s},
        {u"a.b@sub.firma.co.uk"_s, u"a.b@sub.firma.co.uk"_s},
        {atLimit, atLimit},
        {u"a"_s + atLimit, std::nullopt}, // 255
        {u"lena@firma"_s, std::nullopt},  // no dot after the at sign
        {u"lena.x@firma"_s, std::nullopt},
        {u"lena@firma."_s, std::nullopt},
        {u"@firma.de"_s, std::nullopt},
        {u"lena@@firma.de"_s, std::nullopt},
        {u"le na@firma.de"_s, std::nullopt},
        {u"lena@fir\u00a0ma.de"_s, std::nullopt}, // a no-break space is white space too
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(inviteAddress(c.typed), c.sent);
    }
}

TEST(InviteLink, TokenOnlyFromOurAddressWithSixtyFourLowerCaseHexDigits)
{
    // Ten digits replace the first ten letters, so the length stays 64 and the token holds both
    // digits and letters. The letters matter: without them the upper-case row below would equal
    // the valid token.
    const QString token = QString(64, u'a').replace(0, 10, u"0123456789"_s);
    struct Case {
        QString url;
        bool valid;
    };
    // The name after the scheme must be exactly "invite", with at most one slash behind it, and
    // the token may follow other parameters. Tokens of 63 and 65 digits fence the length from both
    // sides.
    const Case cases[] = {
        {u"kelu-widget://invite?token="_s + token, true},
        {u"kelu-widget://invite/?token="_s + token, true},
        {u"kelu-widget://invite?x=1&token="_s + token, true},
        {u"kelu-widget://invite?token="_s + token.first(63), false},
        {u"kelu-widget://invite?token="_s + token + u"0"_s, false},
        {u"kelu-widget://invite?token="_s + token.toUpper(), false},
        {u"kelu-widget://invites?token="_s + token, false},
        {u"kelu-widget://invite//?token="_s + token, false},
        {u"kelu-widget://auth/callback?token="_s + token, false},
        {u"https://example.com/invite?token="_s + token, false},
        {u"kelu-widget://invite?tok="_s + token, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A valid link has to yield the very token that was put in, not just some value.
        EXPECT_EQ(inviteTokenFromLink(c.url), c.valid ? std::optional(token) : std::nullopt);
    }
}

TEST(StatusPage, AddressPerLanguageWithTheTokenEncoded)
{
    // The base may end in a slash or not; the result has one slash at the join either way. The
    // flag adds the "en" segment.
    EXPECT_EQ(statusPageAddress(u"https://kelu.example/"_s, false, u"abc"_s), u"https://kelu.example/status/abc"_s);
    EXPECT_EQ(statusPageAddress(u"https://kelu.example"_s, true, u"abc"_s), u"https://kelu.example/en/status/abc"_s);
    // Encoding the slash as %2F keeps the token within one path segment; left bare, it would split
    // the path and change which page is addressed.
    EXPECT_EQ(statusPageAddress(u"http://127.0.0.1:54321"_s, false, u"a/b c"_s),
              u"http://127.0.0.1:54321/status/a%2Fb%20c"_s);
}

TEST(SharingTexts, ErrorCodesFallBackToTheGeneralText)
{
    EXPECT_EQ(inviteErrorKey(u"already_member"_s), u"sharing.invite.error.already_member"_s);
    EXPECT_EQ(inviteErrorKey(u"offline"_s), u"sharing.invite.error.offline"_s);
    // A code without a text of its own must not become a key, since no translation would exist
    // under it.
    EXPECT_EQ(inviteErrorKey(u"PGRST301"_s), u"sharing.invite.error.server_error"_s);
    EXPECT_EQ(acceptErrorKey(u"expired"_s), u"notifications.acceptError.expired"_s);
    // The known codes differ by function: "forbidden" has its own text for member changes below,
    // but falls back to the general one when accepting.
    EXPECT_EQ(acceptErrorKey(u"forbidden"_s), u"notifications.acceptError.server_error"_s);

    using Reason = sync::OnlineResult::Reason;
    // The code decides, not the HTTP status: 42501 gives the same text as a rejection answered
    // with 200 and as an error answered with 403. Being offline needs no code.
    EXPECT_EQ(memberChangeErrorKey({Reason::Offline, {}, {}, 0, {}}), u"sharing.invite.error.offline"_s);
    EXPECT_EQ(memberChangeErrorKey({Reason::Rejected, {}, u"42501"_s, 200, {}}), u"sharing.invite.error.forbidden"_s);
    EXPECT_EQ(memberChangeErrorKey({Reason::Error, {}, u"42501"_s, 403, {}}), u"sharing.invite.error.forbidden"_s);
    EXPECT_EQ(memberChangeErrorKey({Reason::Error, {}, {}, 500, {}}), u"sharing.invite.error.server_error"_s);
}

TEST(Members, SortedByRoleThenByNameAsTheLanguageOrdersIt)
{
    // The input is out of order in both role and name, so neither sort key can be skipped without
    // the test noticing.
    QList<sync::ShareMember> members{{u"1"_s, u"viewer"_s, u"Zoe"_s},
                                     {u"2"_s, u"editor"_s, u"Zoe"_s},
                                     {u"3"_s, u"editor"_s, u"Ärger"_s},
                                     {u"4"_s, u"owner"_s, u"Max"_s},
                                     {u"5"_s, u"editor"_s, u"Bert"_s}};
    sync::sortMembers(members, u"de"_s);
    QStringList order;
    for (const sync::ShareMember& m : members)
        order << m.userId;
    // Owner 4 leads, then the editors Ärger (3), Bert (5) and Zoe (2), then viewer 1. Comparing
    // plain code points would put Ä after Z and give 5, 2, 3 for the editors.
    EXPECT_EQ(order, (QStringList{u"4"_s, u"3"_s, u"5"_s, u"2"_s, u"1"_s}));
}

TEST(ShareLinks, TheCurrentLinkIsTheNewestActiveOne)
{
    // A fixed noon in UTC lets the "expired" link end exactly one second before it.
    const qint64 now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const auto link = [](const char* id, const char* expires, std::optional<QString> revoked = std::nullopt) {
        sync::ShareLink l;
        l.id = QString::fromLatin1(id);
        l.expiresAt = QString::fromLatin1(expires);
        l.revokedAt = revoked;
        return l;
    };
    // Newest first, as the backend answers.
    const QList<sync::ShareLink> links{link("revoked", "2026-12-30T00:00:00Z", u"2026-12-17T00:00:00Z"_s),
                                       link("expired", "2026-12-18T11:59:59Z"),
                                       link("active", "2026-12-20T00:00:00+00:00"),
                                       link("older", "2026-12-25T00:00:00Z")};
    // Stops the test here if there is no link, because the next line dereferences the result.
    ASSERT_TRUE(sync::currentShareLink(links, now));
    // "active" wins over "older" although "older" runs five days longer: the position in the list
    // decides, not the end date.
    EXPECT_EQ(sync::currentShareLink(links, now)->id, u"active"_s);
    // The first two links are the revoked and the expired one, so nothing is left to choose.
    EXPECT_FALSE(sync::currentShareLink(links.first(2), now));
}

TEST(NotificationRows, TextAndButtonsByKindAndByWhatTheSnapshotHolds)
{
    // Holds only task t1 and project p1, so the ids t9 and p9 in the cases stand for things that
    // are gone.
    sync::Snapshot snapshot;
    sync::Task task;
    task.id = u"t1"_s;
    task.title = u"Angebot"_s;
    snapshot.tasks.append(task);
    sync::Project project;
    project.id = u"p1"_s;
    project.name = u"Relaunch"_s;
    snapshot.projects.append(project);

    // kind, then task, project, invitation, name and inviter's name (nullptr: absent).
    const auto notification = [](const char* kind, const char* task, const char* project, const char* invite,
                                 const char* name, const char* byName) {
        // Keeps an absent field (nullptr) apart from a blank one, which the rule has to treat
        // alike for the inviter's name.
        const auto text = [](const char* t) {
            return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt;
        };
        sync::Notification n;
        n.id = u"n"_s;
        n.kind = QString::fromLatin1(kind);
        n.payload.taskId = text(task);
        n.payload.projectId = text(project);
        n.payload.inviteId = text(invite);
        n.payload.name = text(name);
        n.payload.byName = text(byName);
        return n;
    };
    struct Case {
        const char* name;
        sync::Notification in;
        QString key;
        QVariantMap values;
        bool canAccept;
        bool canOpen;
    };
    // The inviter's name is trimmed, and blank counts as missing: that picks the plain text for
    // assignments and invitations, while an accepted invitation shows a dash instead. A task's
    // title comes from the snapshot, so a missing task leaves no values at all; a project's name
    // comes from the payload and survives the project, as "Alt" does. Opening needs the target in
    // the snapshot.
    const Case cases[] = {
        {"assigned by someone", notification("task_assigned", "t1", nullptr, nullptr, nullptr, " Lena "),
         u"notifications.taskAssigned"_s, {{u"by"_s, u"Lena"_s}, {u"title"_s, u"Angebot"_s}}, false, true},
        {"assigned without a name", notification("task_assigned", "t1", nullptr, nullptr, nullptr, "  "),
         u"notifications.taskAssignedPlain"_s, {{u"by"_s, u""_s}, {u"title"_s, u"Angebot"_s}}, false, true},
        {"assigned task gone", notification("task_assigned", "t9", nullptr, nullptr, nullptr, "Lena"),
         u"notifications.taskGone"_s, {}, false, false},
        {"invitation", notification("invite", nullptr, nullptr, "i1", "Relaunch", "Lena"),
         u"notifications.invite"_s, {{u"by"_s, u"Lena"_s}, {u"name"_s, u"Relaunch"_s}}, true, false},
        {"invitation without a name", notification("invite", nullptr, nullptr, "i1", "Relaunch", nullptr),
         u"notifications.invitePlain"_s, {{u"by"_s, u""_s}, {u"name"_s, u"Relaunch"_s}}, true, false},
        {"accepted, project here", notification("invite_accepted", nullptr, "p1", nullptr, "Relaunch", nullptr),
         u"notifications.inviteAccepted"_s, {{u"by"_s, u"—"_s}, {u"name"_s, u"Relaunch"_s}}, false, true},
        {"accepted, project gone",
         notification("invite_accepted", nullptr, "p9", nullptr, "Alt", "Max"),
         u"notifications.inviteAccepted"_s, {{u"by"_s, u"Max"_s}, {u"name"_s, u"Alt"_s}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotificationRow row = notificationRow(c.in, snapshot);
        EXPECT_EQ(row.textKey, c.key);
        // Compares the whole map, so a surplus value fails as well as a missing one.
        EXPECT_EQ(row.values, c.values);
        EXPECT_EQ(row.canAccept, c.canAccept);
        EXPECT_EQ(row.canOpen, c.canOpen);
    }
}

} // namespace
} // namespace kelu::sharing
