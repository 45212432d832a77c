#include "sync/DataService.h"

#include "sync/Logging.h"
#include "sync/actions/Catalogue.h"

#include <QRandomGenerator>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

DataService::DataService(Options options)
    : m_clock(*options.clock), m_catalogue(options.catalogue ? *options.catalogue : standardCatalogue()),
      m_newId(options.newId ? std::move(options.newId) : makeIdSource(*options.clock)),
      m_newDeviceId(options.newDeviceId ? std::move(options.newDeviceId)
                                        : [] { return randomDeviceId(*QRandomGenerator::system()); }),
      m_persistence(std::move(options.persistence))
{
}

DataService::~DataService()
{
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
    m_undo.push(mutation);
    m_actionListeners.notify(mutation.action, mutation.payload);
    return mutation;
}

std::optional<Mutation> DataService::undo(const Mutation& mutation)
{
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
    QJsonObject settings = snapshot->profile->settings;
    settings.insert(key, value);
    return updateProfile(QJsonObject{{u"settings"_s, settings}});
}

std::shared_ptr<SyncSession> DataService::openSession(const QString& userId)
{
    resetSession();
    m_session = std::make_shared<SyncSession>(
        SyncSession::Options{userId, m_newDeviceId(), &m_clock, &m_catalogue, m_newId, m_persistence, {}});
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
    m_sessionSubscription = nullptr;
    m_builder = SnapshotBuilder();
    m_notifications.clear();
    m_google.reset();
    m_events.clear();
    m_online = true;
    m_undo.clear();
    if (m_snapshot->status != SnapshotStatus::SignedOut)
        replaceSnapshot(signedOutSnapshot());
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
    if (SnapshotPtr snapshot = m_builder.build(m_session->store(), inputs))
        replaceSnapshot(std::move(snapshot));
}

void DataService::replaceSnapshot(SnapshotPtr snapshot)
{
    m_snapshot = std::move(snapshot);
    m_snapshotListeners.notify(m_snapshot);
}

} // namespace kelu::sync
