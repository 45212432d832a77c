/*
 * Holds each table's rows in a vector, with a hash from id to position beside it, and merges
 * operations into them. Whole rows enter through replace and put, which overwrite what is stored.
 * Operations enter through applyOp, which settles edits field by field, comparing the operation's
 * stamp with the one in the row's field_clock. Vector and hash must change together, and a written
 * row takes a fresh revision, by which readers of forEachRow notice that what they derived from it
 * is out of date.
 */
#include "sync/domain/RowStore.h"

#include "sync/domain/Records.h"

#include <QSet>
#include <atomic>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kId = u"id"_s;
const QString kDeletedAt = u"deleted_at"_s;
const QString kFieldClock = u"field_clock"_s;

// Shared by all stores so that a revision names one version of one row for good.
std::atomic<quint64> nextRevision{1};

// Relaxed order is enough: the numbers only have to differ, and no other data is published through
// the counter. It starts at 1, so the default revision 0 of a StoredRow stands for no written
// version.
quint64 newRevision()
{
    return nextRevision.fetch_add(1, std::memory_order_relaxed);
}

std::optional<QString> rowId(const QJsonObject& row)
{
    // A numeric id such as 7 counts as no id, so replace and put skip that row.
    const QJsonValue id = row.value(kId);
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

// `id` and `field_clock` describe the row itself; an operation never writes them as fields.
bool isStructural(const QString& field)
{
    return field == kId || field == kFieldClock;
}

} // namespace

bool isDeletedRow(const QJsonObject& row)
{
    const QJsonValue v = row.value(kDeletedAt);
    if (v.isUndefined() || v.isNull())
        return false;
    // The type does not matter here: a number or even false counts as deleted, and "" does not.
    return !(v.isString() && v.toString().isEmpty());
}

// tableFor uses the table's enum value as an index into m_tables without a range check.
// kTableCount in the header is a separate 7, so a new table means changing both.
static_assert(kSyncedTables.size() == 7, "one slot per synced table");

RowStore::RowStore(const core::Clock& clock) : m_clock(clock) {}

RowStore::Table* RowStore::tableFor(QStringView table)
{
    const auto t = tableFromName(table);
    return t ? &m_tables[std::size_t(*t)] : nullptr;
}

const RowStore::Table* RowStore::tableFor(QStringView table) const
{
    const auto t = tableFromName(table);
    return t ? &m_tables[std::size_t(*t)] : nullptr;
}

std::optional<QJsonObject> RowStore::get(QStringView table, QStringView id) const
{
    const Table* t = tableFor(table);
    if (!t)
        return std::nullopt;
    const auto it = t->index.constFind(id.toString());
    if (it == t->index.cend())
        return std::nullopt;
    return t->rows[std::size_t(*it)].row;
}

bool RowStore::contains(QStringView table, QStringView id) const
{
    const Table* t = tableFor(table);
    return t && t->index.contains(id.toString());
}

QList<QJsonObject> RowStore::all(QStringView table) const
{
    QList<QJsonObject> out;
    if (const Table* t = tableFor(table)) {
        out.reserve(qsizetype(t->rows.size()));
        for (const StoredRow& r : t->rows) {
            if (!isDeletedRow(r.row))
                out.append(r.row);
        }
    }
    return out;
}

QList<QJsonObject> RowStore::allIncludingDeleted(QStringView table) const
{
    const Table* t = tableFor(table);
    if (!t)
        return {};
    QList<QJsonObject> out;
    out.reserve(qsizetype(t->rows.size()));
    for (const StoredRow& r : t->rows)
        out.append(r.row);
    return out;
}

qsizetype RowStore::size(QStringView table) const
{
    const Table* t = tableFor(table);
    return t ? qsizetype(t->rows.size()) : 0;
}

void RowStore::upsert(Table& t, const QString& id, const QJsonObject& row)
{
    const auto it = t.index.constFind(id);
    if (it != t.index.cend()) {
        // Overwriting in place keeps the row's position, so the index entry stays right.
        t.rows[std::size_t(*it)] = StoredRow{row, newRevision()};
        return;
    }
    // The size before the push is the position the new row gets, so this line must come first.
    t.index.insert(id, qsizetype(t.rows.size()));
    t.rows.push_back(StoredRow{row, newRevision()});
}

void RowStore::replace(QStringView table, const QList<QJsonObject>& rows)
{
    Table* t = tableFor(table);
    if (!t)
        return;
    // Starting from an empty table drops rows missing from the list. For ids a, b, a the result is
    // a (second value), b, with a at 0 and b at 1.
    Table fresh;
    fresh.rows.reserve(std::size_t(rows.size()));
    fresh.index.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        if (const auto id = rowId(row))
            upsert(fresh, *id, row);
    }
    *t = std::move(fresh);
}

void RowStore::replace(QStringView table, const QJsonArray& rows)
{
    QList<QJsonObject> objects;
    objects.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        if (v.isObject())
            objects.append(v.toObject());
    }
    replace(table, objects);
}

