#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelu::services
{

// What the local database held for the last user: rows per table in stored order, the
// outbox, the pull cursor and the owner.
struct LocalCache {
    QMap<QString, QJsonArray> rows;
    QJsonArray outbox;
    std::optional<qint64> cursor;
    std::optional<QString> userId;
};

// The outcome of one local write: nothing on success, else the error text.
using WriteError = std::optional<QString>;

// Where the sync engine keeps its data across restarts: the process's encrypted local
// database (store::LocalDbService) in the program, memory in tests. Every call completes
// later; the sync session orders its writes itself.
class LocalPersistence
{
public:
    virtual ~LocalPersistence() = default;

    // Nothing when the load failed (treated as an empty cache with no cursor).
    virtual QCoro::Task<std::optional<LocalCache>> load() = 0;
    // Inserts or replaces the rows by id.
    virtual QCoro::Task<WriteError> saveRows(QString table, QJsonArray rows) = 0;
    virtual QCoro::Task<WriteError> deleteRows(QString table, QStringList ids) = 0;
    // The stored outbox becomes exactly this list.
    virtual QCoro::Task<WriteError> saveOutbox(QJsonArray mutations) = 0;
    virtual QCoro::Task<WriteError> setCursor(std::optional<qint64> cursor) = 0;
    // Empties rows, outbox and cursor and records the owner (none after sign-out).
    virtual QCoro::Task<WriteError> reset(std::optional<QString> userId) = 0;
};

} // namespace kelu::services
