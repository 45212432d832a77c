/*
 * Passes the sync engine's loads and writes on to the local database and translates its results. A
 * write's outcome becomes an optional error, empty on success, and a load is copied field by field
 * into the engine's cache type. No state is kept besides the database reference.
 */
#include "session/LocalDbPersistence.h"

#include "sync/Logging.h"

namespace kelu::session
{

namespace
{

// Takes the task by value so that the coroutine's frame owns it while the database call is still
// running.
QCoro::Task<sync::WriteError> written(QCoro::Task<bridge::BridgeResult<>> task)
{
    const bridge::BridgeResult<> result = co_await std::move(task);
    if (result.ok())
        co_return std::nullopt;
    co_return result.error();
}

} // namespace

QCoro::Task<std::optional<sync::LocalCache>> LocalDbPersistence::load()
{
    QCoro::Task<bridge::BridgeResult<bridge::LoadResult>> task = m_db.load();
    // After this await only locals are used, no member of the object.
    const bridge::BridgeResult<bridge::LoadResult> loaded = co_await std::move(task);
    if (!loaded.ok()) {
        qCWarning(sync::lcSync).noquote() << "Lokale DB: Laden fehlgeschlagen" << loaded.error();
        co_return std::nullopt;
    }
    sync::LocalCache cache;
    const bridge::LoadResult& stored = loaded.value();
    // A table whose stored value is not an array comes out as an empty array.
    for (auto it = stored.rows.begin(); it != stored.rows.end(); ++it)
        cache.rows.insert(it.key(), it.value().toArray());
    cache.outbox = stored.outbox;
    cache.cursor = stored.cursor;
    cache.userId = stored.userId;
    co_return cache;
}

QCoro::Task<sync::WriteError> LocalDbPersistence::saveRows(QString table, QJsonArray rows)
{
    // The database call is made before this method returns; only its result is awaited in
    // written().
    return written(m_db.saveRows(std::move(table), std::move(rows)));
}

QCoro::Task<sync::WriteError> LocalDbPersistence::deleteRows(QString table, QStringList ids)
{
    return written(m_db.deleteRows(std::move(table), std::move(ids)));
}

QCoro::Task<sync::WriteError> LocalDbPersistence::saveOutbox(QJsonArray mutations)
{
    return written(m_db.saveOutbox(std::move(mutations)));
}

QCoro::Task<sync::WriteError> LocalDbPersistence::setCursor(std::optional<qint64> cursor)
{
    return written(m_db.setCursor(cursor));
}

QCoro::Task<sync::WriteError> LocalDbPersistence::reset(std::optional<QString> userId)
{
    return written(m_db.reset(std::move(userId)));
}

} // namespace kelu::session
