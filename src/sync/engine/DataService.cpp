/*
 * Follows the signed-in user and keeps one sync session for them, publishing its state as
 * snapshots. follow() compares user ids and resets or opens the session; open() restores the local
 * copy, and reloadSession() then reads from the backend and advances the cursor. Local actions run
 * through dispatch() into the session and the undo list. Session changes, connectivity and side
 * data meet in rebuildSnapshot(), which feeds the listeners. A session is closed before it is
 * replaced, and the loading coroutines check for that after a wait before they touch the service
 * again.
 */
#include "sync/engine/DataService.h"

#include "sync/domain/Logging.h"
#include "sync/engine/Pull.h"
#include "sync/wire/ReloadReads.h"
#include "sync/actions/Catalogue.h"

#include <QRandomGenerator>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

// The clock is dereferenced at once and must be given; catalogue, id sources and scheduler have
// defaults. m_scheduler may point into m_ownScheduler, so that member must be declared before it.
// A scheduler passed in is not owned and has to outlive the service.
DataService::DataService(Options options)
    : m_clock(*options.clock), m_catalogue(options.catalogue ? *options.catalogue : standardCatalogue()),
      m_newId(options.newId ? std::move(options.newId) : makeIdSource(*options.clock)),
      m_newDeviceId(options.newDeviceId ? std::move(options.newDeviceId)
                                        : [] { return randomDeviceId(*QRandomGenerator::system()); }),
      m_persistence(std::move(options.persistence)), m_backend(options.backend),
      m_accessToken(std::move(options.accessToken)),
      m_ownScheduler(options.scheduler ? nullptr : std::make_unique<core::QtScheduler>()),
      m_scheduler(options.scheduler ? options.scheduler : m_ownScheduler.get()),
      m_random(std::move(options.random)), m_changeFeedFactory(std::move(options.changeFeed))
{
}

// The subscriptions go first, so that neither source calls into a service being taken down.
// Closing the session makes a suspended open() or reloadSession() return before it uses a member
// again.
DataService::~DataService()
{
    if (m_signInSubscription)
        m_signInSubscription();
    if (m_networkSubscription)
        m_networkSubscription();
    m_feed.reset();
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
    // Recorded before the listeners run, so one that calls undoLast() at once finds this mutation
    // already handed to the list. If the session throws, nothing is recorded and no listener is
    // told.
    m_undo.push(mutation);
    m_actionListeners.notify(mutation.action, mutation.payload);
    return mutation;
}

std::optional<Mutation> DataService::undo(const Mutation& mutation)
{
    // Removed before the attempt, so undoLast() does not offer it again even if the undo fails.
    m_undo.remove(mutation.clientId);
    const std::shared_ptr<SyncSession> session = m_session;
    if (!session)
        return std::nullopt;
    // A failure is logged and answered with nothing instead of passed on; undoLast() relies on
    // that to go on to the next older mutation.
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
    // Each pass takes one mutation off the list, so the loop ends. With A, B, C recorded and C
    // failing, B is undone and C is gone for good.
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
    // Without a loaded profile there are no settings to build on, and sending the one key alone
    // would leave out the others.
    if (snapshot->status != SnapshotStatus::Ready || !snapshot->profile)
        return std::nullopt;
    // The patch carries the whole settings object with one key changed: from {a: 1, b: 2}, setting
    // b to 3 sends {a: 1, b: 3}.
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
    // The local pointer keeps the session alive through the handling, even if a listener reached
    // from there signs out.
    options.rejection = [this](const Mutation& rejected, const QString&) {
        if (const std::shared_ptr<SyncSession> session = m_session)
            handleRejection(*session, rejected);
    };
    m_session = std::make_shared<SyncSession>(std::move(options));
    m_sessionSubscription = m_session->subscribe([this] { rebuildSnapshot(); });
    // Listeners see the loading state until the first rebuild for this session.
    replaceSnapshot(loadingSnapshot());
    return m_session;
}

