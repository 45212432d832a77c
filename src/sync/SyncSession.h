#pragma once

#include "sync/Action.h"
#include "sync/Hlc.h"
#include "sync/Listeners.h"
#include "sync/LocalPersistence.h"
#include "sync/Mutation.h"
#include "sync/RowStore.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::sync
{

// The engine of one signed-in user: row store, clock and outbox. It lives until sign-out
// or a change of user; after `close` it refuses every dispatch and undo, and asynchronous
// steps that find it closed stop.
class SyncSession final : public QObject, public std::enable_shared_from_this<SyncSession>
{
    Q_OBJECT
public:
    struct Options {
        QString userId;
        QString deviceId; // drawn anew for each session
        const Clock* clock = nullptr;
        const ActionCatalogue* catalogue = nullptr;
        IdSource newId;
        std::shared_ptr<LocalPersistence> persistence; // none: nothing is persisted
        std::function<void()> flush; // starts sending the outbox, when there is a network side
    };

    // Throws InvalidDeviceId.
    explicit SyncSession(Options options);
    ~SyncSession() override;

    const QString& userId() const { return m_userId; }
    bool isClosed() const { return m_closed; }
    // Ends the session: forgets the listeners and drops local writes not yet started.
    void close();

    RowStore& store() { return m_store; }
    const RowStore& store() const { return m_store; }
    Hlc& clock() { return m_hlc; }

    // The outbox: mutations applied locally and not yet acknowledged, in dispatch order.
    const QList<Mutation>& pending() const { return m_pending; }
    qsizetype pendingCount() const { return m_pending.size(); }
    // True when an outbox mutation has an operation on this row id.
    bool isPending(QStringView rowId) const;

    // Checks, plans, applies and queues a local action. Throws DispatchError (closed
    // session, unknown or online action, unfit data) and ActionInputError.
    Mutation dispatch(QStringView name, const QJsonObject& payload, Actor actor = Actor::User);
    // Dispatches the inverse of `original` as the user, marked as its undo. Nothing when
    // there is no inverse or it is an online action; throws like dispatch otherwise.
    std::optional<Mutation> undo(const Mutation& original);
    // A mutation of this action in the user's context, neither applied nor queued.
    Mutation build(const ActionDefinition& action, const QJsonObject& payload, Actor actor);

    // Called after every change of the rows or the outbox.
    std::function<void()> subscribe(std::function<void()> listener)
    {
        return m_listeners.add(std::move(listener));
    }

    // Completes when every local write scheduled so far has ended.
    QCoro::Task<> settled();

signals:
    void writesSettled();

private:
    struct WriteStep {
        enum class Kind { SaveOutbox, SaveRows } kind;
        QString table;
        QJsonArray data;
    };

    void enqueue(const Mutation& mutation);
    void scheduleWrites(std::vector<WriteStep> steps);
    QCoro::Task<> drainWrites(std::shared_ptr<SyncSession> self);

    QString m_userId;
    const Clock& m_clock;
    const ActionCatalogue& m_catalogue;
    IdSource m_newId;
    std::shared_ptr<LocalPersistence> m_persistence;
    std::function<void()> m_flush;
    RowStore m_store;
    Hlc m_hlc;
    QList<Mutation> m_pending;
    Listeners<> m_listeners;
    std::deque<WriteStep> m_writes;
    bool m_writing = false;
    bool m_closed = false;
};

} // namespace kelu::sync
