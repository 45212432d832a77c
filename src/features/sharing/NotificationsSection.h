#pragma once

// The section of unread notifications: one row per notification, newest first, each with its
// text by kind, "Accept" on invitations, "Open" where the task or project is there, and a
// dismiss button. Accepting shows its outcome in the section's own message line.

#include "features/sharing/Invitations.h"
#include "i18n/Language.h"

#include <QObject>
#include <QSet>
#include <QVariantList>

namespace kelu::sharing
{

// One row as the rules make it: its text key and values, and what it offers.
struct NotificationRow {
    QString id;
    QString kind;
    QString textKey;
    QVariantMap values;
    bool canAccept = false;
    bool canOpen = false;
    bool operator==(const NotificationRow&) const = default;
};
NotificationRow notificationRow(const sync::Notification& notification, const sync::Snapshot& snapshot);

class NotificationsSection : public QObject
{
    Q_OBJECT
    // "de" or "en"; bound to the page's language.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    // Each: id, kind, text, canAccept, accepting, canOpen.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Hidden without notifications and without a message.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(bool messageAlert READ messageAlert NOTIFY changed)

public:
    explicit NotificationsSection(sync::SharingService& sharing, QObject* parent = nullptr);
    ~NotificationsSection() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QVariantList rows() const;
    int count() const { return int(m_rows.size()); }
    bool shown() const { return !m_rows.isEmpty() || m_message.has_value(); }
    QString messageText() const;
    bool messageAlert() const { return m_message && m_message->alert; }

    void setSnapshot(sync::SnapshotPtr snapshot);

    Q_INVOKABLE void accept(const QString& id);
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void dismiss(const QString& id);
    Q_INVOKABLE void closeMessage();

signals:
    void changed();
    void openTask(const QString& taskId);
    void openProject(const QString& projectId);

private:
    QCoro::Task<> acceptInvite(QString notificationId, QString inviteId);
    std::optional<NotificationRow> row(const QString& id) const;

    sync::SharingService& m_sharing;
    i18n::Language m_language = i18n::Language::German;
    sync::SnapshotPtr m_snapshot;
    QList<NotificationRow> m_rows;
    QSet<QString> m_accepting; // notification ids
    std::optional<Message> m_message;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::sharing