void DataService::resetSession()
{
    // Timers and feed go before the session, so none of them can start a reload for a user who is
    // leaving.
    m_retry.reset();
    m_quiet.reset();
    m_feed.reset();
    m_loadedAtMs.reset();
    if (m_session) {
        m_session->close();
        m_session.reset();
    }
    m_sessionSubscription = nullptr;
    // A fresh builder, empty side data and an empty undo list keep anything of the previous user
    // out of the next one's snapshots.
    m_builder = SnapshotBuilder();
    m_notifications.clear();
    m_google.reset();
    m_events.clear();
    m_online = true;
    m_cursor.reset();
    m_undo.clear();
    // follow() resets before openSession() resets again; the check spares listeners a second
    // signed-out snapshot.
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
        if (op.kind == OpKind::Insert && !session.isPending(op.id, rejected.clientId) &&
            !unborn.value(op.table).contains(op.id))
            unborn[op.table].append(op.id);
    }
    for (auto it = unborn.constBegin(); it != unborn.constEnd(); ++it)
        session.forget(it.key(), it.value());
    // Without a cursor the next pull is a full one. An incremental pull would pass over rows the
    // backend has not changed, and those are the ones still showing the rejected edit here.
    m_cursor.reset();
    // When this hook is set it replaces the direct reload, so whoever set it has to see that a
    // reload follows.
    if (m_reloadRequested)
        m_reloadRequested();
    else
        spawnReload();
}

// The arguments are taken by value because the coroutine outlives the call. Session exceptions and
// backend errors come back as an OnlineResult: status 401 without a session, 0 for an exception,
// otherwise the backend's own status.
QCoro::Task<OnlineResult> DataService::runOnline(QString name, QJsonObject payload)
{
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
    // The request itself succeeded here, so a refusal carries status 200 and is told apart by its
    // reason.
    if (answer.result.status == MutationStatus::Rejected)
        co_return OnlineResult{
            OnlineResult::Reason::Rejected, {}, answer.result.code, 200, answer.result.message};
    // The user may have changed during the wait. Listeners then hear nothing of the earlier user's
    // action, while the caller still gets the result.
    if (isCurrent(session.get()))
        m_actionListeners.notify(answer.mutation.action, answer.mutation.payload);
    co_return OnlineResult{OnlineResult::Reason::None, answer.mutation, {}, 200, {}};
}

// ---------------------------------------------------------------------------------------
// Following the sign-in

std::function<void()> DataService::start(SignInSource signIn, NetworkNotices network)
{
    m_signIn = std::move(signIn);
    if (m_signIn.subscribe)
        m_signInSubscription = m_signIn.subscribe([this] { follow(); });
    if (network)
        m_networkSubscription = network([this](bool reachable) { networkChanged(reachable); });
    // Someone may be signed in already, in which case no notice would come to open the session.
    follow();
    // The returned function uses the service and must not run after its destruction. Each
    // subscription is emptied before it is called, so neither a second stop nor the destructor
    // ends it twice.
    return [this] {
        if (m_signInSubscription)
            std::exchange(m_signInSubscription, nullptr)();
        if (m_networkSubscription)
            std::exchange(m_networkSubscription, nullptr)();
        m_signIn = {};
        resetSession();
    };
}

void DataService::follow()
{
    // A source without a userId function counts as signed out.
    const std::optional<QString> user = m_signIn.userId ? m_signIn.userId() : std::nullopt;
    const std::optional<QString> previous =
        m_session ? std::optional<QString>(m_session->userId()) : std::nullopt;
    // A refreshed access token reaches the session through the token source.
    if (user == previous)
        return;
    resetSession();
    if (!user) {
        // Signed out: the local copy goes, unsent changes included, so the next person at
        // this computer finds nothing of the last one. (A change straight to another user
        // resets it when that user's session opens.)
        if (previous && m_persistence) {
            const std::shared_ptr<services::LocalPersistence> persistence = m_persistence;
            // The persistence is a parameter, not a capture: the coroutine keeps its parameters,
            // whereas captures would vanish with the temporary lambda at the first wait. This way
            // the reset can finish even after the service is gone.
            [](std::shared_ptr<services::LocalPersistence> persistence) -> QCoro::Task<> {
                QCoro::Task<services::WriteError> reset = persistence->reset(std::nullopt);
                if (const services::WriteError error = co_await std::move(reset))
                    qCWarning(lcSync).noquote() << "Lokale DB: Zurücksetzen fehlgeschlagen" << *error;
            }(persistence);
        }
        return;
    }
    // Not awaited: follow() returns while loading goes on, and open() holds its own pointer to the
    // session.
    open(openSession(*user));
}

