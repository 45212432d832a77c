#pragma once

#include "core/Clock.h"
#include "sync/domain/Mutation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace kelu::sync
{

// True when the row's `deleted_at` is set (anything but missing, null or empty text).
bool isDeletedRow(const QJsonObject& row);

// The in-memory rows of one sync session: per synced table, the rows by id plus the order
// in which the store holds them. Rows go in and out by value; QJsonObject is copy-on-write,
// so a caller holding a row can never change the stored one. Rows of other tables and rows
// without a text `id` are not kept.
class RowStore
{
public:
    // The clock dates local deletions (`deleted_at`).
    explicit RowStore(const core::Clock& clock);

    // The row, deleted or not.
    std::optional<QJsonObject> get(QStringView table, QStringView id) const;
    bool contains(QStringView table, QStringView id) const;
    // Rows whose `deleted_at` is empty, in store order.
    QList<QJsonObject> all(QStringView table) const;
    QList<QJsonObject> allIncludingDeleted(QStringView table) const;
    qsizetype size(QStringView table) const;

    // The table becomes exactly these rows, in this order (a repeated id keeps its first
    // place and its last value).
    void replace(QStringView table, const QList<QJsonObject>& rows);
    void replace(QStringView table, const QJsonArray& rows);
    // Drops rows outright, without a tombstone.
    void remove(QStringView table, const QStringList& ids);
    // Stores the row as received, replacing a stored row with its id whole (no merge).
    // A new id goes last.
    void put(QStringView table, const QJsonObject& row);

    // applyOp on each operation in order.
    void apply(const Mutation& mutation);
    // Merges one operation field by field under the stamps; answers whether the row changed.
    bool applyOp(const Operation& op);
    // An operation applied here was stamped afresh: the row's fields that carry its old stamp
    // take the new one. Answers whether the row changed.
    bool restamp(QStringView table, QStringView id, const QString& from, const QString& to);

    // Calls fn(row, revision) for every row of the table in store order, deleted ones
    // included. A row's revision changes with every write of it and is never reused, in
    // any store, so a reader may keep what it derived from a row under its revision.
    template <typename Fn> void forEachRow(QStringView table, Fn&& fn) const
    {
        if (const Table* t = tableFor(table)) {
            for (const StoredRow& r : t->rows)
                fn(r.row, r.revision);
        }
    }

private:
    struct StoredRow {
        QJsonObject row;
        quint64 revision = 0;
    };
    struct Table {
        std::vector<StoredRow> rows; // store order
        QHash<QString, qsizetype> index;
    };
    static constexpr std::size_t kTableCount = 7;

    Table* tableFor(QStringView table);
    const Table* tableFor(QStringView table) const;
    static void upsert(Table& t, const QString& id, const QJsonObject& row);
    bool mergeFields(QJsonObject& row, QJsonObject& clock, const Operation& op) const;

    const core::Clock& m_clock;
    std::array<Table, kTableCount> m_tables;
};

} // namespace kelu::sync
