#pragma once

#include "sync/actions/Action.h"
#include "sync/wire/Backend.h"
#include "sync/domain/Hlc.h"
#include "core/Listeners.h"
#include "services/LocalPersistence.h"
#include "sync/domain/Mutation.h"
#include "sync/wire/ApplyMutations.h"
#include "sync/domain/RowStore.h"
#include "core/Scheduler.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::sync
{

// A mutation sent on the online path and the backend's decision on it.
struct OnlineReply {
    Mutation mutation;
    MutationResult result;
};

// The engine of one signed-in user: row store, clock and outbox, and the flush that sends
// the outbox to the backend. It lives until sign-out or a change of user; after `close` it
// refuses every dispatch and undo, and asynchronous steps that find it closed stop. Made
// with std::make_shared: its writes, flushes and retry timers hold on to it.
class SyncSession final : public QObject, public std::enable_shared_from_this<SyncSession>
{
    Q_OBJECT
public:
    struct Options {
        QString userId;
        QString deviceId; // drawn anew for each session
        const core::Clock* clock = nullptr;
        const ActionCatalogue* catalogue = nullptr;
        IdSource newId;
        std::shared_ptr<services::LocalPersistence> persistence; // none: nothing is persisted
        BackendClient* backend = nullptr;              // none: the outbox is kept but never sent
        // The user's current access token, empty when there is none. The backend client must
        // send the same one (both read the auth store).
        AccessTokenSource accessToken = {};
        core::Scheduler* scheduler = nullptr;      // the retry timer; Qt timers when none
        std::function<double()> random = {}; // uniform in [0, 1) for the back-off jitter; system when none
        std::function<void(bool online)> connectivity = {};
        // A mutation of the outbox that the backend refused, with the backend's code.
        std::function<void(const Mutation& rejected, const QString& code)> rejection = {};
    };

    // Throws InvalidDeviceId.
    explicit SyncSession(Options options);
    ~SyncSession() override;

    const QString& userId() const { return m_userId; }
    bool isClosed() const { return m_closed; }
    // Ends the session: forgets the listeners, cancels the retry and drops local writes not
    // yet started. A batch already on its way still takes its acknowledged mutations out
    // of the outbox; nothing more is sent.
    void close();

    // Fills the store and the outbox from the local database at start, then sends the
    // outbox if anything waits.
    void restore(const services::LocalCache& loaded);

    RowStore& store() { return m_store; }
    const RowStore& store() const { return m_store; }
    Hlc& clock() { return m_hlc; }

    // The outbox: mutations applied locally and not yet acknowledged, in dispatch order.
    const QList<Mutation>& pending() const { return m_pending; }
    qsizetype pendingCount() const { return m_pending.size(); }
    // True when an outbox mutation (other than the one with `exceptClientId`) has an
    // operation on this row id.
    bool isPending(QStringView rowId, QStringView exceptClientId = {}) const;

    // Checks, plans, applies and queues a local action. Throws DispatchError (closed
    // session, unknown or online action, unfit data) and ActionInputError.
    Mutation dispatch(QStringView name, const QJsonObject& payload, Actor actor = Actor::User);
    // Dispatches the inverse of `original` as the user, marked as its undo. Nothing when
    // there is no inverse or it is an online action; throws like dispatch otherwise.
    std::optional<Mutation> undo(const Mutation& original);
    // A mutation of this action in the user's context, neither applied nor queued.
    Mutation build(const ActionDefinition& action, const QJsonObject& payload, Actor actor);

    // Sends the outbox unless a flush runs already; answers a task that completes when the
    // running flush has ended (at once when there is nothing to send or no backend).
    QCoro::Task<> flush();
    // The network is back: the back-off starts over and the outbox goes out at once (after
    // the running flush, if one runs).
    void online();
    bool isFlushing() const { return m_flushing; }
    // Failed sends since the last answer of the backend.
    int attempts() const { return m_attempts; }

    // Sends an action flagged online as a batch of its own, without applying or queueing
    // it. Throws DispatchError (closed session, unknown action, not an online action, unfit
    // data) and ActionInputError; fails with 401 without a token, 0 without an answer and
    // 502 when the reply does not decide this mutation.
    QCoro::Task<Result<OnlineReply>> runOnline(QString name, QJsonObject payload);

    // Rows from the backend: stored whole, saved as received, then the outbox is applied
    // again on top so that unsent local edits stay visible.
    void receive(const QString& table, const QJsonObject& row);
    void receiveMany(const QString& table, const QList<QJsonObject>& rows);
    // Drops the rows outright, here and in the local database.
    void forget(const QString& table, const QStringList& ids);
    // Stores the pull cursor after every write scheduled before it, so a stored cursor
    // never runs ahead of the rows it stands for.
    void saveCursor(std::optional<qint64> cursor);

    // Called after every change of the rows or the outbox.
    std::function<void()> subscribe(std::function<void()> listener)
    {
        return m_listeners.add(std::move(listener));
    }

    // Completes when every local write scheduled so far has ended.
    QCoro::Task<> settled();

signals:
    void writesSettled();
    void flushFinished();

private:
    struct WriteStep {
        enum class Kind { SaveOutbox, SaveRows, DeleteRows, SaveCursor } kind;
        QString table;
        QJsonArray data;
    };

    // What a reply did to the outbox.
    struct Acknowledged {
        bool decided = false;   // mutations left it
        bool restamped = false; // stamps refused as too far ahead were stamped afresh
    };

    void enqueue(const Mutation& mutation);
    void saveOutbox();
    // Schedules the saving of the rows these operations touch, as they are now.
    void saveRowsOf(const QList<Operation>& ops, std::vector<WriteStep>& steps) const;
    void startFlush();
    QCoro::Task<> runFlush(std::shared_ptr<SyncSession> self);
    QCoro::Task<> waitForFlush();
    // Takes the batch's decided mutations out of the outbox. A mutation refused because its
    // stamps lie too far ahead of the backend's clock stays; the clock steps back and the
    // whole outbox is stamped afresh.
    Acknowledged acknowledge(const QList<Mutation>& batch, const QList<MutationResult>& results);
    void restampOutbox(const Mutation& refused);
    void scheduleRetry();
    void reportConnectivity(bool online);
    void scheduleWrites(std::vector<WriteStep> steps);
    QCoro::Task<services::WriteError> startWrite(const WriteStep& step);
    QCoro::Task<> drainWrites(std::shared_ptr<SyncSession> self);

    QString m_userId;
    const core::Clock& m_clock;
    const ActionCatalogue& m_catalogue;
    IdSource m_newId;
    std::shared_ptr<services::LocalPersistence> m_persistence;
    BackendClient* m_backend;
    AccessTokenSource m_accessToken;
    std::unique_ptr<core::QtScheduler> m_ownScheduler;
    core::Scheduler* m_scheduler;
    std::function<double()> m_random;
    std::function<void(bool)> m_connectivity;
    std::function<void(const Mutation&, const QString&)> m_rejection = {};
    RowStore m_store;
    Hlc m_hlc;
    QList<Mutation> m_pending;
    core::Listeners<> m_listeners;
    std::deque<WriteStep> m_writes;
    bool m_writing = false;
    bool m_closed = false;
    bool m_flushing = false;
    bool m_flushAgain = false;
    int m_attempts = 0;
    core::TimerHandle m_retry;
};

} // namespace kelu::sync