QCoro::Task<> DataService::open(std::shared_ptr<SyncSession> session)
{
    std::optional<services::LocalCache> cache;
    if (m_persistence) {
        try {
            QCoro::Task<std::optional<services::LocalCache>> load = m_persistence->load();
            cache = co_await std::move(load);
        } catch (const std::exception& e) {
            qCWarning(lcSync) << "Lokale DB: Laden fehlgeschlagen" << e.what();
        }
    }
    // The user may have signed out or changed during the load; the cursor now belongs to another
    // session and must not be touched.
    if (session->isClosed())
        co_return;
    if (cache && cache->userId == session->userId()) {
        // The stored cursor belongs to the restored rows, so the first pull continues from there.
        m_cursor = cache->cursor;
        session->restore(*cache);
    } else {
        m_cursor.reset();
        // Another user's data (or none): emptied and taken over before anything of it can
        // be shown or sent. A failed load leaves the database alone and starts empty.
        if (cache && m_persistence) {
            QCoro::Task<services::WriteError> reset = m_persistence->reset(session->userId());
            if (const services::WriteError error = co_await std::move(reset))
                qCWarning(lcSync).noquote() << "Lokale DB: Zurücksetzen fehlgeschlagen" << *error;
            if (session->isClosed())
                co_return;
        }
    }
    // Told before the first reload, so listeners can work with the local copy without waiting for
    // the network.
    m_openListeners.notify();
    QCoro::Task<bool> first = reloadSession(session);
    co_await std::move(first);
}

// ---------------------------------------------------------------------------------------
// Reloading

QString DataService::token() const
{
    return (m_session && m_accessToken) ? m_accessToken() : QString();
}

QCoro::Task<bool> DataService::reload()
{
    QCoro::Task<bool> task = reloadSession(m_session);
    co_return co_await std::move(task);
}

void DataService::spawnReload()
{
    // Nobody waits for this task; the outcome reaches others through the snapshot and the reload
    // listeners.
    reloadSession(m_session);
}

void DataService::refreshIfStale()
{
    if (m_snapshot->status != SnapshotStatus::Ready)
        return;
    // No load time means no reload of this session has succeeded yet, so it goes ahead. An age of
    // exactly kStaleAfterMs counts as stale.
    if (m_loadedAtMs && m_clock.nowMs() - *m_loadedAtMs < kStaleAfterMs)
        return;
    spawnReload();
}

