#pragma once

#include "bridge/BridgeResult.h"
#include "bridge/WireRecords.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QStringList>
#include <memory>
#include <optional>

namespace kelu::bridge
{

class Bridge;

// The page's view of the local database: seven operations, each answering the command's
// result or its error text.
class LocalDb
{
public:
    virtual ~LocalDb() = default;

    virtual QCoro::Task<BridgeResult<LoadResult>> load() = 0;
    virtual QCoro::Task<BridgeResult<>> saveRows(QString table, QJsonArray rows) = 0;
    virtual QCoro::Task<BridgeResult<>> deleteRows(QString table, QStringList ids) = 0;
    virtual QCoro::Task<BridgeResult<>> replaceTable(QString table, QJsonArray rows) = 0;
    virtual QCoro::Task<BridgeResult<>> saveOutbox(QJsonArray mutations) = 0;
    virtual QCoro::Task<BridgeResult<>> setCursor(std::optional<qint64> cursor) = 0;
    virtual QCoro::Task<BridgeResult<>> reset(std::optional<QString> userId) = 0;
};

// Forwards each operation to its process command.
class LocalDbAdapter final : public LocalDb
{
public:
    explicit LocalDbAdapter(Bridge& bridge) : m_bridge(bridge) {}

    QCoro::Task<BridgeResult<LoadResult>> load() override;
    QCoro::Task<BridgeResult<>> saveRows(QString table, QJsonArray rows) override;
    QCoro::Task<BridgeResult<>> deleteRows(QString table, QStringList ids) override;
    QCoro::Task<BridgeResult<>> replaceTable(QString table, QJsonArray rows) override;
    QCoro::Task<BridgeResult<>> saveOutbox(QJsonArray mutations) override;
    QCoro::Task<BridgeResult<>> setCursor(std::optional<qint64> cursor) override;
    QCoro::Task<BridgeResult<>> reset(std::optional<QString> userId) override;

private:
    QCoro::Task<BridgeResult<>> run(QString command, QJsonObject args);

    Bridge& m_bridge;
};

// Keeps everything in memory, for pages without the shell: same operations, no
// persistence across restarts, no checks of table names or ids.
class MemoryLocalDb final : public LocalDb
{
public:
    QCoro::Task<BridgeResult<LoadResult>> load() override;
    QCoro::Task<BridgeResult<>> saveRows(QString table, QJsonArray rows) override;
    QCoro::Task<BridgeResult<>> deleteRows(QString table, QStringList ids) override;
    QCoro::Task<BridgeResult<>> replaceTable(QString table, QJsonArray rows) override;
    QCoro::Task<BridgeResult<>> saveOutbox(QJsonArray mutations) override;
    QCoro::Task<BridgeResult<>> setCursor(std::optional<qint64> cursor) override;
    QCoro::Task<BridgeResult<>> reset(std::optional<QString> userId) override;

private:
    struct Table {
        QList<QString> order; // ids in insertion order
        QHash<QString, QJsonValue> rows;
    };
    static QString keyOf(const QJsonValue& row);

    QMap<QString, Table> m_tables;
    QJsonArray m_outbox;
    std::optional<qint64> m_cursor;
    std::optional<QString> m_userId;
};

// The store a page uses: the process's database when the shell is there, memory otherwise.
std::unique_ptr<LocalDb> makeLocalDb(Bridge& bridge);

} // namespace kelu::bridge