void RowStore::remove(QStringView table, const QStringList& ids)
{
    Table* t = tableFor(table);
    if (!t || ids.isEmpty())
        return;
    const QSet<QString> drop(ids.begin(), ids.end());
    std::vector<StoredRow> kept;
    kept.reserve(t->rows.size());
    for (StoredRow& r : t->rows) {
        if (!drop.contains(r.row.value(kId).toString()))
            kept.push_back(std::move(r));
    }
    // Dropping a row shifts those behind it: without position 1 of three, position 2 becomes 1.
    // The index is therefore rebuilt from the rows' own ids. Kept rows move over with their
    // revision, as their content is unchanged.
    t->rows = std::move(kept);
    t->index.clear();
    for (std::size_t i = 0; i < t->rows.size(); ++i)
        t->index.insert(t->rows[i].row.value(kId).toString(), qsizetype(i));
}

void RowStore::put(QStringView table, const QJsonObject& row)
{
    Table* t = tableFor(table);
    if (!t)
        return;
    if (const auto id = rowId(row))
        upsert(*t, *id, row);
}

void RowStore::apply(const Mutation& mutation)
{
    // The answers are ignored: an operation that changes nothing does not hold up the ones after
    // it.
    for (const Operation& op : mutation.ops)
        applyOp(op);
}

bool RowStore::mergeFields(QJsonObject& row, QJsonObject& clock, const Operation& op) const
{
    bool changed = false;
    for (auto it = op.values.begin(); it != op.values.end(); ++it) {
        const QString field = it.key();
        // Stamps compare as text, and only a strictly older one gives way, so applying an
        // operation twice changes nothing. With stamps title "a" and note "c", an operation
        // stamped "b" writes title and leaves note.
        if (isStructural(field))
            continue;
        // A missing or non-text stamp reads as the empty text, older than any stamp.
        if (clock.value(field).toString() < op.hlc) {
            row.insert(field, it.value());
            clock.insert(field, op.hlc);
            changed = true;
        }
    }
    return changed;
}

bool RowStore::applyOp(const Operation& op)
{
    Table* t = tableFor(op.table);
    if (!t || op.id.isEmpty())
        return false;

    const auto found = t->index.constFind(op.id);
    if (found == t->index.cend()) {
        // Only an insert creates a row; anything else on an unknown row is left to the backend.
        if (op.kind != OpKind::Insert)
            return false;
        QJsonObject row{{kId, op.id}};
        QJsonObject clock;
        // The answer is not needed: the row is new, which is a change even when the operation
        // carries no fields.
        mergeFields(row, clock, op);
        row.insert(kFieldClock, clock);
        t->index.insert(op.id, qsizetype(t->rows.size()));
        t->rows.push_back(StoredRow{std::move(row), newRevision()});
        return true;
    }

    StoredRow& stored = t->rows[std::size_t(*found)];
    QJsonObject& row = stored.row;
    // This is a copy, written back after the switch. The early returns leave the row as it was.
    QJsonObject clock = row.value(kFieldClock).toObject();
    const bool deleted = isDeletedRow(row);
    switch (op.kind) {
    case OpKind::Delete:
        // A delete always wins, even over a newer restore: a deletion is never lost.
        if (!deleted)
            row.insert(kDeletedAt, isoTimestamp(m_clock.nowMs()));
        // A repeated delete keeps the first date but still sets its stamp, so it counts as a
        // change.
        clock.insert(kDeletedAt, op.hlc);
        break;
    case OpKind::Restore:
        // An equal stamp still restores: against a delete stamped "b", a restore stamped "a" is
        // refused, while "b" and "c" pass.
        if (!deleted || clock.value(kDeletedAt).toString() > op.hlc)
            return false;
        row.insert(kDeletedAt, QJsonValue::Null);
        clock.insert(kDeletedAt, op.hlc);
        break;
    // An insert for a known id merges like an update, so receiving it again does no harm to newer
    // fields.
    case OpKind::Insert:
    case OpKind::Update:
        // Edits of a deleted row are dropped whole; a later restore does not revive them.
        if (deleted)
            return false;
        if (!mergeFields(row, clock, op))
            return false;
        break;
    }
    row.insert(kFieldClock, clock);
    stored.revision = newRevision();
    return true;
}

bool RowStore::restamp(QStringView table, QStringView id, const QString& from, const QString& to)
{
    Table* t = tableFor(table);
    if (!t)
        return false;
    const auto found = t->index.constFind(id.toString());
    if (found == t->index.cend())
        return false;
    StoredRow& stored = t->rows[std::size_t(*found)];
    QJsonObject clock = stored.row.value(kFieldClock).toObject();
    bool changed = false;
    for (auto it = clock.begin(); it != clock.end(); ++it) {
        // Fields overwritten since then carry another stamp and keep it.
        if (it.value().toString() == from) {
            it.value() = to;
            changed = true;
        }
    }
    // Without a match the revision stays, so what readers keep under it remains usable.
    if (!changed)
        return false;
    stored.row.insert(kFieldClock, clock);
    stored.revision = newRevision();
    return true;
}

} // namespace kelu::sync