QCoro::Task<bool> DataService::reloadSession(std::shared_ptr<SyncSession> session)
{
    // This early return neither schedules a retry nor tells the reload listeners.
    if (!session || !m_backend || token().isEmpty())
        co_return false;
    // A replaced session is always closed (and so is the last one when the service goes),
    // so this check needs nothing of the service itself.
    const auto current = [session] { return !session->isClosed(); };

    // The three reads go out together; each task runs to its first wait when it is made.
    QCoro::Task<Result<std::optional<QJsonObject>>> profileTask = readProfile(*m_backend);
    QCoro::Task<Result<QList<Notification>>> notificationsTask = readNotifications(*m_backend);
    QCoro::Task<Result<GoogleState>> googleTask = readGoogle(*m_backend, m_clock.nowMs());
    // Since all three are already under way, waiting for them in turn takes about as long as the
    // slowest.
    const Result<std::optional<QJsonObject>> profile = co_await std::move(profileTask);
    const Result<QList<Notification>> notifications = co_await std::move(notificationsTask);
    const Result<GoogleState> google = co_await std::move(googleTask);
    if (!current())
        co_return false;

    // Failures of the side reads keep what was loaded before.
    if (notifications.ok())
        m_notifications = notifications.value();
    if (google.ok()) {
        m_google = google.value().integration;
        m_events = google.value().events;
    }
    // The profile read decides whether the pull is tried at all. A successful read that finds no
    // profile still counts as success.
    bool ok = profile.ok();
    if (!ok)
        qCInfo(lcSync).noquote() << "Neu laden: Profil nicht gelesen:" << profile.error().message;
    else if (profile.value())
        session->receive(QStringLiteral("profiles"), *profile.value());

    if (ok) {
        Pull pull(*m_backend, session, current);
        QCoro::Task<Result<Pull::Cursor>> run = pull.run(m_cursor);
        const Result<Pull::Cursor> cursor = co_await std::move(run);
        if (!current())
            co_return false;
        ok = cursor.ok();
        if (!ok) {
            qCInfo(lcSync).noquote() << "Neu laden: Abgleich fehlgeschlagen:" << cursor.error().message;
        } else {
            // The cursor moves only after the whole pull succeeded, so a failed one starts again
            // from the old position.
            m_cursor = cursor.value();
            const QString accessToken = token();
            // The change feed starts with the first successful pull; later reloads just hand it
            // the current token.
            if (m_feed) {
                m_feed->setAccessToken(accessToken);
            } else if (m_changeFeedFactory) {
                m_feed = m_changeFeedFactory();
                m_feed->start(accessToken, [this] { changeArrived(); });
            }
            session->saveCursor(m_cursor);
            m_loadedAtMs = m_clock.nowMs();
            qCInfo(lcSync).noquote() << "Neu geladen:" << session->store().size(u"tasks") << "Tasks";
            // The backend answers again: an outbox waiting out its back-off (up to five
            // minutes after a long outage) goes now rather than when its timer runs out.
            if (session->attempts() > 0 && session->pendingCount() > 0)
                session->online();
        }
    }
    if (ok) {
        m_retry.reset();
        m_online = true;
    } else {
        // A failed profile read or pull marks the service offline and sets the retry; failed side
        // reads do neither.
        m_online = false;
        scheduleRetry();
    }
    // Needed after a failure too, since the online flag or the side data may have changed. It
    // comes before the notice so that reload listeners find the new snapshot.
    rebuildSnapshot();
    m_reloadListeners.notify(ok);
    co_return ok;
}

void DataService::scheduleRetry()
{
    m_retry = m_scheduler->after(kReloadRetryMs, [this] { spawnReload(); });
}

void DataService::changeArrived()
{
    // Only the fact of a change counts; the reload reads what changed.
    m_quiet = m_scheduler->after(kRealtimeQuietMs, [this] { spawnReload(); });
}

void DataService::networkChanged(bool reachable)
{
    if (!reachable) {
        setOnline(false);
        return;
    }
    // A reachable network does not prove that the backend answers, so the online flag is not set
    // here. The session is told to go on sending, and a successful reload sets the flag.
    if (const std::shared_ptr<SyncSession> session = m_session) {
        session->online();
        spawnReload();
    }
}

void DataService::setOnline(bool online)
{
    // Repeated reports of the same state cause no rebuild.
    if (m_online == online)
        return;
    m_online = online;
    rebuildSnapshot();
}

void DataService::setNotifications(QList<Notification> notifications)
{
    // Replaces the whole list, and the next successful read in reloadSession() replaces it in
    // turn.
    m_notifications = std::move(notifications);
    rebuildSnapshot();
}

void DataService::setGoogle(std::optional<GoogleIntegration> google, QList<CalendarEvent> events)
{
    // Both values change before the single rebuild, so no snapshot pairs the new integration with
    // the old events.
    m_google = std::move(google);
    m_events = std::move(events);
    rebuildSnapshot();
}

void DataService::rebuildSnapshot()
{
    // A late report after sign-out ends here and leaves the signed-out snapshot in place.
    if (!m_session)
        return;
    SnapshotInputs inputs{m_session->userId(), m_online, m_session->pendingCount(),
                          m_notifications,     m_google, m_events,
                          m_clock.nowMs()};
    // When the builder returns nothing, the current snapshot stays and no listener is called.
    if (SnapshotPtr snapshot = m_builder.build(m_session->store(), inputs))
        replaceSnapshot(std::move(snapshot));
}

void DataService::replaceSnapshot(SnapshotPtr snapshot)
{
    // Stored before the notice, so a listener that calls back into the service, for example
    // updateSetting(), already works on the new snapshot.
    m_snapshot = std::move(snapshot);
    m_snapshotListeners.notify(m_snapshot);
}

} // namespace kelu::sync
