/*
 * Serves the sharing views: reads the members, open invites and share links of a project or
 * client, and sends and accepts invites. These requests go straight to the backend and bypass the
 * outbox; most answers are handed to the caller without being kept. Only accepting an invite and
 * dismissing a notification touch the data service, by replacing its notification list, and
 * accepting also reloads it. Reads report failure as an empty optional, invite calls as an error
 * code in their result.
 */
#include "sync/engine/Sharing.h"

#include "core/Clock.h"
#include "sync/engine/DataService.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

// Bounds how far back currentShareLink() can look when it is given the result of shareLinks().
constexpr int kShareLinksLimit = 20;

// The sharing reads need the user: without an access token they fail unsent.
BackendRequest signedInRead(const QString& table, Query query)
{
    BackendRequest request = BackendRequest::select(table, std::move(query));
    request.auth = Auth::Required;
    return request;
}

BackendRequest signedInCall(const QString& name, const QJsonObject& body)
{
    BackendRequest request = BackendRequest::function(name, body);
    request.auth = Auth::Required;
    return request;
}

// Answers nothing for a missing key as well as for null or any other value that is not a text.
std::optional<QString> optionalId(const QJsonObject& reply, QLatin1StringView key)
{
    const QJsonValue value = reply.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

// Names both the column the reads filter on and the key in the invite body, so the two must stay
// spelled alike on the backend.
QString ShareTarget::field() const
{
    return kind == Kind::Project ? u"project_id"_s : u"client_id"_s;
}

// Lower ranks sort first. An unknown role gets 3 and lands after the viewers instead of being
// dropped.
int roleRank(const QString& role)
{
    if (role == u"owner")
        return 0;
    if (role == u"editor")
        return 1;
    if (role == u"viewer")
        return 2;
    return 3;
}

// Sorts by role first, then by name under the locale's collation rules. The sort is stable, so
// members with equal role and name keep the order they came in.
void sortMembers(QList<ShareMember>& members, const QString& locale)
{
    const QCollator collator{QLocale(locale)};
    std::stable_sort(members.begin(), members.end(), [&collator](const ShareMember& a, const ShareMember& b) {
        const int ra = roleRank(a.role);
        const int rb = roleRank(b.role);
        if (ra != rb)
            return ra < rb;
        return collator.compare(a.name, b.name) < 0;
    });
}

// Takes the first match, so the list must be newest first, as shareLinks() delivers it, for the
// newest valid link to win. A link whose expiry cannot be parsed is passed over, and one that
// expires exactly at `nowMs` already counts as expired.
std::optional<ShareLink> currentShareLink(const QList<ShareLink>& links, qint64 nowMs)
{
    for (const ShareLink& link : links) {
        if (link.revokedAt)
            continue;
        const std::optional<qint64> expires = parseInstantMs(link.expiresAt);
        if (expires && *expires > nowMs)
            return link;
    }
    return std::nullopt;
}

// Being offline is tested first, so it wins over any code the error carries. The result is never
// empty, which lets an empty code stand for success in the invite results.
QString sharingErrorCode(const BackendError& error)
{
    if (error.offline())
        return u"offline"_s;
    if (!error.code.isEmpty())
        return error.code;
    return u"server_error"_s;
}

SharingService::SharingService(DataService& data, BackendClient& backend, const core::Clock& clock)
    : m_data(data), m_backend(backend), m_clock(clock)
{
}

// Joins two reads, since the member rows carry only user ids and the names come from the public
// profiles. If either read fails the answer is nothing, while an empty list means there really are
// no members. The target is taken by value because a coroutine's reference parameter could dangle
// after the first wait.
QCoro::Task<std::optional<QList<ShareMember>>> SharingService::readMembers(ShareTarget target)
{
    const QString table = target.kind == ShareTarget::Kind::Project ? u"project_members"_s : u"client_members"_s;
    QCoro::Task<Result<QList<Member>>> read =
        m_backend.send(signedInRead(table, Query().select(u"user_id,role"_s).eqId(target.field(), target.id)),
                       schema::listOf<Member>(&readMember), ErrorKind::Sharing);
    const Result<QList<Member>> rows = co_await std::move(read);
    if (!rows.ok())
        co_return std::nullopt;
    QList<ShareMember> members;
    // With no ids to look up, the second request is spared.
    if (rows.value().isEmpty())
        co_return members;
    QStringList ids;
    for (const Member& m : rows.value())
        ids.append(m.userId);
    QCoro::Task<Result<QList<PublicProfile>>> names = m_backend.send(
        signedInRead(u"public_profiles"_s, Query().select(u"id,display_name"_s).inIds(u"id"_s, ids)),
        schema::listOf<PublicProfile>(&readPublicProfile), ErrorKind::Sharing);
    const Result<QList<PublicProfile>> profiles = co_await std::move(names);
    if (!profiles.ok())
        co_return std::nullopt;
    // A member without a profile row, or with a profile without a display name, still appears,
    // with an empty name.
    QHash<QString, QString> nameOf;
    for (const PublicProfile& p : profiles.value())
        nameOf.insert(p.id, p.displayName.value_or(QString()));
    for (const Member& m : rows.value())
        members.append({m.userId, m.role, nameOf.value(m.userId)});
    co_return members;
}

QCoro::Task<std::optional<QList<ShareMember>>> SharingService::shareMembers(ShareTarget target)
{
    QCoro::Task<std::optional<QList<ShareMember>>> read = readMembers(std::move(target));
    std::optional<QList<ShareMember>> members = co_await std::move(read);
    if (members) {
        // The snapshot is taken after the wait, so the sort follows the locale in force now.
        // Without a profile it falls back to German.
        const SnapshotPtr snapshot = m_data.getState();
        sortMembers(*members, snapshot->profile ? snapshot->profile->locale : u"de"_s);
    }
    co_return members;
}

// Unlike shareMembers(), this keeps the order of the backend's answer and turns a failed read into
// an empty list, so the caller cannot tell the two apart.
QCoro::Task<QList<ShareMember>> SharingService::members(QString projectId)
{
    QCoro::Task<std::optional<QList<ShareMember>>> read =
        readMembers(ShareTarget{ShareTarget::Kind::Project, std::move(projectId)});
    const std::optional<QList<ShareMember>> members = co_await std::move(read);
    co_return members.value_or(QList<ShareMember>());
}

QCoro::Task<std::optional<QList<ProjectInvite>>> SharingService::shareInvites(ShareTarget target)
{
    // Leaves out accepted and expired invites and lists the oldest first. The expiry is compared
    // with this machine's clock, not the backend's.
    const Query query = Query()
                            .select(u"id,email,role,expires_at,created_at"_s)
                            .eqId(target.field(), target.id)
                            .filter(u"accepted_at"_s, u"is.null"_s)
                            .filter(u"expires_at"_s, u"gt."_s + isoTimestamp(m_clock.nowMs()))
                            .order(u"created_at"_s);
    QCoro::Task<Result<QList<ProjectInvite>>> read =
        m_backend.send(signedInRead(u"project_invites"_s, query), schema::listOf<ProjectInvite>(&readProjectInvite),
                       ErrorKind::Sharing);
    const Result<QList<ProjectInvite>> invites = co_await std::move(read);
    if (!invites.ok())
        co_return std::nullopt;
    co_return invites.value();
}

QCoro::Task<std::optional<QList<ShareLink>>> SharingService::shareLinks(QString projectId)
{
    const Query query = Query()
                            .select(u"id,entity_id,token,expires_at,revoked_at,created_at"_s)
                            .eqId(u"entity_id"_s, projectId)
                            .order(u"created_at.desc"_s)
                            .limit(kShareLinksLimit);
    QCoro::Task<Result<QList<ShareLink>>> read = m_backend.send(
        signedInRead(u"share_links"_s, query), schema::listOf<ShareLink>(&readShareLink), ErrorKind::Sharing);
    const Result<QList<ShareLink>> links = co_await std::move(read);
    if (!links.ok())
        co_return std::nullopt;
    co_return links.value();
}

// Only a reply with a text `invite_id` counts as success; a reply without one is reported as
// `server_error`, even though the request itself went through.
QCoro::Task<InviteResult> SharingService::invite(ShareTarget target, QString email, QString role, QString locale)
{
    const QJsonObject body{{target.field(), target.id}, {u"email"_s, email}, {u"role"_s, role}, {u"locale"_s, locale}};
    QCoro::Task<Result<QJsonObject>> call =
        m_backend.send(signedInCall(u"project-invite"_s, body), schema::object(), ErrorKind::Sharing);
    const Result<QJsonObject> reply = co_await std::move(call);
    if (!reply.ok())
        co_return InviteResult{std::nullopt, sharingErrorCode(reply.error())};
    const std::optional<QString> id = optionalId(reply.value(), "invite_id"_L1);
    if (!id)
        co_return InviteResult{std::nullopt, u"server_error"_s};
    co_return InviteResult{id, {}};
}

QCoro::Task<AcceptResult> SharingService::acceptInvite(AcceptKey key)
{
    // The token wins when the key holds both; with neither, the body goes out empty and the
    // backend decides.
    QJsonObject body;
    if (key.token)
        body.insert(u"token"_s, *key.token);
    else if (key.inviteId)
        body.insert(u"invite_id"_s, *key.inviteId);
    QCoro::Task<Result<QJsonObject>> call =
        m_backend.send(signedInCall(u"invite-accept"_s, body), schema::object(), ErrorKind::Sharing);
    const Result<QJsonObject> reply = co_await std::move(call);
    if (!reply.ok())
        co_return AcceptResult{std::nullopt, std::nullopt, sharingErrorCode(reply.error())};
    AcceptResult accepted{optionalId(reply.value(), "project_id"_L1), optionalId(reply.value(), "client_id"_L1), {}};
    // Takes the invite's notification away at once instead of waiting for the reload. The list is
    // read after the wait, so changes made meanwhile are kept. An accept by token alone leaves it
    // to the reload.
    if (key.inviteId) {
        QList<Notification> left = m_data.getState()->notifications;
        left.removeIf([&key](const Notification& n) { return n.payload.inviteId == key.inviteId; });
        m_data.setNotifications(std::move(left));
    }
    // The reload fetches what the accepted invite made visible. Its outcome is ignored: the
    // backend has accepted by then, so a failed reload must not turn the result into an error.
    QCoro::Task<bool> reload = m_data.reload();
    co_await std::move(reload);
    co_return accepted;
}

void SharingService::dismissNotification(const QString& id)
{
    QList<Notification> left = m_data.getState()->notifications;
    // The list is replaced only when something was removed, so an unknown id does not touch the
    // snapshot. The backend is told in either case.
    if (left.removeIf([&id](const Notification& n) { return n.id == id; }) > 0)
        m_data.setNotifications(std::move(left));
    // Its answer changes nothing here: the next reload reads what the backend holds.
    m_data.runOnline(u"notification.read"_s, QJsonObject{{u"id"_s, id}});
}

} // namespace kelu::sync
