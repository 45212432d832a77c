/*
 * Keeps the signed-in user's session and turns its state into snapshots for listeners. Opening a
 * session first clears what the previous one left; after that, changes in the session, the
 * connectivity, the notifications or the calendar data lead to rebuildSnapshot, and
 * replaceSnapshot publishes the result. Local actions go through dispatch, which records them for
 * undo, while online actions are awaited and not recorded. A rejected mutation drops the rows that
 * it alone created and asks for a full pull.
 */
#include "sync/DataService.h"

#include "sync/Logging.h"
#include "sync/actions/Catalogue.h"

#include <QRandomGenerator>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

// The clock is dereferenced unconditionally and must be set. The catalogue and both id sources
// fall back to defaults when left out.
DataService::DataService(Options options)
    : m_clock(*options.clock), m_catalogue(options.catalogue ? *options.catalogue : standardCatalogue()),
      m_newId(options.newId ? std::move(options.newId) : makeIdSource(*options.clock)),
      m_newDeviceId(options.newDeviceId ? std::move(options.newDeviceId)
                                        : [] { return randomDeviceId(*QRandomGenerator::system()); }),
      m_persistence(std::move(options.persistence)), m_backend(options.backend),
      m_accessToken(std::move(options.accessToken)), m_scheduler(options.scheduler),
      m_random(std::move(options.random))
{
}

DataService::~DataService()
{
    // A caller of openSession may still hold the session, whose callbacks capture this service, so
    // it is closed explicitly and not just released.
    if (m_session)
        m_session->close();
}

std::function<void()> DataService::subscribe(SnapshotListener listener)
{
    return m_snapshotListeners.add(std::move(listener));
}

std::function<void()> DataService::onAction(ActionListener listener)
{
    return m_actionListeners.add(std::move(listener));
}

std::optional<Mutation> DataService::dispatch(QStringView name, const QJsonObject& payload, Actor actor)
{
    // Held here so a listener that signs out cannot pull the session from under us.
    const std::shared_ptr<SyncSession> session = m_session;
    if (!session)
        return std::nullopt;
    Mutation mutation = session->dispatch(name, payload, actor);
    // Recorded before the listeners run, so a listener that calls undoLast finds this mutation on
    // top.
    m_undo.push(mutation);
    m_actionListeners.notify(mutation.action, mutation.payload);
    return mutation;
}

std::optional<Mutation> DataService::undo(const Mutation& mutation)
{
    // Removed before the attempt and not put back if it fails, so undoLast will not try the same
    // mutation again. The mutation that results is not recorded either, so there is no redo
    // through this list.
    m_undo.remove(mutation.clientId);
    const std::shared_ptr<SyncSession> session = m_session;
    if (!session)
        return std::nullopt;
    try {
        return session->undo(mutation);
    } catch (const std::exception& e) {
        qCDebug(lcSync) << "undo of" << mutation.action << "failed:" << e.what();
    } catch (...) {
        qCDebug(lcSync) << "undo of" << mutation.action << "failed";
    }
    return std::nullopt;
}

std::optional<UndoResult> DataService::undoLast()
{
    // Entries that cannot be undone are dropped and the next older one is tried. With A, B, C
    // recorded and C failing, B is undone and A stays for the next call.
    while (std::optional<Mutation> original = m_undo.takeLast()) {
        if (std::optional<Mutation> undone = undo(*original))
            return UndoResult{std::move(*original), std::move(*undone)};
    }
    return std::nullopt;
}

std::optional<Mutation> DataService::updateProfile(const QJsonObject& patch)
{
    return dispatch(u"profile.update", QJsonObject{{u"patch"_s, patch}});
}

std::optional<Mutation> DataService::updateSetting(const QString& key, const QJsonValue& value)
{
    const SnapshotPtr snapshot = m_snapshot;
    if (snapshot->status != SnapshotStatus::Ready || !snapshot->profile)
        return std::nullopt;
    // The patch carries the complete settings object with one key changed, which is why a ready
    // snapshot with a profile is required.
    QJsonObject settings = snapshot->profile->settings;
    settings.insert(key, value);
    return updateProfile(QJsonObject{{u"settings"_s, settings}});
}

std::shared_ptr<SyncSession> DataService::openSession(const QString& userId)
{
    resetSession();
    SyncSession::Options options{userId, m_newDeviceId(), &m_clock, &m_catalogue, m_newId, m_persistence};
    options.backend = m_backend;
    options.accessToken = m_accessToken;
    options.scheduler = m_scheduler;
    options.random = m_random;
    // The session reports into this service only while it is the current one.
    options.connectivity = [this](bool online) { setOnline(online); };
    // The session is looked up at call time. Capturing its shared pointer in its own options would
    // make it keep itself alive.
    options.rejection = [this](const Mutation& rejected, const QString&) {
        if (const std::shared_ptr<SyncSession> session = m_session)
            handleRejection(*session, rejected);
    };
    m_session = std::make_shared<SyncSession>(std::move(options));
    m_sessionSubscription = m_session->subscribe([this] { rebuildSnapshot(); });
    replaceSnapshot(loadingSnapshot());
    return m_session;
}

