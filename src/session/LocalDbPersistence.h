#pragma once

#include "bridge/LocalDb.h"
#include "sync/LocalPersistence.h"

namespace kelu::session
{

// The sync engine's persistence over the page's local database (the process's encrypted
// file through the bridge, or memory without the shell). Failures come back as their text;
// a failed load is treated by the engine as an empty cache.
class LocalDbPersistence final : public sync::LocalPersistence
{
public:
    // `db` must outlive this object and every write it started.
    explicit LocalDbPersistence(bridge::LocalDb& db) : m_db(db) {}

    QCoro::Task<std::optional<sync::LocalCache>> load() override;
    QCoro::Task<sync::WriteError> saveRows(QString table, QJsonArray rows) override;
    QCoro::Task<sync::WriteError> deleteRows(QString table, QStringList ids) override;
    QCoro::Task<sync::WriteError> saveOutbox(QJsonArray mutations) override;
    QCoro::Task<sync::WriteError> setCursor(std::optional<qint64> cursor) override;
    QCoro::Task<sync::WriteError> reset(std::optional<QString> userId) override;

private:
    bridge::LocalDb& m_db;
};

} // namespace kelu::session
