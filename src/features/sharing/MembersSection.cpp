/*
 * Backs the member and invitation lists of one shared project or client: it reads them, shapes
 * them for display and runs the owner's changes. show() picks the target and starts a read; load()
 * fills the lists and works out the user's own role. Changes never edit the lists in place: after
 * a success they call reload(), so the rows shown come from the service. Because the calls are
 * asynchronous, each coroutine tests m_alive before touching members again, and load() also drops
 * answers from an outdated generation.
 */
#include "features/sharing/MembersSection.h"

#include "features/sharing/Logging.h"
#include "features/sharing/SharingRules.h"
#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"
#include "sync/engine/DataService.h"

#include <algorithm>

namespace kelu::sharing
{

using namespace Qt::StringLiterals;

MembersSection::MembersSection(sync::SharingService& sharing, sync::DataService& data, QObject* parent)
    : QObject(parent), m_sharing(sharing), m_data(data)
{
}

MembersSection::~MembersSection()
{
    *m_alive = false;
}

void MembersSection::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    // Texts are translated when they are read, so changed() alone rewords the lists.
    m_language = language;
    emit changed();
}

int MembersSection::emailMaxLength() const
{
    return kInviteAddressMaxLength;
}

// The role is the last part of the text key: "owner" gives "sharing.role.owner".
QString MembersSection::roleText(const QString& role) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"sharing.role."_s + role);
}

// A blank name is replaced first and the "you" text is wrapped around the result, so the user's
// own unnamed row gets both.
QString MembersSection::shownName(const sync::ShareMember& member) const
{
    const i18n::TextTables& tables = i18n::TextTables::builtIn();
    const QString name = member.name.trimmed().isEmpty()
                             ? i18n::translate(tables, m_language, u"sharing.members.unnamed"_s)
                             : member.name.trimmed();
    if (member.userId == m_userId)
        return i18n::translate(tables, m_language, u"sharing.members.you"_s, {{u"name"_s, name}});
    return name;
}

QVariantList MembersSection::members() const
{
    QVariantList out;
    for (const sync::ShareMember& m : m_members) {
        // " anna " gives "A"; a name of nothing but spaces gives "?".
        const QString initial = m.name.trimmed().isEmpty() ? u"?"_s : m.name.trimmed().left(1).toUpper();
        // An owner's row is not editable even for an owner, matching the refusals in setRole() and
        // askRemoval().
        out.append(QVariantMap{{u"userId"_s, m.userId},
                               {u"name"_s, shownName(m)},
                               {u"initial"_s, initial},
                               {u"role"_s, m.role},
                               {u"roleText"_s, roleText(m.role)},
                               {u"editable"_s, isOwner() && m.role != u"owner"}});
    }
    return out;
}

QVariantList MembersSection::invites() const
{
    QVariantList out;
    // Other roles see an empty list even if invitations were read.
    if (!isOwner())
        return out;
    for (const sync::ProjectInvite& invite : m_invites) {
        const QString date = i18n::formatInstantDate(m_language, invite.expiresAt, m_zone);
        out.append(QVariantMap{
            {u"id"_s, invite.id},
            {u"email"_s, invite.email},
            {u"text"_s, i18n::translate(i18n::TextTables::builtIn(), m_language, u"sharing.invites.until"_s,
                                        {{u"role"_s, roleText(invite.role)}, {u"date"_s, date}})}});
    }
    return out;
}

QString MembersSection::messageText() const
{
    return textOf(m_message, m_language);
}

void MembersSection::showMessage(Message message)
{
    m_message = std::move(message);
    emit changed();
}

void MembersSection::closeMessage()
{
    if (!m_message)
        return;
    m_message.reset();
    emit changed();
}

// Needs a non-null snapshot. It is stored on each call because ownsLocally() reads its rows, but
// changed() is sent only when the online state, user or time zone differs. Without a profile both
// strings are empty.
void MembersSection::setSnapshot(const sync::SnapshotPtr& snapshot)
{
    m_snapshot = snapshot;
    const bool offline = !snapshot->online;
    const QString userId = snapshot->profile ? snapshot->profile->id : QString();
    const QString zone = snapshot->profile ? snapshot->profile->timezone : QString();
    if (offline == m_offline && userId == m_userId && zone == m_zone)
        return;
    m_offline = offline;
    m_userId = userId;
    m_zone = zone;
    emit changed();
}

