/*
 * Turns the notifications of the latest snapshot into display rows and carries out what the user
 * does with them. setSnapshot rebuilds the rows through notificationRow, while rows() translates
 * them on request, so a language change needs no rebuild. accept and open check the row first,
 * then look up the notification behind it in the held snapshot for its ids. Accepting is a
 * coroutine that can outlast this object, so the shared m_alive flag is checked before members are
 * touched again.
 */
#include "features/sharing/NotificationsSection.h"

#include "i18n/TextTables.h"
#include "i18n/Translate.h"

namespace kelu::sharing
{

using namespace Qt::StringLiterals;

namespace
{

// Searches from the front and gives null when there is no id or no match. The result points into
// the given list, so it must not be kept longer than that list.
template <typename Rows> const auto* findRow(const Rows& rows, const std::optional<QString>& id)
{
    using Row = typename Rows::value_type;
    if (!id)
        return static_cast<const Row*>(nullptr);
    for (const Row& row : rows)
        if (row.id == *id)
            return &row;
    return static_cast<const Row*>(nullptr);
}

} // namespace

NotificationRow notificationRow(const sync::Notification& notification, const sync::Snapshot& snapshot)
{
    const sync::NotificationPayload& p = notification.payload;
    const QString by = p.byName.value_or(QString()).trimmed();
    const QString name = p.name.value_or(QString());
    NotificationRow row{notification.id, notification.kind, {}, {}, false, false};
    // A task missing from the snapshot gets the "gone" text and cannot be opened. The name was
    // trimmed above, so a byName of blanks counts as empty and picks the plain text.
    if (notification.kind == u"task_assigned") {
        if (const sync::Task* task = findRow(snapshot.tasks, p.taskId)) {
            row.textKey = by.isEmpty() ? u"notifications.taskAssignedPlain"_s : u"notifications.taskAssigned"_s;
            row.values = {{u"by"_s, by}, {u"title"_s, task->title}};
            row.canOpen = true;
        } else {
            row.textKey = u"notifications.taskGone"_s;
        }
    } else if (notification.kind == u"invite") {
        row.textKey = by.isEmpty() ? u"notifications.invitePlain"_s : u"notifications.invite"_s;
        row.values = {{u"by"_s, by}, {u"name"_s, name}};
        row.canAccept = p.inviteId.has_value();
    } else {
        // Every kind other than the two above ends here. This text has no plain variant, so a dash
        // stands in for a missing name.
        row.textKey = u"notifications.inviteAccepted"_s;
        row.values = {{u"by"_s, by.isEmpty() ? u"—"_s : by}, {u"name"_s, name}};
        row.canOpen = findRow(snapshot.projects, p.projectId) != nullptr;
    }
    return row;
}

NotificationsSection::NotificationsSection(sync::SharingService& sharing, QObject* parent)
    : QObject(parent), m_sharing(sharing)
{
}

NotificationsSection::~NotificationsSection()
{
    *m_alive = false;
}

void NotificationsSection::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

QVariantList NotificationsSection::rows() const
{
    const i18n::TextTables& tables = i18n::TextTables::builtIn();
    QVariantList out;
    for (const NotificationRow& r : m_rows) {
        out.append(QVariantMap{
            {u"id"_s, r.id},
            {u"kind"_s, r.kind},
            {u"text"_s, i18n::translate(tables, m_language, r.textKey, r.values)},
            {u"canAccept"_s, r.canAccept},
            {u"accepting"_s, m_accepting.contains(r.id)},
            {u"canOpen"_s, r.canOpen},
        });
    }
    return out;
}

QString NotificationsSection::messageText() const
{
    return textOf(m_message, m_language);
}

void NotificationsSection::setSnapshot(sync::SnapshotPtr snapshot)
{
    m_snapshot = std::move(snapshot);
    m_rows.clear();
    // Without a Ready snapshot the list stays empty, though the snapshot itself is still kept.
    if (m_snapshot->status == sync::SnapshotStatus::Ready)
        for (const sync::Notification& n : m_snapshot->notifications)
            m_rows.append(notificationRow(n, *m_snapshot));
    emit changed();
}

std::optional<NotificationRow> NotificationsSection::row(const QString& id) const
{
    for (const NotificationRow& r : m_rows)
        if (r.id == id)
            return r;
    return std::nullopt;
}

void NotificationsSection::accept(const QString& id)
{
    const std::optional<NotificationRow> r = row(id);
    // An id already in m_accepting is ignored, so a second click cannot send the same acceptance
    // while the first is running.
    if (!r || !r->canAccept || m_accepting.contains(id) || !m_snapshot)
        return;
    for (const sync::Notification& n : m_snapshot->notifications)
        if (n.id == id && n.payload.inviteId) {
            acceptInvite(id, *n.payload.inviteId);
            return;
        }
}

QCoro::Task<> NotificationsSection::acceptInvite(QString notificationId, QString inviteId)
{
    // This copy keeps the flag readable after the destructor has set it to false; reading m_alive
    // itself after the wait would touch a destroyed object.
    const std::shared_ptr<bool> alive = m_alive;
    m_accepting.insert(notificationId);
    emit changed();
    QCoro::Task<sync::AcceptResult> call = m_sharing.acceptInvite(sync::AcceptKey{std::nullopt, inviteId});
    const sync::AcceptResult result = co_await std::move(call);
    if (!*alive)
        co_return;
    m_accepting.remove(notificationId);
    // setSnapshot may have run during the wait, so the message is built from the snapshot held
    // now.
    m_message = acceptMessage(result, *m_snapshot);
    emit changed();
    if (result.ok() && result.projectId)
        emit openProject(*result.projectId);
}

void NotificationsSection::open(const QString& id)
{
    const std::optional<NotificationRow> r = row(id);
    if (!r || !r->canOpen || !m_snapshot)
        return;
    // The payload is copied before the dismissal, so its ids stay usable even if the snapshot is
    // replaced meanwhile.
    std::optional<sync::NotificationPayload> payload;
    for (const sync::Notification& n : m_snapshot->notifications)
        if (n.id == id)
            payload = n.payload;
    if (!payload)
        return;
    m_sharing.dismissNotification(id);
    if (r->kind == u"task_assigned" && payload->taskId)
        emit openTask(*payload->taskId);
    else if (payload->projectId)
        emit openProject(*payload->projectId);
}

void NotificationsSection::dismiss(const QString& id)
{
    m_sharing.dismissNotification(id);
}

void NotificationsSection::closeMessage()
{
    if (!m_message)
        return;
    m_message.reset();
    emit changed();
}

} // namespace kelu::sharing