void DataService::resetSession()
{
    if (m_session) {
        m_session->close();
        m_session.reset();
    }
    // From here on m_session is empty, so rebuildSnapshot does nothing while the remaining state
    // is cleared. The signed-out snapshot goes out last, when listeners can no longer meet the
    // previous user's data, and is skipped if it is already the current one.
    m_sessionSubscription = nullptr;
    m_builder = SnapshotBuilder();
    m_notifications.clear();
    m_google.reset();
    m_events.clear();
    m_online = true;
    m_cursor.reset();
    m_undo.clear();
    if (m_snapshot->status != SnapshotStatus::SignedOut)
        replaceSnapshot(signedOutSnapshot());
}

void DataService::handleRejection(SyncSession& session, const Mutation& rejected)
{
    // A row the backend never created disappears at once, unless another unsent mutation
    // still needs it. Everything else the mutation did is undone by the full pull, which
    // puts the backend's version of every row back.
    QMap<QString, QStringList> unborn;
    for (const Operation& op : rejected.ops) {
        // An id inserted twice by the same mutation is listed once, and the ids are grouped so
        // that forget runs once per table.
        if (op.kind == OpKind::Insert && !session.isPending(op.id, rejected.clientId) &&
            !unborn.value(op.table).contains(op.id))
            unborn[op.table].append(op.id);
    }
    for (auto it = unborn.constBegin(); it != unborn.constEnd(); ++it)
        session.forget(it.key(), it.value());
    // Cleared before the reload is requested, so that a pull started by the callback already finds
    // no cursor.
    m_cursor.reset();
    if (m_reloadRequested)
        m_reloadRequested();
}

QCoro::Task<OnlineResult> DataService::runOnline(QString name, QJsonObject payload)
{
    // The local pointer keeps the session alive across the await, even if the user signs out
    // meanwhile.
    const std::shared_ptr<SyncSession> session = m_session;
    if (!session)
        co_return OnlineResult{OnlineResult::Reason::Error, {}, {}, 401, u"Nicht angemeldet"_s};
    Result<OnlineReply> reply;
    try {
        QCoro::Task<Result<OnlineReply>> task = session->runOnline(name, payload);
        reply = co_await std::move(task);
    } catch (const std::exception& e) {
        co_return OnlineResult{OnlineResult::Reason::Error, {}, {}, 0, QString::fromUtf8(e.what())};
    }
    if (!reply.ok()) {
        const BackendError& error = reply.error();
        const auto reason = error.offline() ? OnlineResult::Reason::Offline : OnlineResult::Reason::Error;
        co_return OnlineResult{reason, {}, error.code, error.status, error.message};
    }
    const OnlineReply& answer = reply.value();
    // The backend did answer here, so a refusal carries status 200 and its own reason, unlike a
    // failed request.
    if (answer.result.status == MutationStatus::Rejected)
        co_return OnlineResult{
            OnlineResult::Reason::Rejected, {}, answer.result.code, 200, answer.result.message};
    // After a sign-out or a change of user during the await, the caller still gets the result but
    // the action listeners are not told.
    if (isCurrent(session.get()))
        m_actionListeners.notify(answer.mutation.action, answer.mutation.payload);
    co_return OnlineResult{OnlineResult::Reason::None, answer.mutation, {}, 200, {}};
}

void DataService::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    rebuildSnapshot();
}

void DataService::setNotifications(QList<Notification> notifications)
{
    m_notifications = std::move(notifications);
    rebuildSnapshot();
}

void DataService::setGoogle(std::optional<GoogleIntegration> google, QList<CalendarEvent> events)
{
    // Both values are replaced before the single rebuild, so no snapshot pairs the new integration
    // with the old events.
    m_google = std::move(google);
    m_events = std::move(events);
    rebuildSnapshot();
}

void DataService::rebuildSnapshot()
{
    if (!m_session)
        return;
    SnapshotInputs inputs{m_session->userId(), m_online, m_session->pendingCount(),
                          m_notifications,     m_google, m_events,
                          m_clock.nowMs()};
    // A null result from the builder keeps the current snapshot and notifies nobody.
    if (SnapshotPtr snapshot = m_builder.build(m_session->store(), inputs))
        replaceSnapshot(std::move(snapshot));
}

void DataService::replaceSnapshot(SnapshotPtr snapshot)
{
    // Stored before notifying, so a listener that reads the service's state sees the new snapshot.
    m_snapshot = std::move(snapshot);
    m_snapshotListeners.notify(m_snapshot);
}

} // namespace kelu::sync
