#pragma once

// The members of a project or client as its detail shows them: each member with their role
// (a role choice and a remove button for the owner, who confirms removals inline), the
// pending invitations with a withdraw button, and the invitation form, all for the owner
// only. Loaded when shown and after each change made here; while offline every control that
// would change something is disabled and the lists stay as they were.

#include "features/sharing/Invitations.h"
#include "i18n/Language.h"

#include <QObject>
#include <QVariantList>

namespace kelu::sync
{
class DataService;
}

namespace kelu::sharing
{

class MembersSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    // Each: userId, name (the shown name), initial, role, roleText, editable.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    // Each: id, email, text (role and date).
    Q_PROPERTY(QVariantList invites READ invites NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(QString ownRole READ ownRole NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    // The member whose removal waits for confirmation, empty when none.
    Q_PROPERTY(QString confirmingRemoval READ confirmingRemoval NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(bool messageAlert READ messageAlert NOTIFY changed)
    Q_PROPERTY(int emailMaxLength READ emailMaxLength CONSTANT)

public:
    MembersSection(sync::SharingService& sharing, sync::DataService& data, QObject* parent = nullptr);
    ~MembersSection() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QVariantList members() const;
    QVariantList invites() const;
    bool loaded() const { return m_loaded; }
    bool loadFailed() const { return m_loadFailed; }
    QString ownRole() const { return m_ownRole; }
    bool isOwner() const { return m_ownRole == u"owner"; }
    bool offline() const { return m_offline; }
    bool sending() const { return m_sending; }
    QString confirmingRemoval() const { return m_confirmingRemoval; }
    QString messageText() const;
    bool messageAlert() const { return m_message && m_message->alert; }
    int emailMaxLength() const;

    // Shows the section for a project ("project") or a client ("client") and loads it.
    Q_INVOKABLE void show(const QString& kind, const QString& id);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setRole(const QString& userId, const QString& role);
    Q_INVOKABLE void askRemoval(const QString& userId);
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelInvite(const QString& inviteId);
    // Answers false (and shows why) when the address is refused before anything is sent.
    Q_INVOKABLE bool submitInvite(const QString& email, const QString& role);
    Q_INVOKABLE void closeMessage();

    // The data's connection state and the user.
    void setSnapshot(const sync::SnapshotPtr& snapshot);

signals:
    void changed();
    // The user's own role in the shown target ("" while unknown).
    void ownRoleChanged(const QString& role);
    // The invitation went out: the form clears its field.
    void inviteSent();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> change(QString action, QJsonObject payload, Message success);
    QCoro::Task<> invite(QString email, QString role);
    std::optional<sync::ShareMember> member(const QString& userId) const;
    // Whether the target's own row names the user as its owner.
    bool ownsLocally(const sync::ShareTarget& target) const;
    QString shownName(const sync::ShareMember& member) const;
    QString roleText(const QString& role) const;
    void showMessage(Message message);
    bool current(quint64 generation) const { return *m_alive && generation == m_generation; }

    sync::SharingService& m_sharing;
    sync::DataService& m_data;
    i18n::Language m_language = i18n::Language::German;
    std::optional<sync::ShareTarget> m_target;
    quint64 m_generation = 0; // a new target or a new load makes older answers stale
    QList<sync::ShareMember> m_members;
    QList<sync::ProjectInvite> m_invites;
    QString m_userId;
    sync::SnapshotPtr m_snapshot;
    QString m_zone;
    QString m_ownRole;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_offline = false;
    bool m_sending = false;
    QString m_confirmingRemoval;
    std::optional<Message> m_message;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::sharing
