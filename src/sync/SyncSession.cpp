/*
 * Runs each local edit along one path: dispatch and undo look up the action, build a mutation and
 * pass it to enqueue, which applies it to the rows, appends it to the outbox, schedules the local
 * writes, notifies the listeners and starts the flush. The writes wait in a queue that one
 * coroutine empties step by step. Once the session is closed, dispatch and undo throw and the
 * queue takes no more steps. With persistence, a shared_ptr must own the session, because the
 * writing coroutine holds one.
 */
#include "sync/SyncSession.h"

#include "sync/Logging.h"

#include <QCoroSignal>
#include <QSet>

namespace kelu::sync
{

namespace
{

const Clock& requireClock(const Clock* clock)
{
    Q_ASSERT(clock);
    return *clock;
}

} // namespace

// The clock is initialised before the row store and m_hlc, which are both built from it. Clock and
// catalogue are kept as references, so both must outlive the session.
SyncSession::SyncSession(Options options)
    : m_userId(std::move(options.userId)), m_clock(requireClock(options.clock)),
      m_catalogue(*options.catalogue), m_newId(std::move(options.newId)),
      m_persistence(std::move(options.persistence)), m_flush(std::move(options.flush)), m_store(m_clock),
      m_hlc(m_clock, std::move(options.deviceId))
{
}

SyncSession::~SyncSession() = default;

void SyncSession::close()
{
    // A write already under way is not stopped: drainWrites sees the flag when it resumes and
    // leaves its loop.
    m_closed = true;
    m_listeners.clear();
    m_writes.clear();
}

bool SyncSession::isPending(QStringView rowId) const
{
    for (const Mutation& m : m_pending) {
        for (const Operation& op : m.ops) {
            if (op.id == rowId)
                return true;
        }
    }
    return false;
}

Mutation SyncSession::build(const ActionDefinition& action, const QJsonObject& payload, Actor actor)
{
    return buildMutation(action, payload, BuildContext{m_userId, actor, m_store, m_hlc, m_newId, m_clock});
}

Mutation SyncSession::dispatch(QStringView name, const QJsonObject& payload, Actor actor)
{
    if (m_closed)
        throw DispatchError::sessionClosed();
    const ActionDefinition& action = m_catalogue.require(name);
    if (action.online)
        throw DispatchError::onlineOnly(action.name);
    Mutation mutation = build(action, payload, actor);
    enqueue(mutation);
    return mutation;
}

std::optional<Mutation> SyncSession::undo(const Mutation& original)
{
    if (m_closed)
        throw DispatchError::sessionClosed();
    if (!original.inverse)
        return std::nullopt;
    const ActionDefinition& action = m_catalogue.require(original.inverse->action);
    if (action.online)
        return std::nullopt;
    // Re-planned against the rows as they are now, so the undo carries newer stamps than
    // the edit it reverts and wins over it everywhere.
    Mutation mutation = build(action, original.inverse->payload, Actor::User);
    // Set before enqueue, which copies the mutation into the outbox and into the scheduled write.
    mutation.undoes = original.clientId;
    enqueue(mutation);
    return mutation;
}

void SyncSession::enqueue(const Mutation& mutation)
{
    m_store.apply(mutation);
    m_pending.append(mutation);

    if (m_persistence) {
        // Copies taken now: later changes must not leak into this write.
        std::vector<WriteStep> steps;
        steps.push_back({WriteStep::Kind::SaveOutbox, {}, mutationsToJsonArray(m_pending)});
        QSet<QString> seen;
        for (const Operation& op : mutation.ops) {
            // Several operations on one row save it once, in its final state: operations on rows
            // a, b and a of one table give a single SaveRows step with two rows.
            if (seen.contains(op.table + u'/' + op.id))
                continue;
            seen.insert(op.table + u'/' + op.id);
            const auto row = m_store.get(op.table, op.id);
            if (!row)
                continue;
            auto sameTable = std::find_if(steps.begin(), steps.end(), [&op](const WriteStep& s) {
                return s.kind == WriteStep::Kind::SaveRows && s.table == op.table;
            });
            if (sameTable == steps.end())
                sameTable = steps.insert(steps.end(), {WriteStep::Kind::SaveRows, op.table, {}});
            sameTable->data.append(*row);
        }
        scheduleWrites(std::move(steps));
    }

    m_listeners.notify();
    if (m_flush)
        m_flush();
}

void SyncSession::scheduleWrites(std::vector<WriteStep> steps)
{
    if (m_closed || !m_persistence)
        return;
    for (WriteStep& s : steps)
        m_writes.push_back(std::move(s));
    // A running drain picks up the new steps itself; a second one would write alongside it and
    // break the order.
    if (!m_writing)
        drainWrites(shared_from_this());
}

QCoro::Task<> SyncSession::drainWrites(std::shared_ptr<SyncSession> self)
{
    // One write at a time, in the order scheduled, so a stored outbox is never older than
    // one stored before it. Nothing is retried: the next outbox save writes it whole again.
    m_writing = true;
    while (!m_writes.empty() && !m_closed) {
        // Taken off the queue before the wait, because close may clear the queue in the meantime.
        WriteStep step = std::move(m_writes.front());
        m_writes.pop_front();
        WriteError error;
        try {
            QCoro::Task<WriteError> write = step.kind == WriteStep::Kind::SaveOutbox
                                                ? m_persistence->saveOutbox(step.data)
                                                : m_persistence->saveRows(step.table, step.data);
            error = co_await std::move(write);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (error)
            qCWarning(lcSync).noquote() << "Lokale DB: Schreiben fehlgeschlagen" << *error;
    }
    // Cleared before the signal, so that a step scheduled by a receiver starts a new drain.
    m_writing = false;
    Q_EMIT self->writesSettled();
}

// Waits until the queue has run empty or the session is closed, so writes added meanwhile prolong
// the wait.
QCoro::Task<> SyncSession::settled()
{
    if (!m_writing)
        co_return;
    // Keep the session alive while waiting for it.
    const std::shared_ptr<SyncSession> self = shared_from_this();
    co_await qCoro(self.get(), &SyncSession::writesSettled);
}

} // namespace kelu::sync
