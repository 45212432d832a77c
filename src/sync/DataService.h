#pragma once

#include "sync/Action.h"
#include "sync/Listeners.h"
#include "sync/LocalPersistence.h"
#include "sync/Snapshot.h"
#include "sync/SyncSession.h"
#include "sync/UndoHistory.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::sync
{

// An undone mutation and the mutation that undid it.
struct UndoResult {
    Mutation original;
    Mutation undo;
};

// The panel's single owner of the sync session and the snapshot, and the views' entry
// points. Everything runs on the GUI thread.
class DataService
{
public:
    using SnapshotListener = std::function<void(const SnapshotPtr&)>;
    using ActionListener = std::function<void(const QString& action, const QJsonObject& payload)>;

    struct Options {
        const Clock* clock = nullptr;
        const ActionCatalogue* catalogue = nullptr;    // default: every action of the program
        IdSource newId;                                // default: UUID version 7 from the clock
        std::function<QString()> newDeviceId;          // default: 8 random base-36 digits
        std::shared_ptr<LocalPersistence> persistence; // none: nothing is persisted
    };

    explicit DataService(Options options);
    ~DataService();
    DataService(const DataService&) = delete;
    DataService& operator=(const DataService&) = delete;

    // The current snapshot.
    SnapshotPtr getState() const { return m_snapshot; }
    // The listener is called after every snapshot change; answers the function that
    // unsubscribes.
    std::function<void()> subscribe(SnapshotListener listener);

    // The mutation, or nothing when no user is signed in. Throws DispatchError and
    // ActionInputError; nothing is applied then.
    std::optional<Mutation> dispatch(QStringView name, const QJsonObject& payload, Actor actor = Actor::User);
    // Called with the action name and the checked payload after each successful dispatch.
    std::function<void()> onAction(ActionListener listener);

    // Never throws: the undo mutation, or nothing when the mutation cannot be undone or
    // anything fails.
    std::optional<Mutation> undo(const Mutation& mutation);
    // Undoes the newest entry of the history that can be undone, dropping those that
    // cannot; nothing when the history runs empty. Never throws.
    std::optional<UndoResult> undoLast();
    const UndoHistory& undoHistory() const { return m_undo; }

    // Dispatches `profile.update` with this patch.
    std::optional<Mutation> updateProfile(const QJsonObject& patch);
    // Only when ready: dispatches `profile.update` replacing the whole settings map by the
    // current one with this key set (the map merges as one field).
    std::optional<Mutation> updateSetting(const QString& key, const QJsonValue& value);

    // -- Session lifecycle. Sign-in, restore, pull and flush build on these.

    // Resets, then opens a session for this user; the snapshot becomes loading.
    std::shared_ptr<SyncSession> openSession(const QString& userId);
    // Closes the session and forgets everything of its user; the snapshot becomes
    // signed out.
    void resetSession();
    std::shared_ptr<SyncSession> session() const { return m_session; }
    // Whether an asynchronous step begun for `session` may still touch the state.
    bool isCurrent(const SyncSession* session) const { return session && session == m_session.get(); }

    void setOnline(bool online);
    void setNotifications(QList<Notification> notifications);
    void setGoogle(std::optional<GoogleIntegration> google, QList<CalendarEvent> events);
    // Rebuilds the snapshot from the session's rows; keeps the previous one while the
    // store holds no valid profile of the user.
    void rebuildSnapshot();

private:
    void replaceSnapshot(SnapshotPtr snapshot);

    const Clock& m_clock;
    const ActionCatalogue& m_catalogue;
    IdSource m_newId;
    std::function<QString()> m_newDeviceId;
    std::shared_ptr<LocalPersistence> m_persistence;

    std::shared_ptr<SyncSession> m_session;
    std::function<void()> m_sessionSubscription;
    SnapshotBuilder m_builder;
    SnapshotPtr m_snapshot = signedOutSnapshot();
    bool m_online = true;
    QList<Notification> m_notifications;
    std::optional<GoogleIntegration> m_google;
    QList<CalendarEvent> m_events;
    UndoHistory m_undo;
    Listeners<const SnapshotPtr&> m_snapshotListeners;
    Listeners<const QString&, const QJsonObject&> m_actionListeners;
};

} // namespace kelu::sync
