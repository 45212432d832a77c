#pragma once

#include "sync/actions/Action.h"
#include "sync/wire/ChangeFeed.h"
#include "core/Listeners.h"
#include "services/LocalPersistence.h"
#include "sync/wire/NetworkNotices.h"
#include "core/Scheduler.h"
#include "sync/engine/Snapshot.h"
#include "sync/engine/SyncSession.h"
#include "sync/engine/UndoHistory.h"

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

// Who is signed in, as the data service follows it: the signed-in user's id (nothing while
// signed out) and a way to hear of every change of the sign-in state.
struct SignInSource {
    std::function<std::optional<QString>()> userId;
    std::function<std::function<void()>(std::function<void()>)> subscribe;
};

// How long loaded data counts as fresh when the panel is shown.
inline constexpr qint64 kStaleAfterMs = 60000;
// A failed reload is tried again after this long.
inline constexpr qint64 kReloadRetryMs = 30000;
// A burst of realtime changes gives one reload, this long after the last of them.
inline constexpr qint64 kRealtimeQuietMs = 300;

// The panel's single owner of the sync session and the snapshot, and the views' entry
// points. It follows the sign-in: a session per signed-in user, restored from the local
// database and kept up to date by reloads (pull, profile, notifications, Google state) that
// realtime changes, the network's return, staleness and failures bring about. Everything
// runs on the GUI thread; every step after a wait checks that its session is still current.
class DataService
{
public:
    using SnapshotListener = std::function<void(const SnapshotPtr&)>;
    using ActionListener = std::function<void(const QString& action, const QJsonObject& payload)>;

    struct Options {
        const core::Clock* clock = nullptr;
        const ActionCatalogue* catalogue = nullptr;    // default: every action of the program
        IdSource newId;                                // default: UUID version 7 from the clock
        std::function<QString()> newDeviceId;          // default: 8 random base-36 digits
        std::shared_ptr<services::LocalPersistence> persistence; // none: nothing is persisted
        BackendClient* backend = nullptr;              // none: the outbox is never sent
        AccessTokenSource accessToken = {};            // the auth store's current token
        core::Scheduler* scheduler = nullptr;                // retry timers; Qt timers when none
        std::function<double()> random = {};           // back-off jitter; system when none
        ChangeFeedFactory changeFeed = {};             // none: no realtime subscription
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

    // Follows the sign-in (at once and on every change) and the network notices. Answers
    // the function that stops following and closes the session (the local database keeps
    // the user's data).
    std::function<void()> start(SignInSource signIn, NetworkNotices network = {});
    // Loads everything once: profile, notifications and Google state side by side, then the
    // pull. Answers whether it succeeded; a failure reports offline and retries in 30 s.
    // Nothing happens (false) without a session, a backend or an access token.
    QCoro::Task<bool> reload();
    // Reloads when ready and the last successful load is at least a minute old.
    void refreshIfStale();
    // The access token while a user is signed in.
    QString token() const;
    // When the last reload succeeded (ms since the epoch).
    std::optional<qint64> loadedAtMs() const { return m_loadedAtMs; }
    // Called when a reload ends for the current session, with whether it succeeded.
    std::function<void()> onReloaded(std::function<void(bool ok)> listener)
    {
        return m_reloadListeners.add(std::move(listener));
    }
    // Called once the session of a newly signed-in user is open (restored from the local
    // database, or started empty), before its first reload.
    std::function<void()> onOpened(std::function<void()> listener)
    {
        return m_openListeners.add(std::move(listener));
    }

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
    // Called instead of a reload when the data must be reloaded from the backend (after a
    // rejected mutation, with the cursor cleared, so the full pull puts back the backend's
    // rows). Unset, the service reloads itself.
    void setReloadRequested(std::function<void()> reload) { m_reloadRequested = std::move(reload); }
    void setNotifications(QList<Notification> notifications);
    void setGoogle(std::optional<GoogleIntegration> google, QList<CalendarEvent> events);
    // Rebuilds the snapshot from the session's rows; keeps the previous one while the
    // store holds no valid profile of the user.
    void rebuildSnapshot();

private:
    void follow();
    QCoro::Task<> open(std::shared_ptr<SyncSession> session);
    QCoro::Task<bool> reloadSession(std::shared_ptr<SyncSession> session);
    void spawnReload();
    void scheduleRetry();
    void changeArrived();
    void networkChanged(bool reachable);
    void replaceSnapshot(SnapshotPtr snapshot);
    void handleRejection(SyncSession& session, const Mutation& rejected);

    const core::Clock& m_clock;
    const ActionCatalogue& m_catalogue;
    IdSource m_newId;
    std::function<QString()> m_newDeviceId;
    std::shared_ptr<services::LocalPersistence> m_persistence;
    BackendClient* m_backend;
    AccessTokenSource m_accessToken;
    std::unique_ptr<core::QtScheduler> m_ownScheduler;
    core::Scheduler* m_scheduler;
    std::function<double()> m_random;
    ChangeFeedFactory m_changeFeedFactory;
    std::function<void()> m_reloadRequested;

    SignInSource m_signIn;
    std::function<void()> m_signInSubscription;
    std::function<void()> m_networkSubscription;
    std::unique_ptr<ChangeFeed> m_feed;
    core::TimerHandle m_retry;
    core::TimerHandle m_quiet;
    std::optional<qint64> m_loadedAtMs;
    core::Listeners<bool> m_reloadListeners;
    core::Listeners<> m_openListeners;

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
    core::Listeners<const SnapshotPtr&> m_snapshotListeners;
    core::Listeners<const QString&, const QJsonObject&> m_actionListeners;
};

} // namespace kelu::sync
