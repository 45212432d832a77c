/*
 * Runs the sharing service, the invite links and the members, notifications and status page
 * sections against a canned backend, from the call down to the HTTP request and back up to the
 * text shown. A test signs in, fills `replies`, acts, and then waits with `await` or `spinUntil`,
 * because answers arrive through the event loop. Mutations go to the apply path and are kept in
 * `online`; other requests are kept in `requests`, so the two can be checked separately. Replies
 * have to be in place before the action that reads them, and a test may swap them between steps to
 * play a changed or failing backend.
 */
#include "features/sharing/Invitations.h"
#include "features/sharing/MembersSection.h"
#include "features/sharing/StatusPageSection.h"
#include "features/sharing/NotificationsSection.h"

#include "sync/actions/Catalogue.h"
#include "sync/engine/DataService.h"
#include "sync/flush/FlushTestSupport.h"
#include "sync/store/StoreTestSupport.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using sync::CannedReply;
using sync::HttpRequest;

const QString kProject = u"0190a000-0000-7000-8000-0000000000e1"_s;
const QString kInvite = u"0190a000-0000-7000-8000-0000000000f1"_s;
// 64 letters give a token of valid shape, and being letters they change under toUpper(), which
// makes an invalid variant easy to build.
const QString kToken = QString(64, u'c');
const QString kBea = u"0190a000-0000-7000-8000-0000000000b2"_s;
const QString kCem = u"0190a000-0000-7000-8000-0000000000b3"_s;

// The data service signed in over canned replies: each path answers what `replies` holds
// (else 404), and every request is kept.
class Sharing : public ::testing::Test
{
protected:
    // Splits the traffic in two. Batches on the apply path are unpacked into `online` and answered
    // by `decide`; they never enter `requests`, so the indexes that `body()` takes count only the
    // other requests.
    Sharing()
    {
        backend.transport.setHandler([this](const HttpRequest& request) -> std::optional<CannedReply> {
            if (request.path() == kApplyPath) {
                backend.batches.append(batchIds(request));
                QMap<QString, QString> statuses;
                QMap<QString, QString> codes;
                for (const QJsonValue& m : QJsonDocument::fromJson(request.body).object()[u"batch"].toArray()) {
                    online.append(m.toObject());
                    // A refusal is an answer per mutation, keyed by its client id, not a failed
                    // request: the batch itself still gets its reply.
                    if (!refuseOnline.isEmpty()) {
                        statuses.insert(m[u"client_id"].toString(), u"rejected"_s);
                        codes.insert(m[u"client_id"].toString(), refuseOnline);
                    }
                }
                return decide(request, statuses, codes);
            }
            // Kept before the lookup, so a request that no reply is set for can still be checked.
            requests.append(request);
            const auto reply = replies.find(request.path());
            if (reply != replies.end())
                return *reply;
            return std::nullopt;
        });
    }

    // Signs the user in with a profile and, if given, notifications. A test that wants to see
    // behaviour before sign-in simply calls this later.
    void signIn(const QList<sync::Notification>& notifications = {})
    {
        const auto session = service.openSession(kUser);
        // The row goes straight into the store, so the snapshot has to be rebuilt before anyone
        // reading the state can see the profile.
        session->store().put(u"profiles"_s, validProfileRow(kUser));
        service.rebuildSnapshot();
        service.setNotifications(notifications);
    }

    // "<method> <path>" of each request, in order.
    QStringList calls() const
    {
        QStringList out;
        for (const HttpRequest& r : requests)
            out << QString::fromLatin1(r.method) + u' ' + r.path();
        return out;
    }
    // The index must exist, so tests check the count or find the position first. A body that is
    // not a JSON object reads as an empty object.
    QJsonObject body(qsizetype i) const { return QJsonDocument::fromJson(requests.at(i).body).object(); }

    // The order of these members matters: the scheduler refers to the clock, the service to clock,
    // scheduler and backend, and `sharing` to the service. Destruction runs in reverse, so each
    // goes before what it points to.
    core::ManualClock clock{kNow};
    core::ManualScheduler scheduler{clock};
    FakeBackend backend;
    QMap<QString, CannedReply> replies;
    QList<HttpRequest> requests;
    QList<QJsonObject> online; // the mutations sent, in order
    QString refuseOnline;      // when set, every mutation is rejected with this code
    // The token is read through a lambda on each use rather than copied, so clearing
    // `backend.token` in the middle of a test takes effect on the next call.
    sync::DataService service{{&clock, &sync::standardCatalogue(), sync::makeIdSource(clock),
                               [] { return u"dev"_s; }, nullptr, &backend.client,
                               [this] { return backend.token; }, &scheduler, [] { return 0.5; }}};
    sync::SharingService sharing{service, backend.client, clock};
};

