/*
 * Offers the page's local database in two forms behind one interface. The adapter turns each
 * operation into a named process command with JSON arguments and maps the reply to a result; the
 * memory store keeps tables, outbox, cursor and user id in its own members. A page gets one of the
 * two from makeLocalDb, which decides once from the bridge, and then normally reads the state with
 * load before it saves changes.
 */
#include "bridge/LocalDb.h"

#include "bridge/Bridge.h"

#include <QJsonDocument>

namespace kelu::bridge
{

// Shared path of the operations whose reply carries no data: a success drops the returned JSON, a
// failure passes the error text on unchanged.
QCoro::Task<BridgeResult<>> LocalDbAdapter::run(QString command, QJsonObject args)
{
    auto task = m_bridge.invoke(std::move(command), std::move(args));
    const auto r = co_await task;
    if (!r.ok())
        co_return BridgeResult<>::failure(r.error());
    co_return Done{};
}

QCoro::Task<BridgeResult<LoadResult>> LocalDbAdapter::load()
{
    auto task = m_bridge.invoke(QStringLiteral("local_db_load"));
    const auto r = co_await task;
    if (!r.ok())
        co_return BridgeResult<LoadResult>::failure(r.error());
    // A reply that does not parse becomes a failure like a refused command, so callers have a
    // single error path.
    const auto parsed = LoadResult::fromJson(r.value());
    if (!parsed)
        co_return BridgeResult<LoadResult>::failure(QStringLiteral("unerwartete Antwort auf local_db_load"));
    co_return *parsed;
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::saveRows(QString table, QJsonArray rows)
{
    return run(QStringLiteral("local_db_save_rows"),
               {{QStringLiteral("table"), table}, {QStringLiteral("rows"), rows}});
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::deleteRows(QString table, QStringList ids)
{
    return run(QStringLiteral("local_db_delete_rows"),
               {{QStringLiteral("table"), table}, {QStringLiteral("ids"), QJsonArray::fromStringList(ids)}});
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::replaceTable(QString table, QJsonArray rows)
{
    return run(QStringLiteral("local_db_replace_table"),
               {{QStringLiteral("table"), table}, {QStringLiteral("rows"), rows}});
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::saveOutbox(QJsonArray mutations)
{
    return run(QStringLiteral("local_db_save_outbox"), {{QStringLiteral("mutations"), mutations}});
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::setCursor(std::optional<qint64> cursor)
{
    // The key is sent even without a cursor, as JSON null, which clears it explicitly instead of
    // leaving the argument out.
    return run(QStringLiteral("local_db_set_cursor"),
               {{QStringLiteral("cursor"), cursor ? QJsonValue(*cursor) : QJsonValue()}});
}

QCoro::Task<BridgeResult<>> LocalDbAdapter::reset(std::optional<QString> userId)
{
    return run(QStringLiteral("local_db_reset"),
               {{QStringLiteral("userId"), userId ? QJsonValue(*userId) : QJsonValue()}});
}

// Rows are keyed by their id as JSON text, so that even rows without a text id (which
// this store does not refuse) have a stable key.
QString MemoryLocalDb::keyOf(const QJsonValue& row)
{
    // The id is wrapped in an array because QJsonDocument takes only arrays and objects. The JSON
    // form keeps types apart: the text id "7" gives ["7"], the number 7 gives [7].
    const QJsonValue id = row.toObject().value(QLatin1String("id"));
    return QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
}

QCoro::Task<BridgeResult<LoadResult>> MemoryLocalDb::load()
{
    // Qt's JSON values are copied on write, so handing them out is a deep copy in effect.
    LoadResult result;
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        // Saving no rows or deleting the last one leaves an empty entry in m_tables; such tables
        // are left out of the result.
        if (it->order.isEmpty())
            continue;
        QJsonArray rows;
        for (const QString& key : it->order)
            rows.append(it->rows.value(key));
        result.rows.insert(it.key(), rows);
    }
    result.outbox = m_outbox;
    result.cursor = m_cursor;
    result.userId = m_userId;
    co_return result;
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::saveRows(QString table, QJsonArray rows)
{
    Table& t = m_tables[table];
    for (const auto& row : rows) {
        const QString key = keyOf(row);
        // Checked before the insert, so a known row is replaced but keeps its place: saving a, b
        // and then a again gives the order a, b with the new a.
        if (!t.rows.contains(key))
            t.order.append(key);
        t.rows.insert(key, row);
    }
    co_return Done{};
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::deleteRows(QString table, QStringList ids)
{
    Table& t = m_tables[table];
    for (const QString& id : ids) {
        // Builds a minimal row so that the key has the same form as in saveRows. Only rows with a
        // text id can match; unknown ids are skipped.
        const QString key = keyOf(QJsonObject{{QStringLiteral("id"), id}});
        if (t.rows.remove(key))
            t.order.removeOne(key);
    }
    co_return Done{};
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::replaceTable(QString table, QJsonArray rows)
{
    // Without this removal saveRows would merge, keeping old rows and their order.
    m_tables.remove(table);
    auto task = saveRows(std::move(table), std::move(rows));
    co_return co_await task;
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::saveOutbox(QJsonArray mutations)
{
    m_outbox = mutations;
    co_return Done{};
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::setCursor(std::optional<qint64> cursor)
{
    m_cursor = cursor;
    co_return Done{};
}

QCoro::Task<BridgeResult<>> MemoryLocalDb::reset(std::optional<QString> userId)
{
    // Rows, outbox and cursor go together, so nothing of the former user's state remains under the
    // new user id.
    m_tables.clear();
    m_outbox = {};
    m_cursor.reset();
    m_userId = std::move(userId);
    co_return Done{};
}

std::unique_ptr<LocalDb> makeLocalDb(Bridge& bridge)
{
    // The adapter keeps a reference, so the bridge must outlive the returned store.
    if (bridge.hasShell())
        return std::make_unique<LocalDbAdapter>(bridge);
    return std::make_unique<MemoryLocalDb>();
}

} // namespace kelu::bridge
