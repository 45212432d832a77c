/*
 * Brings a sync session up to date with the backend and drops the rows its user can no longer see.
 * A pass walks the tables page by page in sequence order and merges each page at once; comparing
 * the visible ids with the held ones then decides whether a full pass has to follow. The cursor is
 * not stored here: it comes in as an argument and goes out as the result, so the caller has to
 * keep it for the next run.
 */
#include "sync/engine/Pull.h"

#include "sync/domain/Records.h"
#include "sync/engine/SyncSession.h"

#include <QJsonArray>
#include <QSet>

#include <vector>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

// A page of changed rows: every row an object with a text `id` and a numeric `server_seq`.
BackendSchema<QList<QJsonObject>> changedRows()
{
    return schema::listOf<QJsonObject>([](const QJsonValue& item) -> std::optional<QJsonObject> {
        // pass() reads server_seq with toInteger(), which answers 0 for a text. Such a row at the
        // end of a full page would send the paging back to the start, so it is refused here.
        const QJsonObject row = item.toObject();
        if (!item.isObject() || !row.value(u"id").isString() || !row.value(u"server_seq").isDouble())
            return std::nullopt;
        return row;
    });
}

BackendSchema<QSet<QString>> visibleIds()
{
    // One unreadable id refuses the whole answer: with a shortened set, checkVisibleIds() would
    // forget rows the user still sees.
    return [](const QJsonValue& value) -> std::optional<QSet<QString>> {
        if (!value.isArray())
            return std::nullopt;
        QSet<QString> ids;
        for (const QJsonValue& item : value.toArray()) {
            const QJsonValue id = item.toObject().value(u"id");
            if (!id.isString())
                return std::nullopt;
            ids.insert(id.toString());
        }
        return ids;
    };
}

} // namespace

Query Pull::changeRead(Table table, qint64 start)
{
    // The ascending order lets pass() take a page's last row as the next start, and `gt.` leaves
    // that row itself out of the next page.
    Query query;
    query.select(pulledFieldList(table) + u",server_seq"_s)
        .filter(u"server_seq"_s, u"gt."_s + QString::number(start))
        .order(u"server_seq"_s)
        .limit(kPageSize);
    return query;
}

Pull::Pull(BackendClient& client, std::shared_ptr<SyncSession> session, std::function<bool()> stillCurrent)
    : m_client(client), m_session(std::move(session)), m_stillCurrent(std::move(stillCurrent))
{
}

QCoro::Task<Result<Pull::Cursor>> Pull::run(Cursor cursor)
{
    QCoro::Task<Result<Cursor>> first = pass(cursor);
    Result<Cursor> result = co_await std::move(first);
    if (!result.ok() || !m_stillCurrent())
        co_return result;
    QCoro::Task<Result<bool>> check = checkVisibleIds();
    const Result<bool> unknownVisible = co_await std::move(check);
    if (!unknownVisible.ok())
        co_return unknownVisible.error();
    // Without a cursor the first pass already read everything, so a second one would only repeat
    // it.
    if (!m_stillCurrent() || !unknownVisible.value() || !cursor)
        co_return result;
    // Rows became visible that no incremental pass can reach (for example a project the user
    // was just added to, whose rows changed long ago): read everything once more.
    QCoro::Task<Result<Cursor>> second = pass(std::nullopt);
    Result<Cursor> full = co_await std::move(second);
    if (!full.ok())
        co_return full;
    // The full pass counts from nothing and may end lower, or empty when its session was replaced
    // midway. With 5200 from the first pass and 4900 from the second, 5200 stays.
    const Cursor a = result.value();
    const Cursor b = full.value();
    co_return (a && b) ? Cursor(std::max(*a, *b)) : (a ? a : b);
}

QCoro::Task<Result<Pull::Cursor>> Pull::pass(Cursor cursor)
{
    // Begins at the old cursor, so a pass that finds no rows hands it back unchanged.
    Cursor highest = cursor;
    for (Table table : kPulledTables) {
        // Each table starts again from the old cursor, not from `highest`, which an earlier table
        // may have raised past this one's unread rows. Cursor 5200 gives start 4200, so 4201 is
        // the first number read; cursor 300 gives 0.
        qint64 start = cursor ? std::max<qint64>(0, *cursor - kOverlap) : 0;
        for (;;) {
            QCoro::Task<Result<QList<QJsonObject>>> read =
                m_client.select(tableName(table), changeRead(table, start), changedRows(), ErrorKind::Sync);
            Result<QList<QJsonObject>> page = co_await std::move(read);
            if (!page.ok())
                co_return page.error();
            if (!m_stillCurrent())
                co_return highest;
            const QList<QJsonObject>& rows = page.value();
            if (!rows.isEmpty()) {
                m_session->receiveMany(tableName(table), rows);
                for (const QJsonObject& row : rows) {
                    const qint64 seq = row.value(u"server_seq").toInteger();
                    highest = highest ? std::max(*highest, seq) : seq;
                }
            }
            // A short page is the last one. A table with exactly 1000 changed rows costs one more
            // read, which comes back empty.
            if (rows.size() < kPageSize)
                break;
            start = rows.last().value(u"server_seq").toInteger();
        }
    }
    co_return highest;
}

QCoro::Task<Result<bool>> Pull::checkVisibleIds()
{
    // All six reads go out at once; each task runs until its first wait when it is made.
    std::vector<QCoro::Task<Result<QSet<QString>>>> reads;
    for (Table table : kPulledTables)
        reads.push_back(
            m_client.select(tableName(table), Query().select(u"id"_s), visibleIds(), ErrorKind::Sync));
    std::vector<QSet<QString>> visible;
    // Awaited in table order, so visible[i] belongs to kPulledTables[i]. A failed read returns
    // before the comparison below, so nothing is forgotten on partial knowledge.
    for (auto& read : reads) {
        Result<QSet<QString>> ids = co_await std::move(read);
        if (!ids.ok())
            co_return ids.error();
        visible.push_back(std::move(ids.value()));
    }
    if (!m_stillCurrent())
        co_return false;

    bool unknownVisible = false;
    for (size_t i = 0; i < kPulledTables.size(); ++i) {
        const QString table = tableName(kPulledTables[i]);
        QSet<QString> held;
        QStringList gone;
        // Deleted rows count as held too; otherwise one that is still visible would look unknown
        // and bring on a full pass at each run.
        for (const QJsonObject& row : m_session->store().allIncludingDeleted(table)) {
            const QString id = row.value(u"id").toString();
            held.insert(id);
            // A row with a change still waiting to be sent stays: the backend decides it
            // when the change arrives.
            if (!visible[i].contains(id) && !m_session->isPending(id))
                gone.append(id);
        }
        for (const QString& id : visible[i])
            if (!held.contains(id))
                unknownVisible = true;
        if (!gone.isEmpty())
            m_session->forget(table, gone);
    }
    co_return unknownVisible;
}

} // namespace kelu::sync