// Everything belonging to the previous target is cleared before changed() goes out, so its rows,
// message and pending removal never appear under the new one while the read runs. Any kind other
// than "client" counts as a project.
void MembersSection::show(const QString& kind, const QString& id)
{
    m_target = sync::ShareTarget{kind == u"client" ? sync::ShareTarget::Kind::Client : sync::ShareTarget::Kind::Project,
                                 id};
    m_members.clear();
    m_invites.clear();
    m_loaded = false;
    m_loadFailed = false;
    m_confirmingRemoval.clear();
    m_message.reset();
    if (!m_ownRole.isEmpty()) {
        m_ownRole.clear();
        emit ownRoleChanged(m_ownRole);
    }
    emit changed();
    reload();
}

void MembersSection::reload()
{
    if (!m_target)
        return;
    // Raising the number outdates reads still under way: once 4 has started, an answer for 3 is
    // dropped.
    load(++m_generation);
}

QCoro::Task<> MembersSection::load(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Copied because show() may replace m_target while the reads are awaited.
    const sync::ShareTarget target = *m_target;
    // Both reads go out together.
    QCoro::Task<std::optional<QList<sync::ShareMember>>> membersRead = m_sharing.shareMembers(target);
    QCoro::Task<std::optional<QList<sync::ProjectInvite>>> invitesRead = m_sharing.shareInvites(target);
    const std::optional<QList<sync::ShareMember>> members = co_await std::move(membersRead);
    const std::optional<QList<sync::ProjectInvite>> invites = co_await std::move(invitesRead);
    // The flag comes first: current() may only be called while the object exists.
    if (!*alive || !current(generation))
        co_return;
    qCInfo(lcSharing, "Mitglieder gelesen: %lld%s, Einladungen: %lld%s", members ? qlonglong(members->size()) : 0LL,
           members ? "" : " (fehlgeschlagen)", invites ? qlonglong(invites->size()) : 0LL, invites ? "" : " (fehlgeschlagen)");
    m_loaded = true;
    // A failed member read still counts as loaded. The earlier rows stay: none after show(), the
    // previous ones after a reload.
    m_loadFailed = !members;
    if (members)
        m_members = *members;
    // A failed invitation read shows nothing: the list stays as it was.
    if (invites)
        m_invites = *invites;
    QString own;
    for (const sync::ShareMember& m : m_members)
        if (m.userId == m_userId)
            own = m.role;
    // A project or client made a moment ago is not on the backend yet: its row says who owns it.
    if (own.isEmpty() && ownsLocally(target))
        own = u"owner"_s;
    // The new role is stored before either signal, so listeners already read the new value, and
    // ownRoleChanged is sent only for a real change.
    const bool roleChanged = own != m_ownRole;
    m_ownRole = own;
    emit changed();
    if (roleChanged)
        emit ownRoleChanged(m_ownRole);
}

bool MembersSection::ownsLocally(const sync::ShareTarget& target) const
{
    // Without a user id nobody is the owner; otherwise an empty id could match a row whose ownerId
    // is empty.
    if (!m_snapshot || m_userId.isEmpty())
        return false;
    const auto owned = [&](const auto& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row.id == target.id && row.ownerId == m_userId; });
    };
    return target.kind == sync::ShareTarget::Kind::Project ? owned(m_snapshot->projects) : owned(m_snapshot->clients);
}

// Returns a copy, which stays valid when a reload replaces m_members.
std::optional<sync::ShareMember> MembersSection::member(const QString& userId) const
{
    for (const sync::ShareMember& m : m_members)
        if (m.userId == userId)
            return m;
    return std::nullopt;
}