// Carries two ids with different jobs: `id` names the notification's row, `inviteId` is what the
// backend is told to accept. No inviter's name is set.
sync::Notification invitation(const QString& id, const QString& inviteId)
{
    sync::Notification n;
    n.id = id;
    n.kind = u"invite"_s;
    n.createdAt = u"2026-12-18T10:00:00Z"_s;
    n.payload.inviteId = inviteId;
    n.payload.name = u"Relaunch"_s;
    return n;
}

TEST_F(Sharing, MembersWithTheirNamesSortedAndNothingOnAnyFailure)
{
    signIn();
    // Answered as viewer, editor, owner, so the expected order can only come from sorting.
    replies[u"/rest/v1/project_members"_s] = CannedReply::json(
        200, QJsonArray{QJsonObject{{u"user_id"_s, kBea}, {u"role"_s, u"viewer"_s}},
                        QJsonObject{{u"user_id"_s, kCem}, {u"role"_s, u"editor"_s}},
                        QJsonObject{{u"user_id"_s, kUser}, {u"role"_s, u"owner"_s}}});
    // Cem has no profile here and the user's name is null; both must end up as an empty name
    // rather than drop the member or fail the list.
    replies[u"/rest/v1/public_profiles"_s] = CannedReply::json(
        200, QJsonArray{QJsonObject{{u"id"_s, kBea}, {u"display_name"_s, u"Bea"_s}},
                        QJsonObject{{u"id"_s, kUser}, {u"display_name"_s, QJsonValue::Null}}});
    const sync::ShareTarget target{sync::ShareTarget::Kind::Project, kProject};
    const auto members = await(sharing.shareMembers(target));
    ASSERT_TRUE(members);
    EXPECT_EQ(*members, (QList<sync::ShareMember>{
                            {kUser, u"owner"_s, u""_s}, {kCem, u"editor"_s, u""_s}, {kBea, u"viewer"_s, u"Bea"_s}}));
    // Two reads in a row: the members first, because the second needs their ids to ask for the
    // names.
    ASSERT_EQ(requests.size(), 2);
    const QUrlQuery members1(requests[0].url);
    EXPECT_EQ(members1.queryItemValue(u"project_id"_s), u"eq."_s + kProject);
    // The ids follow the order of the members reply, before sorting.
    EXPECT_EQ(QUrlQuery(requests[1].url).queryItemValue(u"id"_s), u"in.("_s + kBea + u',' + kCem + u',' + kUser + u')');

    // A client's members come from its own table.
    requests.clear();
    // No reply is set for the client table, so the read fails and the names are not asked for. The
    // project's id serves just as some id.
    EXPECT_FALSE(await(sharing.shareMembers({sync::ShareTarget::Kind::Client, kProject})));
    EXPECT_EQ(calls(), QStringList{u"GET /rest/v1/client_members"_s});

    // Names that cannot be read fail the whole list; so does a missing token (nothing sent).
    replies[u"/rest/v1/public_profiles"_s] = CannedReply::networkError();
    EXPECT_FALSE(await(sharing.shareMembers(target)));
    // The same failure seen through the plain list form, which has no way to tell "failed" from
    // "nobody".
    EXPECT_TRUE(await(sharing.members(kProject)).isEmpty());
    requests.clear();
    backend.token.clear();
    EXPECT_FALSE(await(sharing.shareInvites(target)));
    EXPECT_FALSE(await(sharing.shareLinks(kProject)));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(Sharing, PendingInvitationsAreAskedForWithTheCurrentTime)
{
    signIn();
    replies[u"/rest/v1/project_invites"_s] = CannedReply::json(
        200, QJsonArray{QJsonObject{{u"id"_s, kInvite}, {u"email"_s, u"b@firma.de"_s}, {u"role"_s, u"viewer"_s},
                                    {u"expires_at"_s, u"2026-12-25T00:00:00Z"_s},
                                    {u"created_at"_s, u"2026-12-18T00:00:00Z"_s}}});
    const auto invites = await(sharing.shareInvites({sync::ShareTarget::Kind::Project, kProject}));
    ASSERT_TRUE(invites);
    ASSERT_EQ(invites->size(), 1);
    EXPECT_EQ(invites->first().email, u"b@firma.de"_s);
    // The canned reply would be the same without filters, so only the URL shows that accepted and
    // expired invitations are left to the backend to exclude.
    const QUrlQuery query(requests[0].url);
    EXPECT_EQ(query.queryItemValue(u"accepted_at"_s), u"is.null"_s);
    // Exact comparison works because the time comes from the manual clock, which stands at kNow.
    EXPECT_EQ(query.queryItemValue(u"expires_at"_s), u"gt."_s + sync::isoTimestamp(kNow));
    EXPECT_EQ(query.queryItemValue(u"order"_s), u"created_at"_s);
}

TEST_F(Sharing, InviteAnswersTheIdOrTheFunctionsErrorCode)
{
    signIn();
    const sync::ShareTarget target{sync::ShareTarget::Kind::Project, kProject};
    // Sends the same invitation each time; the tests below change only the reply or the token.
    const auto invite = [&] {
        return await(sharing.invite(target, u"b@firma.de"_s, u"editor"_s, u"en"_s));
    };
    replies[u"/functions/v1/project-invite"_s] = CannedReply::json(200, QJsonObject{{u"invite_id"_s, kInvite}});
    const sync::InviteResult sent = invite();
    EXPECT_EQ(sent.inviteId, kInvite);
    EXPECT_EQ(body(0), (QJsonObject{{u"project_id"_s, kProject}, {u"email"_s, u"b@firma.de"_s},
                                    {u"role"_s, u"editor"_s}, {u"locale"_s, u"en"_s}}));

    struct Case {
        CannedReply reply;
        const char* code;
    };
    // An error code in the body is passed on, while a body without one gives the general code. A
    // 200 lacking `invite_id` counts as a failure too, since the id is what the caller needs.
    const Case cases[] = {
        {CannedReply::json(409, QJsonObject{{u"error"_s, u"already_member"_s}}), "already_member"},
        {CannedReply::json(500, QJsonObject{{u"message"_s, u"kaputt"_s}}), "server_error"},
        {CannedReply::networkError(), "offline"},
        {CannedReply::json(200, QJsonObject{{u"id"_s, kInvite}}), "server_error"}, // not the reply it promised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        replies[u"/functions/v1/project-invite"_s] = c.reply;
        EXPECT_EQ(invite().error, QString::fromLatin1(c.code));
    }
    backend.token.clear();
    requests.clear();
    // Without a token the result is the general error, not "offline", and the request is given up
    // before it is sent.
    EXPECT_EQ(invite().error, u"server_error"_s);
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(Sharing, AcceptingFromANotificationDropsItAndWaitsForTheReload)
{
    signIn({invitation(u"n1"_s, kInvite), invitation(u"n2"_s, u"0190a000-0000-7000-8000-0000000000f2"_s)});
    sharing::NotificationsSection section(sharing);
    // The section does not fetch its data itself: it gets the current snapshot here and later ones
    // through the subscription.
    section.setSnapshot(service.getState());
    // The callback refers to a local object while the service belongs to the fixture and outlives
    // it, so the subscription has to end before the section does.
    const auto unsubscribe = service.subscribe([&section](const sync::SnapshotPtr& s) { section.setSnapshot(s); });
    QStringList opened;
    QObject::connect(&section, &sharing::NotificationsSection::openProject,
                     [&opened](const QString& id) { opened << id; });
    ASSERT_EQ(section.count(), 2);

    CannedReply accepted =
        CannedReply::json(200, QJsonObject{{u"project_id"_s, kProject}, {u"client_id"_s, QJsonValue::Null}});
    // The delay keeps the acceptance under way long enough for the "accepting" state to be read
    // right after the call.
    accepted.delayMs = 20;
    replies[u"/functions/v1/invite-accept"_s] = accepted;
    section.accept(u"n1"_s);
    EXPECT_TRUE(section.rows().first().toMap().value(u"accepting"_s).toBool());
    // Opening is the last step of a successful acceptance, so once it is seen the earlier ones can
    // be checked without further waiting.
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    // From here the service hands the section no more snapshots; the remaining checks work on the
    // last one it got.
    unsubscribe();

    // An acceptance from a notification names the invitation by id; one from a link sends the
    // token instead.
    EXPECT_EQ(body(0), (QJsonObject{{u"invite_id"_s, kInvite}}));
    // The reload went out after the acceptance, before the project was opened.
    EXPECT_TRUE(calls().contains(u"GET /rest/v1/profiles"_s));
    EXPECT_EQ(opened, QStringList{kProject});
    ASSERT_EQ(section.count(), 1);
    EXPECT_EQ(section.rows().first().toMap().value(u"id"_s), u"n2"_s);
    EXPECT_FALSE(section.messageAlert());
    EXPECT_EQ(section.messageText(), u"Du bist jetzt in „“."_s); // the project is not in this store

    // A second acceptance of the same invitation is refused as used.
    replies[u"/functions/v1/invite-accept"_s] = CannedReply::json(409, QJsonObject{{u"error"_s, u"used"_s}});
    section.accept(u"n2"_s);
    // The message before was no alert, so this waits for the new answer and cannot pass on the old
    // one.
    ASSERT_TRUE(spinUntil([&] { return section.messageAlert(); }));
    EXPECT_EQ(section.messageText(), u"Diese Einladung wurde schon angenommen."_s);
    // Still the one project from the first acceptance: a refusal opens nothing.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Sharing, DismissingDropsTheNotificationAtOnceAndTellsTheBackend)
{
    signIn({invitation(u"0190a000-0000-7000-8000-0000000000a1"_s, kInvite)});
    sharing.dismissNotification(u"0190a000-0000-7000-8000-0000000000a1"_s);
    // Read with no waiting in between, so the row must have gone locally, before the backend could
    // answer.
    EXPECT_TRUE(service.getState()->notifications.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !backend.batches.isEmpty(); }));
    EXPECT_EQ(backend.batches.size(), 1);
}

// Adds the link handling, wired as an application would do it: data changes flow in through a
// subscription, messages and projects to open come out through hooks, which here only record them.
// Acceptance succeeds unless a test sets another reply.
class Links : public Sharing
{
protected:
    Links()
    {
        links = std::make_unique<sharing::InviteLinks>(
            sharing, sharing::InviteLinks::Hooks{[this](sharing::Message m) { shown << m; },
                                                 [this](const QString& id) { opened << id; }});
        // The subscription covers later changes; the state as it is now, before sign-in, is handed
        // over by hand right after.
        unsubscribe = service.subscribe([this](const sync::SnapshotPtr& s) { links->dataChanged(s); });
        links->dataChanged(service.getState());
        replies[u"/functions/v1/invite-accept"_s] =
            CannedReply::json(200, QJsonObject{{u"project_id"_s, kProject}, {u"client_id"_s, QJsonValue::Null}});
    }
    // Runs before the members are destroyed, so the service cannot call into `links` once it is
    // gone.
    ~Links() override { unsubscribe(); }

    std::unique_ptr<sharing::InviteLinks> links;
    std::function<void()> unsubscribe;
    QList<sharing::Message> shown;
    QStringList opened;
};

TEST_F(Links, AMalformedLinkShowsInvalidAndCallsNothing)
{
    signIn();
    links->linkOpened(u"kelu-widget://invite?token="_s + kToken.first(63));
    links->linkOpened(u"kelu-widget://invite?token="_s + kToken.toUpper());
    // One message for each of the two links: 63 digits, then 64 in upper case.
    EXPECT_EQ(shown, (QList<sharing::Message>(2, {u"notifications.acceptError.invalid"_s, {}, true})));
    EXPECT_FALSE(links->hasPendingToken());
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(Links, ALinkWaitsForSignInAndIsAcceptedOnceTheDataIsReady)
{
    // Opened before sign-in, so the token can only be kept; nothing could be sent on the user's
    // behalf yet.
    links->linkOpened(u"kelu-widget://invite/?token="_s + kToken);
    EXPECT_TRUE(links->hasPendingToken());
    EXPECT_TRUE(requests.isEmpty());

    // Signing in changes the service's data, which reaches `links` through the subscription and
    // sets off the acceptance without a second call.
    signIn();
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    // The acceptance is the first request, ahead of any read for the reload.
    EXPECT_EQ(body(0), (QJsonObject{{u"token"_s, kToken}}));
    EXPECT_EQ(opened, QStringList{kProject});
    // The name is empty because the accepted project is not in this store.
    EXPECT_EQ(shown, (QList<sharing::Message>{{u"notifications.accepted"_s, {{u"name"_s, u""_s}}, false}}));
    EXPECT_FALSE(links->hasPendingToken());
    // Accepted once: later changes of the data send nothing more.
    const qsizetype sent = requests.size();
    service.rebuildSnapshot();
    // Looks only at requests made after the acceptance, and only for further acceptances, so
    // ordinary reads do not disturb the check.
    EXPECT_EQ(calls().mid(sent).filter(u"invite-accept"_s), QStringList());
}

TEST_F(Links, AFailedAcceptanceShowsItsReason)
{
    signIn();
    // Replaces the success set by the fixture; the code in the body, not the status 410, names the
    // text shown.
    replies[u"/functions/v1/invite-accept"_s] = CannedReply::json(410, QJsonObject{{u"error"_s, u"expired"_s}});
    links->linkOpened(u"kelu-widget://invite?token="_s + kToken);
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.first(), (sharing::Message{u"notifications.acceptError.expired"_s, {}, true}));
    EXPECT_TRUE(opened.isEmpty());
}

// Adds what the section tests share: the replies an owner would get, a way to show a section and
// wait for it, and the names of the mutations sent.
class Sections : public Sharing
{
protected:
    // Ann (the user) owns the project; Bea edits, Cem reads; one invitation waits.
    void answerOwnersReads()
    {
        replies[u"/rest/v1/project_members"_s] = CannedReply::json(
            200, QJsonArray{QJsonObject{{u"user_id"_s, kBea}, {u"role"_s, u"editor"_s}},
                            QJsonObject{{u"user_id"_s, kCem}, {u"role"_s, u"viewer"_s}},
                            QJsonObject{{u"user_id"_s, kUser}, {u"role"_s, u"owner"_s}}});
        replies[u"/rest/v1/public_profiles"_s] = CannedReply::json(
            200, QJsonArray{QJsonObject{{u"id"_s, kBea}, {u"display_name"_s, u"Bea"_s}},
                            QJsonObject{{u"id"_s, kUser}, {u"display_name"_s, u"Ann"_s}}});
        // 23:30 UTC on the 24th is 00:30 on the 25th in Berlin's winter time, so a date formatted
        // in the wrong zone is off by a day.
        replies[u"/rest/v1/project_invites"_s] = CannedReply::json(
            200, QJsonArray{QJsonObject{{u"id"_s, kInvite}, {u"email"_s, u"dora@firma.de"_s}, {u"role"_s, u"viewer"_s},
                                        {u"expires_at"_s, u"2026-12-24T23:30:00Z"_s},
                                        {u"created_at"_s, u"2026-12-17T00:00:00Z"_s}}});
    }
    // Shows the section and waits for its lists.
    void showLoaded(sharing::MembersSection& section)
    {
        // The snapshot goes in before the section is shown, because it supplies the profile and
        // the projects that the rows and the ownership rest on.
        section.setSnapshot(service.getState());
        section.show(u"project"_s, kProject);
        ASSERT_TRUE(spinUntil([&] { return section.loaded(); }));
    }
    // The action names of the online mutations sent since `from`.
    QStringList sentActions(qsizetype from = 0) const
    {
        QStringList names;
        // `online` only grows during a test, so `from` lets a later step skip the mutations
        // already checked.
        for (qsizetype i = from; i < online.size(); ++i)
            names << online[i][u"action"].toString();
        return names;
    }
};

TEST_F(Sections, TheOwnerSeesEveryoneWithTheirRolesAndThePendingInvitations)
{
    signIn();
    answerOwnersReads();
    sharing::MembersSection section(sharing, service);
    QStringList roles;
    // Connected before the section is shown, or the first role change would be missed.
    QObject::connect(&section, &sharing::MembersSection::ownRoleChanged, [&roles](const QString& r) { roles << r; });
    showLoaded(section);

    EXPECT_EQ(roles, QStringList{u"owner"_s});
    EXPECT_TRUE(section.isOwner());
    QStringList shown;
    for (const QVariant& m : section.members()) {
        const QVariantMap row = m.toMap();
        // Folds each row into one string, with the pencil for an editable one, so order, names,
        // roles and controls are checked in a single comparison.
        shown << row[u"initial"_s].toString() + u' ' + row[u"name"_s].toString() + u" · "_s +
                     row[u"roleText"_s].toString() + (row[u"editable"_s].toBool() ? u" ✎"_s : u""_s);
    }
    EXPECT_EQ(shown, (QStringList{u"A Ann (du) · Owner"_s, u"B Bea · Editor:in ✎"_s, u"? Ohne Namen · Leser:in ✎"_s}));
    ASSERT_EQ(section.invites().size(), 1);
    // The end date in the profile's zone (Berlin: already the 25th).
    EXPECT_EQ(section.invites().first().toMap()[u"text"_s], u"Leser:in · gültig bis 25.12.2026"_s);

    // Rows already loaded are put into the new language at once; no waiting or reloading comes in
    // between.
    section.setLanguage(u"en"_s);
    EXPECT_EQ(section.members().first().toMap()[u"name"_s], u"Ann (you)"_s);
    EXPECT_EQ(section.invites().first().toMap()[u"text"_s], u"Viewer · valid until Dec 25, 2026"_s);
}

TEST_F(Sections, RoleChangesAndRemovalsGoOutOnceAndSayHowTheyWent)
{
    signIn();
    answerOwnersReads();
    sharing::MembersSection section(sharing, service);
    showLoaded(section);

    // The same role, and the owner's row, send nothing.
    section.setRole(kBea, u"editor"_s);
    section.setRole(kUser, u"viewer"_s);
    EXPECT_TRUE(online.isEmpty());

    // Taken before the change, so that the reload afterwards can be told from the reads that
    // filled the section.
    const qsizetype readsBefore = requests.size();
    section.setRole(kBea, u"viewer"_s);
    ASSERT_TRUE(spinUntil([&] { return !section.messageText().isEmpty(); }));
    ASSERT_EQ(sentActions(), QStringList{u"member.set_role"_s});
    // The role before the change goes along, taken from the loaded list, since the caller passes
    // only the new one.
    EXPECT_EQ(online[0][u"payload"].toObject(),
              (QJsonObject{{u"project_id"_s, kProject}, {u"user_id"_s, kBea}, {u"role"_s, u"viewer"_s},
                           {u"previous_role"_s, u"editor"_s}}));
    EXPECT_EQ(section.messageText(), u"Bea ist jetzt Leser:in."_s);
    EXPECT_FALSE(section.messageAlert());
    EXPECT_TRUE(spinUntil([&] { return requests.size() > readsBefore; })) << "the section did not reload";

    // Removal asks first; cancelled, nothing goes out.
    section.askRemoval(kCem);
    EXPECT_EQ(section.confirmingRemoval(), kCem);
    section.cancelRemoval();
    EXPECT_TRUE(section.confirmingRemoval().isEmpty());
    EXPECT_EQ(online.size(), 1);

    // Refused for want of rights.
    refuseOnline = u"42501"_s;
    // Asked again because cancelling forgot the member; the confirmation takes no id and acts on
    // the one being asked about.
    section.askRemoval(kCem);
    section.confirmRemoval();
    ASSERT_TRUE(spinUntil([&] { return section.messageAlert(); }));
    EXPECT_EQ(sentActions(1), QStringList{u"member.remove"_s});
    // Refused member changes use the same texts as invitations, which is why a failed removal
    // speaks of inviting.
    EXPECT_EQ(section.messageText(), u"Nur der Owner kann einladen."_s);

    // Offline, no control changes anything.
    refuseOnline.clear();
    backend.answer = nullptr;
    service.setOnline(false);
    // This section is not subscribed to the service, so it learns of being offline only from the
    // snapshot given to it.
    section.setSnapshot(service.getState());
    EXPECT_TRUE(section.offline());
    section.setRole(kBea, u"editor"_s);
    section.askRemoval(kBea);
    section.cancelInvite(kInvite);
    EXPECT_FALSE(section.submitInvite(u"x@firma.de"_s, u"editor"_s));
    EXPECT_TRUE(section.confirmingRemoval().isEmpty());
    // The role change and the refused removal; the four attempts while offline added nothing.
    EXPECT_EQ(online.size(), 2);
    EXPECT_EQ(section.members().size(), 3) << "the lists stay while offline";
}

TEST_F(Sections, InvitationsAreCheckedSentAndWithdrawn)
{
    signIn();
    answerOwnersReads();
    sharing::MembersSection section(sharing, service);
    showLoaded(section);
    int sentSignals = 0;
    QObject::connect(&section, &sharing::MembersSection::inviteSent, [&sentSignals] { ++sentSignals; });

    // Fails the address rule, having no dot after the at sign, so it is refused on the spot: false
    // is returned, a message is set and nothing is sent.
    EXPECT_FALSE(section.submitInvite(u"dora@firma"_s, u"editor"_s));
    EXPECT_EQ(section.messageText(), u"Bitte eine gültige E-Mail-Adresse eingeben."_s);
    EXPECT_TRUE(calls().filter(u"project-invite"_s).isEmpty());

    CannedReply sent = CannedReply::json(200, QJsonObject{{u"invite_id"_s, kInvite}});
    // Keeps the request open so that `sending()` can be seen true before it turns false.
    sent.delayMs = 20;
    replies[u"/functions/v1/project-invite"_s] = sent;
    // The language set here decides both the messages and the `locale` sent along with the
    // invitation.
    section.setLanguage(u"en"_s);
    ASSERT_TRUE(section.submitInvite(u"  dora@firma.de "_s, u"viewer"_s));
    EXPECT_TRUE(section.sending());
    ASSERT_TRUE(spinUntil([&] { return !section.sending(); }));
    EXPECT_EQ(section.messageText(), u"Invitation sent to dora@firma.de."_s);
    EXPECT_EQ(sentSignals, 1);
    // Looked up by name because the section's own reads come first. A missing call gives -1, which
    // the next line catches before the body is read.
    const qsizetype call = calls().indexOf(u"POST /functions/v1/project-invite"_s);
    ASSERT_GE(call, 0);
    EXPECT_EQ(body(call)[u"email"], u"dora@firma.de"_s);
    EXPECT_EQ(body(call)[u"locale"], u"en"_s);

    replies[u"/functions/v1/project-invite"_s] = CannedReply::json(429, QJsonObject{{u"error"_s, u"rate_limited"_s}});
    // True only means that the request went out; the refusal arrives later as an alert.
    ASSERT_TRUE(section.submitInvite(u"eva@firma.de"_s, u"editor"_s));
    ASSERT_TRUE(spinUntil([&] { return section.messageAlert(); }));
    EXPECT_EQ(section.messageText(),
              u"A lot of invitations were sent today already. Please try again tomorrow."_s);
    EXPECT_EQ(sentSignals, 1);

    section.cancelInvite(kInvite);
    // The alert from the refused invitation is still up, so its disappearance marks the answer to
    // the withdrawal.
    ASSERT_TRUE(spinUntil([&] { return !section.messageAlert(); }));
    EXPECT_EQ(sentActions(), QStringList{u"invite.cancel"_s});
    // Only the id was passed in, so the address shown comes from the loaded list of invitations.
    EXPECT_EQ(section.messageText(), u"Invitation to dora@firma.de withdrawn."_s);
}

TEST_F(Sections, NotTheOwnerSeesRolesAsTextAndNoInvitations)
{
    signIn();
    answerOwnersReads();
    // Set after the owner's replies so that it replaces their member list; here Bea owns the
    // project and the user edits.
    replies[u"/rest/v1/project_members"_s] =
        CannedReply::json(200, QJsonArray{QJsonObject{{u"user_id"_s, kBea}, {u"role"_s, u"owner"_s}},
                                          QJsonObject{{u"user_id"_s, kUser}, {u"role"_s, u"editor"_s}}});
    sharing::MembersSection section(sharing, service);
    showLoaded(section);
    EXPECT_EQ(section.ownRole(), u"editor"_s);
    EXPECT_FALSE(section.isOwner());
    for (const QVariant& m : section.members())
        EXPECT_FALSE(m.toMap()[u"editable"_s].toBool());
    // The canned backend still holds an invitation, so the empty list follows from the role and
    // not from missing data.
    EXPECT_TRUE(section.invites().isEmpty());
    // Both calls are ignored although no control offers them: the rule is kept in the methods, not
    // just in what is displayed.
    section.setRole(kBea, u"viewer"_s);
    EXPECT_FALSE(section.submitInvite(u"x@firma.de"_s, u"editor"_s));
    EXPECT_TRUE(online.isEmpty());

    // A failed members read shows the error line.
    replies[u"/rest/v1/project_members"_s] = CannedReply::json(500, QJsonObject{});
    section.reload();
    ASSERT_TRUE(spinUntil([&] { return section.loadFailed(); }));
}

// A project made a moment ago has no members on the backend yet; its row says the user owns it,
// so the owner's controls are there at once.
TEST_F(Sections, ANewProjectNotYetOnTheBackendIsAlreadyTheOwners)
{
    signIn();
    answerOwnersReads();
    replies[u"/rest/v1/project_members"_s] = CannedReply::json(200, QJsonArray{});
    sharing::MembersSection section(sharing, service);
    showLoaded(section);
    // An empty member list alone does not make the user the owner; the project's row has to say
    // so.
    EXPECT_FALSE(section.isOwner()) << "not the user's project in the store";

    // The row's `owner_id` is the user, which stands in for the missing membership until the
    // backend knows the project.
    service.session()->store().put(u"projects"_s, QJsonObject{{u"id"_s, kProject}, {u"owner_id"_s, kUser},
                                                   {u"name"_s, u"Neu"_s}, {u"color"_s, u"#8FA8FF"_s}});
    service.rebuildSnapshot();
    section.setSnapshot(service.getState());
    section.show(u"project"_s, kProject);
    ASSERT_TRUE(spinUntil([&] { return section.loaded(); }));
    EXPECT_TRUE(section.isOwner());
    // The ownership comes from the project alone; no member row is made up for it.
    EXPECT_TRUE(section.members().isEmpty());
}

TEST_F(Sections, TheStatusPageShowsTheNewestActiveLinkAndRevokesIt)
{
    signIn();
    QStringList copied;
    bool clipboardWorks = true;
    // The first hook value is the base address, the second copies a text and returns whether that
    // worked, which the test controls through `clipboardWorks`.
    sharing::StatusPageSection section(
        sharing, service, clock,
        {u"https://kelu.example/"_s,
         [&](const QString& text) {
             copied << text;
             return clipboardWorks;
         },
         [](const QString&) { return true; }});
    section.setSnapshot(service.getState());
    const QString active = u"0190a000-0000-7000-8000-0000000000c2"_s;
    // The revoked link is newer and comes first, so the section has to pass over it and take the
    // second one.
    replies[u"/rest/v1/share_links"_s] = CannedReply::json(
        200, QJsonArray{QJsonObject{{u"id"_s, u"0190a000-0000-7000-8000-0000000000c1"_s}, {u"entity_id"_s, kProject},
                                    {u"token"_s, u"newer"_s}, {u"expires_at"_s, u"2030-01-01T00:00:00Z"_s},
                                    {u"revoked_at"_s, u"2026-12-01T00:00:00Z"_s},
                                    {u"created_at"_s, u"2026-12-01T00:00:00Z"_s}},
                        QJsonObject{{u"id"_s, active}, {u"entity_id"_s, kProject}, {u"token"_s, u"older"_s},
                                    {u"expires_at"_s, u"2030-01-02T00:00:00Z"_s}, {u"revoked_at"_s, QJsonValue::Null},
                                    {u"created_at"_s, u"2026-11-30T00:00:00Z"_s}}});
    section.show(kProject);
    ASSERT_TRUE(spinUntil([&] { return section.hasLink(); }));
    EXPECT_EQ(section.address(), u"https://kelu.example/status/older"_s);
    // Midnight UTC is 01:00 in Berlin, so the date stays the 2nd.
    EXPECT_EQ(section.untilText(), u"Gültig bis 02.01.2030"_s);
    section.setLanguage(u"en"_s);
    // The language changes the address too, so a copied link leads to the page in the language
    // being shown.
    EXPECT_EQ(section.address(), u"https://kelu.example/en/status/older"_s);

    section.copyAddress();
    EXPECT_EQ(copied, QStringList{u"https://kelu.example/en/status/older"_s});
    EXPECT_EQ(section.messageText(), u"Link copied"_s);
    clipboardWorks = false;
    section.copyAddress();
    // The text reached the hook again, but its false turns the message into an alert instead of a
    // confirmation.
    EXPECT_TRUE(section.messageAlert());

    // Does nothing while a link is active, so a second click cannot make another one.
    section.create(); // there is a link already
    EXPECT_TRUE(online.isEmpty());
    // A read after the revocation must find no link, or the old one would be shown again.
    replies[u"/rest/v1/share_links"_s] = CannedReply::json(200, QJsonArray{});
    section.revoke();
    ASSERT_TRUE(spinUntil([&] { return !section.hasLink(); }));
    EXPECT_EQ(sentActions(), QStringList{u"share.revoke"_s});
    // Names the link itself, not the project, so just the active link is revoked.
    EXPECT_EQ(online[0][u"payload"].toObject(), (QJsonObject{{u"id"_s, active}}));
    EXPECT_EQ(section.messageText(), u"Status page revoked."_s);
}

} // namespace
} // namespace kelu::test
