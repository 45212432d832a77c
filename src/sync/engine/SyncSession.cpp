#include "sync/engine/SyncSession.h"

#include "sync/engine/NextSignal.h"

#include "sync/engine/FlushBackoff.h"
#include "sync/domain/Logging.h"
#include "sync/domain/Records.h"

#include <QRandomGenerator>
#include <QSet>

namespace kelu::sync
{

namespace
{

const core::Clock& requireClock(const core::Clock* clock)
{
    Q_ASSERT(clock);
    return *clock;
}

} // namespace

SyncSession::SyncSession(Options options)
    : m_userId(std::move(options.userId)), m_clock(requireClock(options.clock)),
      m_catalogue(*options.catalogue), m_newId(std::move(options.newId)),
      m_persistence(std::move(options.persistence)), m_backend(options.backend),
      m_accessToken(std::move(options.accessToken)),
      m_ownScheduler(options.scheduler ? nullptr : std::make_unique<core::QtScheduler>()),
      m_scheduler(options.scheduler ? options.scheduler : m_ownScheduler.get()),
      m_random(options.random ? std::move(options.random)
                              : [] { return QRandomGenerator::global()->generateDouble(); }),
      m_connectivity(std::move(options.connectivity)), m_rejection(std::move(options.rejection)),
      m_store(m_clock), m_hlc(m_clock, std::move(options.deviceId))
{
}

SyncSession::~SyncSession() = default;

void SyncSession::close()
{
    m_closed = true;
    m_retry.reset();
    m_listeners.clear();
    m_writes.clear();
}

void SyncSession::restore(const services::LocalCache& loaded)
{
    QList<Mutation> outbox;
    QSet<QString> unsent; // stamps of the outbox, which the stored rows carry as well
    for (const QJsonValue& stored : loaded.outbox) {
        std::optional<Mutation> mutation = Mutation::fromJson(stored);
        if (!mutation) {
            qCWarning(lcSync) << "unreadable outbox entry dropped";
            continue;
        }
        for (const Operation& op : mutation->ops)
            unsent.insert(op.hlc);
        outbox.append(std::move(*mutation));
    }

    // The clock learns every stamp before anything ticks, so local writes made from now on
    // win over everything this device has seen. The backend holds those of the stored rows
    // that are not the outbox's own.
    for (auto table = loaded.rows.constBegin(); table != loaded.rows.constEnd(); ++table) {
        for (const QJsonValue& row : *table) {
            const QJsonObject clock = row.toObject().value(QLatin1String(field::kFieldClock)).toObject();
            for (const QJsonValue& value : clock) {
                const QString stamp = value.toString();
                m_hlc.receive(stamp);
                if (!unsent.contains(stamp))
                    m_hlc.hold(stamp);
            }
        }
        m_store.replace(table.key(), *table);
    }
    m_pending.clear();
    for (Mutation& mutation : outbox) {
        for (const Operation& op : mutation.ops)
            m_hlc.receive(op.hlc);
        m_store.apply(mutation);
        m_pending.append(std::move(mutation));
    }
    m_listeners.notify();
    if (!m_pending.isEmpty())
        startFlush();
}

void SyncSession::receive(const QString& table, const QJsonObject& row)
{
    receiveMany(table, {row});
}

void SyncSession::receiveMany(const QString& table, const QList<QJsonObject>& rows)
{
    QJsonArray received;
    for (const QJsonObject& row : rows) {
        const QJsonObject clock = row.value(QLatin1String(field::kFieldClock)).toObject();
        for (const QJsonValue& stamp : clock) {
            m_hlc.receive(stamp.toString());
            m_hlc.hold(stamp.toString());
        }
        m_store.put(table, row);
        received.append(row);
    }
    // Saved as the backend sent them: the outbox is applied again at every start anyway.
    scheduleWrites({{WriteStep::Kind::SaveRows, table, received}});
    for (const Mutation& m : std::as_const(m_pending))
        m_store.apply(m);
    m_listeners.notify();
}

void SyncSession::saveCursor(std::optional<qint64> cursor)
{
    QJsonArray data;
    if (cursor)
        data.append(*cursor);
    scheduleWrites({{WriteStep::Kind::SaveCursor, {}, data}});
}

void SyncSession::forget(const QString& table, const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    m_store.remove(table, ids);
    scheduleWrites({{WriteStep::Kind::DeleteRows, table, QJsonArray::fromStringList(ids)}});
    m_listeners.notify();
}

bool SyncSession::isPending(QStringView rowId, QStringView exceptClientId) const
{
    for (const Mutation& m : m_pending) {
        if (!exceptClientId.isEmpty() && m.clientId == exceptClientId)
            continue;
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
        saveRowsOf(mutation.ops, steps);
        scheduleWrites(std::move(steps));
    }

    m_listeners.notify();
    startFlush();
}

void SyncSession::saveRowsOf(const QList<Operation>& ops, std::vector<WriteStep>& steps) const
{
    QSet<QString> seen;
    for (const Operation& op : ops) {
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
}

void SyncSession::saveOutbox()
{
    if (m_persistence)
        scheduleWrites({{WriteStep::Kind::SaveOutbox, {}, mutationsToJsonArray(m_pending)}});
}

// ---------------------------------------------------------------------------------------
// Flush

QCoro::Task<> SyncSession::flush()
{
    startFlush();
    return waitForFlush();
}

QCoro::Task<> SyncSession::waitForFlush()
{
    if (!m_flushing)
        co_return;
    const std::shared_ptr<SyncSession> self = shared_from_this();
    QCoro::Task<> finished = nextSignal(self.get(), &SyncSession::flushFinished);
    co_await std::move(finished);
}

void SyncSession::online()
{
    m_attempts = 0;
    if (m_flushing)
        m_flushAgain = true;
    else
        startFlush();
}

void SyncSession::startFlush()
{
    if (!m_backend || m_closed || m_flushing)
        return;
    runFlush(shared_from_this());
}

QCoro::Task<> SyncSession::runFlush(std::shared_ptr<SyncSession> self)
{
    m_flushing = true;
    // Replies in a row that only refused stamps as too far ahead. The outbox goes out again
    // at once with fresh stamps: the first may still come from a wall clock that runs ahead
    // itself, the next count on from the stamps the backend holds. Refused beyond that, the
    // back-off takes over.
    constexpr int kRestampRounds = 2;
    int restampRounds = 0;
    do {
        m_flushAgain = false;
        m_retry.reset();
        // Mutations dispatched while a batch is on its way join the outbox behind it and
        // go out in a later pass of this loop.
        while (!m_closed && !m_pending.isEmpty()) {
            if (!m_accessToken || m_accessToken().isEmpty()) {
                scheduleRetry();
                break;
            }
            const QList<Mutation> batch =
                m_pending.first(std::min<qsizetype>(kFlushBatchSize, m_pending.size()));
            QCoro::Task<Result<QList<MutationResult>>> send = sendBatch(*m_backend, batch);
            const Result<QList<MutationResult>> reply = co_await std::move(send);
            if (!reply.ok()) {
                // No answer means the network is gone; a refusal (expired token, server
                // error) says nothing about the network.
                if (reply.error().offline())
                    reportConnectivity(false);
                scheduleRetry();
                break;
            }
            const Acknowledged acknowledged = acknowledge(batch, reply.value());
            if (acknowledged.decided) {
                restampRounds = 0;
            } else if (!acknowledged.restamped || ++restampRounds > kRestampRounds) {
                scheduleRetry();
                break;
            }
        }
    } while (m_flushAgain && !m_closed);
    m_flushing = false;
    Q_EMIT self->flushFinished();
}

SyncSession::Acknowledged SyncSession::acknowledge(const QList<Mutation>& batch,
                                                   const QList<MutationResult>& results)
{
    m_attempts = 0;
    reportConnectivity(true);

    QSet<QString> batchIds;
    for (const Mutation& m : batch)
        batchIds.insert(m.clientId);
    QSet<QString> decided;
    const Mutation* stampedAhead = nullptr; // the first mutation refused for its stamps
    for (const MutationResult& result : results) {
        if (!batchIds.contains(result.clientId))
            continue;
        const auto mutation = std::find_if(batch.begin(), batch.end(), [&result](const Mutation& m) {
            return m.clientId == result.clientId;
        });
        if (result.status == MutationStatus::Rejected && result.code == kStampAheadCode) {
            if (!stampedAhead || &*mutation < stampedAhead)
                stampedAhead = &*mutation;
            continue;
        }
        decided.insert(result.clientId);
        if (result.status != MutationStatus::Rejected) {
            for (const Operation& op : mutation->ops)
                m_hlc.hold(op.hlc);
            continue;
        }
        if (m_closed || !m_rejection)
            continue;
        qCInfo(lcSync) << "mutation rejected:" << mutation->action << result.code;
        m_rejection(*mutation, result.code);
    }

    m_pending.removeIf([&decided](const Mutation& m) { return decided.contains(m.clientId); });
    const bool restamp = stampedAhead && !m_closed;
    if (restamp)
        restampOutbox(*stampedAhead);
    if (decided.isEmpty() && !restamp)
        return {};
    saveOutbox();
    m_listeners.notify();
    return {!decided.isEmpty(), restamp};
}

void SyncSession::restampOutbox(const Mutation& refused)
{
    // Its latest stamp tells whether the wall clock itself runs ahead.
    QString latest;
    for (const Operation& op : refused.ops)
        latest = std::max(latest, op.hlc);
    qCInfo(lcSync) << "stamps refused as ahead of the backend's clock:" << latest
                   << "- the outbox is stamped afresh";
    m_hlc.rewind(latest);

    // Every waiting mutation, in outbox order, so that the stamps rise along the outbox as
    // they did when the mutations were dispatched: a later change still wins over an earlier
    // one. The rows take the new stamps where they carry the old ones.
    QList<Operation> touched;
    for (Mutation& m : m_pending) {
        for (Operation& op : m.ops) {
            const QString fresh = m_hlc.tick();
            m_store.restamp(op.table, op.id, op.hlc, fresh);
            op.hlc = fresh;
            touched.append(op);
        }
    }
    if (m_persistence) {
        std::vector<WriteStep> steps;
        saveRowsOf(touched, steps);
        scheduleWrites(std::move(steps));
    }
}

void SyncSession::scheduleRetry()
{
    if (m_closed)
        return;
    m_retry.reset();
    const qint64 delay = backoffDelayMs(m_attempts, m_random());
    ++m_attempts;
    qCDebug(lcSync) << "outbox retry in" << delay << "ms";
    m_retry = m_scheduler->after(delay, [weak = weak_from_this()] {
        if (const std::shared_ptr<SyncSession> self = weak.lock())
            self->startFlush();
    });
}

void SyncSession::reportConnectivity(bool online)
{
    // A closed session's owner has moved on; a late answer must not change its state.
    if (!m_closed && m_connectivity)
        m_connectivity(online);
}

// ---------------------------------------------------------------------------------------
// Online path

QCoro::Task<Result<OnlineReply>> SyncSession::runOnline(QString name, QJsonObject payload)
{
    if (m_closed)
        throw DispatchError::sessionClosed();
    const ActionDefinition& action = m_catalogue.require(name);
    if (!action.online)
        throw DispatchError::notOnline(action.name);
    // Neither applied nor queued: the effect comes back with the next reload.
    const Mutation mutation = build(action, payload, Actor::User);
    if (!m_backend)
        co_return BackendError{ErrorKind::Sync, 0, {}, QStringLiteral("Kein Backend")};
    if (!m_accessToken || m_accessToken().isEmpty())
        co_return BackendError{ErrorKind::Sync, 401, {}, QStringLiteral("Nicht angemeldet")};

    const std::shared_ptr<SyncSession> self = shared_from_this();
    QCoro::Task<Result<QList<MutationResult>>> send = sendBatch(*m_backend, {mutation});
    const Result<QList<MutationResult>> reply = co_await std::move(send);
    if (!reply.ok()) {
        if (reply.error().offline())
            reportConnectivity(false);
        co_return reply.error();
    }
    reportConnectivity(true);
    for (const MutationResult& result : reply.value()) {
        if (result.clientId == mutation.clientId)
            co_return OnlineReply{mutation, result};
    }
    co_return BackendClient::schemaError(ErrorKind::Sync);
}

void SyncSession::scheduleWrites(std::vector<WriteStep> steps)
{
    if (m_closed || !m_persistence)
        return;
    for (WriteStep& s : steps)
        m_writes.push_back(std::move(s));
    if (!m_writing)
        drainWrites(shared_from_this());
}

QCoro::Task<services::WriteError> SyncSession::startWrite(const WriteStep& step)
{
    switch (step.kind) {
    case WriteStep::Kind::SaveOutbox:
        return m_persistence->saveOutbox(step.data);
    case WriteStep::Kind::SaveRows:
        return m_persistence->saveRows(step.table, step.data);
    case WriteStep::Kind::SaveCursor:
        return m_persistence->setCursor(
            step.data.isEmpty() ? std::nullopt : std::optional<qint64>(step.data.first().toInteger()));
    case WriteStep::Kind::DeleteRows:
        break;
    }
    QStringList ids;
    for (const QJsonValue& id : step.data)
        ids.append(id.toString());
    return m_persistence->deleteRows(step.table, ids);
}

QCoro::Task<> SyncSession::drainWrites(std::shared_ptr<SyncSession> self)
{
    // One write at a time, in the order scheduled, so a stored outbox is never older than
    // one stored before it. Nothing is retried: the next outbox save writes it whole again.
    m_writing = true;
    while (!m_writes.empty() && !m_closed) {
        WriteStep step = std::move(m_writes.front());
        m_writes.pop_front();
        services::WriteError error;
        try {
            QCoro::Task<services::WriteError> write = startWrite(step);
            error = co_await std::move(write);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (error)
            qCWarning(lcSync).noquote() << "Lokale DB: Schreiben fehlgeschlagen" << *error;
    }
    m_writing = false;
    Q_EMIT self->writesSettled();
}

QCoro::Task<> SyncSession::settled()
{
    if (!m_writing)
        co_return;
    // Keep the session alive while waiting for it.
    const std::shared_ptr<SyncSession> self = shared_from_this();
    QCoro::Task<> settled = nextSignal(self.get(), &SyncSession::writesSettled);
    co_await std::move(settled);
}

} // namespace kelu::sync
