#pragma once

// Members, invitations, share links and notifications: read from the backend whenever a view
// shows them, never kept in the row store. Changes go through the online actions
// (`member.set_role`, `member.remove`, `invite.cancel`, `share.create`, `share.revoke`,
// `notification.read`) and the two functions `project-invite` and `invite-accept`.

#include "sync/domain/Records.h"
#include "sync/wire/Backend.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace kelu::core
{
class Clock;
}

namespace kelu::sync
{

class DataService;

// What is shared: a project or a client.
struct ShareTarget {
    enum class Kind { Project, Client };
    Kind kind = Kind::Project;
    QString id;

    // "project_id" or "client_id": the target's field in requests and payloads.
    QString field() const;
    bool operator==(const ShareTarget&) const = default;
};

// A member as the views show it: the display name from `public_profiles`, empty when none.
struct ShareMember {
    QString userId;
    QString role; // owner | editor | viewer
    QString name;
    bool operator==(const ShareMember&) const = default;
};

// owner, editor, viewer; anything else after them.
int roleRank(const QString& role);
// By role, then by name in the order of `locale`'s language.
void sortMembers(QList<ShareMember>& members, const QString& locale);
// The first active link of a list in the backend's order (newest first): not revoked and not
// expired at `nowMs`.
std::optional<ShareLink> currentShareLink(const QList<ShareLink>& links, qint64 nowMs);

// The outcome of `invite` and `acceptInvite`: a value, or an error code (`offline`, the
// function's own `error` text, else `server_error`).
struct InviteResult {
    std::optional<QString> inviteId;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
struct AcceptResult {
    std::optional<QString> projectId;
    std::optional<QString> clientId;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
// What to accept: the token of an invitation link, or the id of an invitation the user was
// notified of.
struct AcceptKey {
    std::optional<QString> token;
    std::optional<QString> inviteId;
};

// The error code of a failed function call.
QString sharingErrorCode(const BackendError& error);

class SharingService
{
public:
    SharingService(DataService& data, BackendClient& backend, const core::Clock& clock);

    // Each: nothing on any failure, or without an access token.
    // Sorted by role, then name in the profile's language.
    QCoro::Task<std::optional<QList<ShareMember>>> shareMembers(ShareTarget target);
    // Not accepted and not expired, oldest first.
    QCoro::Task<std::optional<QList<ProjectInvite>>> shareInvites(ShareTarget target);
    // Newest first, at most 20.
    QCoro::Task<std::optional<QList<ShareLink>>> shareLinks(QString projectId);
    // A project's members unsorted (assignee choices); empty on any failure.
    QCoro::Task<QList<ShareMember>> members(QString projectId);

    QCoro::Task<InviteResult> invite(ShareTarget target, QString email, QString role, QString locale);
    // On success, a notification of that invitation is dropped, and a full reload is awaited so
    // the project's rows are there when this answers.
    QCoro::Task<AcceptResult> acceptInvite(AcceptKey key);
    // Drops it from the snapshot at once; tells the backend without waiting.
    void dismissNotification(const QString& id);

private:
    QCoro::Task<std::optional<QList<ShareMember>>> readMembers(ShareTarget target);

    DataService& m_data;
    BackendClient& m_backend;
    const core::Clock& m_clock;
};

} // namespace kelu::sync