// Parameters are taken by value so that they live in the coroutine across the await. Callers word
// the success message beforehand, while the member or invitation is still listed. A failure shows
// an alert and skips the reload.
QCoro::Task<> MembersSection::change(QString action, QJsonObject payload, Message success)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<sync::OnlineResult> run = m_data.runOnline(action, payload);
    const sync::OnlineResult result = co_await std::move(run);
    if (!*alive)
        co_return;
    if (!result.ok()) {
        showMessage({memberChangeErrorKey(result), {}, true});
        co_return;
    }
    showMessage(std::move(success));
    reload();
}

void MembersSection::setRole(const QString& userId, const QString& role)
{
    const std::optional<sync::ShareMember> m = member(userId);
    // Refused without a message, also when the member already has the role or is an owner.
    if (!m_target || m_offline || !isOwner() || !m || m->role == role || m->role == u"owner")
        return;
    // m_target->field() supplies the key for the target's id; previous_role is the role this list
    // last read.
    const QJsonObject payload{{m_target->field(), m_target->id},
                              {u"user_id"_s, userId},
                              {u"role"_s, role},
                              {u"previous_role"_s, m->role}};
    change(u"member.set_role"_s, payload,
           {u"sharing.toast.roleChanged"_s, {{u"name"_s, shownName(*m)}, {u"role"_s, roleText(role)}}, false});
}

// Only notes whose removal is in question; confirmRemoval() sends it. Asking about another member
// replaces the first.
void MembersSection::askRemoval(const QString& userId)
{
    const std::optional<sync::ShareMember> m = member(userId);
    if (m_offline || !isOwner() || !m || m->role == u"owner")
        return;
    m_confirmingRemoval = userId;
    emit changed();
}

void MembersSection::cancelRemoval()
{
    if (m_confirmingRemoval.isEmpty())
        return;
    m_confirmingRemoval.clear();
    emit changed();
}

void MembersSection::confirmRemoval()
{
    // The member is looked up before the id is cleared, since the lookup needs it. The question
    // closes even when nothing can be sent, for example offline or when a reload has dropped the
    // member.
    const std::optional<sync::ShareMember> m = member(m_confirmingRemoval);
    m_confirmingRemoval.clear();
    emit changed();
    if (!m_target || m_offline || !m)
        return;
    change(u"member.remove"_s, {{m_target->field(), m_target->id}, {u"user_id"_s, m->userId}},
           {u"sharing.toast.removed"_s, {{u"name"_s, shownName(*m)}}, false});
}

void MembersSection::cancelInvite(const QString& inviteId)
{
    if (m_offline || !isOwner())
        return;
    // The search supplies the address for the success text; an unknown id sends nothing. Returning
    // right after change() matters because its reload can replace the list being walked.
    for (const sync::ProjectInvite& invite : std::as_const(m_invites))
        if (invite.id == inviteId) {
            change(u"invite.cancel"_s, {{u"id"_s, inviteId}},
                   {u"sharing.toast.cancelled"_s, {{u"email"_s, invite.email}}, false});
            return;
        }
}

// True means the request was started, not that it succeeded: the outcome follows as a message,
// with inviteSent on success. While one invitation is being sent, another is refused.
bool MembersSection::submitInvite(const QString& email, const QString& role)
{
    if (!m_target || m_offline || !isOwner() || m_sending)
        return false;
    const std::optional<QString> address = inviteAddress(email);
    if (!address) {
        showMessage({u"sharing.invite.invalidEmail"_s, {}, true});
        return false;
    }
    invite(*address, role);
    return true;
}

QCoro::Task<> MembersSection::invite(QString email, QString role)
{
    const std::shared_ptr<bool> alive = m_alive;
    // QCoro tasks start running at once, so the flag is already set when submitInvite() returns.
    m_sending = true;
    emit changed();
    QCoro::Task<sync::InviteResult> call = m_sharing.invite(*m_target, email, role, language());
    const sync::InviteResult result = co_await std::move(call);
    if (!*alive)
        co_return;
    // Cleared before the result is examined, so a failed invitation can be tried again.
    m_sending = false;
    if (!result.ok()) {
        showMessage({inviteErrorKey(result.error), {}, true});
        co_return;
    }
    showMessage({u"sharing.invite.sent"_s, {{u"email"_s, email}}, false});
    emit inviteSent();
    reload();
}

} // namespace kelu::sharing
