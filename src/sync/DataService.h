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

// The outcome of an online action.
struct OnlineResult {
    enum class Reason {
        None,     // the backend applied it (or had already)
        Rejected, // the backend refused it; `code` says why
        Offline,  // the backend could not be reached
        Error,    // anything else: no user, no access token, a refusal of the request, bad input
    };
    Reason reason = Reason::Error;
    std::optional<Mutation> mutation; // set on success
    QString code;                     // the backend's code (why it rejected or refused)
    int status = 0;                   // the failed request's status, for Error
    QString message;                  // for programmers

    bool ok() const { return reason == Reason::None; }
};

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
        BackendClient* backend = nullptr;              // none: the outbox is never sent
        AccessTokenSource accessToken = {};            // the auth store's current token
        Scheduler* scheduler = nullptr;                // retry timers; Qt timers when none
        std::function<double()> random = {};           // back-off jitter; system when none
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

    // Sends an action flagged online straight to the backend; nothing changes locally (the
    // effect arrives with the next reload). Never throws. On success the onAction listeners
    // are called.
    QCoro::Task<OnlineResult> runOnline(QString name, QJsonObject payload);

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
    bool isOnline() const { return m_online; }

    // The pull cursor: the highest server sequence seen, or nothing (pull everything).
    std::optional<qint64> cursor() const { return m_cursor; }
    void setCursor(std::optional<qint64> cursor) { m_cursor = cursor; }
    // Called when the data must be reloaded from the backend (after a rejected mutation,
    // with the cursor cleared, so the full pull puts back the backend's rows).
    void setReloadRequested(std::function<void()> reload) { m_reloadRequested = std::move(reload); }
    void setNotifications(QList<Notification> notifications);
    void setGoogle(std::optional<GoogleIntegration> google, QList<CalendarEvent> events);
    // Rebuilds the snapshot from the session's rows; keeps the previous one while the
    // store holds no valid profile of the user.
    void rebuildSnapshot();

private:
    void replaceSnapshot(SnapshotPtr snapshot);
    void handleRejection(SyncSession& session, const Mutation& rejected);

    const Clock& m_clock;
    const ActionCatalogue& m_catalogue;
    IdSource m_newId;
    std::function<QString()> m_newDeviceId;
    std::shared_ptr<LocalPersistence> m_persistence;
    BackendClient* m_backend;
    AccessTokenSource m_accessToken;
    Scheduler* m_scheduler;
    std::function<double()> m_random;
    std::function<void()> m_reloadRequested;

    std::shared_ptr<SyncSession> m_session;
    std::function<void()> m_sessionSubscription;
    SnapshotBuilder m_builder;
    SnapshotPtr m_snapshot = signedOutSnapshot();
    bool m_online = true;
    std::optional<qint64> m_cursor;
    QList<Notification> m_notifications;
    std::optional<GoogleIntegration> m_google;
    QList<CalendarEvent> m_events;
    UndoHistory m_undo;
    Listeners<const SnapshotPtr&> m_snapshotListeners;
    Listeners<const QString&, const QJsonObject&> m_actionListeners;
};

} // namespace kelu::sync
