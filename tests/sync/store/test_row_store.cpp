/*
 * Describes how RowStore merges operations into its rows. Each field carries the stamp of its last
 * write in field_clock, and an insert or update wins field by field with a later stamp, while
 * deletes and restores follow rules of their own. The first test runs these rules case by case,
 * the table tests cover row order, lookup by id and what is kept at all, and the convergence tests
 * apply the same edits in many orders and expect identical rows. All stores read a manual clock,
 * so the date of a deletion is known in advance.
 */
#include "StoreTestSupport.h"

#include "sync/domain/RowStore.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;
using test::stamp;

constexpr qint64 kNow = 1'700'000'000'000;
// The same instant as kNow, written as ISO text in UTC; a row deleted during a test must carry
// exactly this text.
const QString kNowIso = u"2023-11-14T22:13:20.000Z"_s;
// Differs from kNowIso on purpose, so a deletion date that was kept can be told from one written
// anew.
const QString kEarlierDeletion = u"2023-01-01T00:00:00.000Z"_s;

Operation op(OpKind kind, QJsonObject values, const QString& hlc, const QString& id = u"t1"_s)
{
    return Operation{u"tasks"_s, id, kind, std::move(values), hlc};
}

// A live task with two fields written at stamp 10.
QJsonObject liveRow()
{
    return QJsonObject{{u"id"_s, u"t1"_s},
                       {u"title"_s, u"A"_s},
                       {u"priority"_s, 1},
                       {u"field_clock"_s, QJsonObject{{u"title"_s, stamp(10)}, {u"priority"_s, stamp(10)}}}};
}

// The same task, deleted at stamp 20.
QJsonObject deletedRow()
{
    // liveRow returns by value, so the changes here touch no other row. The fields keep their
    // stamps of 10 and only deleted_at gets 20, which lets the cases place an operation before, at
    // or after the deletion.
    QJsonObject row = liveRow();
    row.insert(u"deleted_at"_s, kEarlierDeletion);
    QJsonObject clock = row.value(u"field_clock"_s).toObject();
    clock.insert(u"deleted_at"_s, stamp(20));
    row.insert(u"field_clock"_s, clock);
    return row;
}

// `row` with the given fields set and their clock entries recorded.
QJsonObject with(QJsonObject row, const QJsonObject& fields, const QJsonObject& clocks)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        row.insert(it.key(), it.value());
    // value() hands back a copy of the nested object, so the changed clock has to be inserted into
    // the row again below; otherwise the new entries would be lost.
    QJsonObject clock = row.value(u"field_clock"_s).toObject();
    for (auto it = clocks.begin(); it != clocks.end(); ++it)
        clock.insert(it.key(), it.value());
    row.insert(u"field_clock"_s, clock);
    return row;
}

// Each case puts one starting row, or none, into a new store, applies its operations in order and
// checks both the result of applyOp and the complete row. Comparing whole rows also catches fields
// or clock entries that should have stayed as they were.
TEST(RowStoreMerge, EachKindFollowsTheStamps)
{
    struct Case {
        const char* name;
        // Empty means that the store does not know the row. In expected it means that the
        // operation must not have created one.
        std::optional<QJsonObject> stored;
        QList<Operation> ops;
        // What the last applyOp returned; the results of earlier operations in a case are not
        // checked.
        bool lastChanged;
        std::optional<QJsonObject> expected;
    };
    const QJsonObject live = liveRow();
    const QJsonObject deleted = deletedRow();
    // An update needs a strictly later stamp, so a second write at 10 loses to the stored 10, yet
    // device zz at 10 beats dev because the device settles ties. With priority stored at 30, an
    // update at 20 changes the title (20 over 10) and leaves priority alone, and still counts as a
    // change. A restore needs a stamp no older than the deletion: 19 fails, 20 passes. A delete
    // ignores stamps: after a restore at 40, one at 30 still deletes and sets the clock back to
    // 30.
    const Case cases[] = {
        {"insert of an unknown row stamps every field",
         std::nullopt,
         {op(OpKind::Insert, {{u"title"_s, u"New"_s}, {u"notes"_s, QJsonValue::Null}}, stamp(5))},
         true,
         QJsonObject{{u"id"_s, u"t1"_s},
                     {u"title"_s, u"New"_s},
                     {u"notes"_s, QJsonValue::Null},
                     {u"field_clock"_s, QJsonObject{{u"title"_s, stamp(5)}, {u"notes"_s, stamp(5)}}}}},
        {"update of an unknown row is left to the backend",
         std::nullopt,
         {op(OpKind::Update, {{u"title"_s, u"X"_s}}, stamp(5))},
         false,
         std::nullopt},
        {"delete of an unknown row", std::nullopt, {op(OpKind::Delete, {}, stamp(5))}, false, std::nullopt},
        {"restore of an unknown row", std::nullopt, {op(OpKind::Restore, {}, stamp(5))}, false, std::nullopt},
        {"newer update writes only its fields",
         live,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(11))},
         true,
         with(live, {{u"title"_s, u"B"_s}}, {{u"title"_s, stamp(11)}})},
        {"equal stamp keeps the stored value",
         live,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(10))},
         false,
         live},
        {"older stamp keeps the stored value",
         live,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(9))},
         false,
         live},
        {"same millisecond, later device wins",
         live,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(10, 0, u"zz"_s))},
         true,
         with(live, {{u"title"_s, u"B"_s}}, {{u"title"_s, stamp(10, 0, u"zz"_s)}})},
        {"fields merge one by one",
         with(live, {}, {{u"priority"_s, stamp(30)}}),
         {op(OpKind::Update, {{u"title"_s, u"B"_s}, {u"priority"_s, 3}}, stamp(20))},
         true,
         with(live, {{u"title"_s, u"B"_s}}, {{u"title"_s, stamp(20)}, {u"priority"_s, stamp(30)}})},
        {"insert of a living id merges like an update",
         live,
         {op(OpKind::Insert, {{u"title"_s, u"B"_s}, {u"priority"_s, 2}}, stamp(11))},
         true,
         with(live, {{u"title"_s, u"B"_s}, {u"priority"_s, 2}},
              {{u"title"_s, stamp(11)}, {u"priority"_s, stamp(11)}})},
        {"a stamp that is no text counts as none",
         with(live, {}, {{u"title"_s, 99}}),
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(1))},
         true,
         with(live, {{u"title"_s, u"B"_s}}, {{u"title"_s, stamp(1)}})},
        {"a row without field clock gets one",
         QJsonObject{{u"id"_s, u"t1"_s}, {u"title"_s, u"A"_s}},
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(1))},
         true,
         QJsonObject{{u"id"_s, u"t1"_s},
                     {u"title"_s, u"B"_s},
                     {u"field_clock"_s, QJsonObject{{u"title"_s, stamp(1)}}}}},
        {"id and field_clock are never written as fields",
         live,
         {op(OpKind::Update, {{u"id"_s, u"other"_s}, {u"field_clock"_s, QJsonObject{}}, {u"title"_s, u"B"_s}},
             stamp(11))},
         true,
         with(live, {{u"title"_s, u"B"_s}}, {{u"title"_s, stamp(11)}})},
        {"update of a deleted row is ignored whole",
         deleted,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(30))},
         false,
         deleted},
        {"insert of a deleted id is ignored",
         deleted,
         {op(OpKind::Insert, {{u"title"_s, u"B"_s}}, stamp(30))},
         false,
         deleted},
        {"restore does not revive an ignored update",
         deleted,
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(30)), op(OpKind::Restore, {}, stamp(31))},
         true,
         with(deleted, {{u"deleted_at"_s, QJsonValue::Null}}, {{u"deleted_at"_s, stamp(31)}})},
        {"delete dates the row now",
         live,
         {op(OpKind::Delete, {}, stamp(11))},
         true,
         with(live, {{u"deleted_at"_s, kNowIso}}, {{u"deleted_at"_s, stamp(11)}})},
        {"delete of a deleted row keeps its date, takes the stamp even when older",
         deleted,
         {op(OpKind::Delete, {}, stamp(15))},
         true,
         with(deleted, {}, {{u"deleted_at"_s, stamp(15)}})},
        {"restore older than the deletion is ignored",
         deleted,
         {op(OpKind::Restore, {}, stamp(19))},
         false,
         deleted},
        {"restore at the deletion's stamp restores",
         deleted,
         {op(OpKind::Restore, {}, stamp(20))},
         true,
         with(deleted, {{u"deleted_at"_s, QJsonValue::Null}}, {{u"deleted_at"_s, stamp(20)}})},
        {"restore of a living row is ignored", live, {op(OpKind::Restore, {}, stamp(50))}, false, live},
        {"delete older than the last restore still deletes",
         deleted,
         {op(OpKind::Restore, {}, stamp(40)), op(OpKind::Delete, {}, stamp(30))},
         true,
         with(deleted, {{u"deleted_at"_s, kNowIso}}, {{u"deleted_at"_s, stamp(30)}})},
        {"an empty deleted_at text counts as living",
         with(live, {{u"deleted_at"_s, u""_s}}, {}),
         {op(OpKind::Update, {{u"title"_s, u"B"_s}}, stamp(11))},
         true,
         with(live, {{u"deleted_at"_s, u""_s}, {u"title"_s, u"B"_s}}, {{u"title"_s, stamp(11)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ManualClock clock(kNow);
        RowStore store(clock);
        // The starting row goes in through put, which takes its field_clock as it stands; no merge
        // takes place before the operations under test.
        if (c.stored)
            store.put(u"tasks"_s, *c.stored);
        bool changed = false;
        for (const Operation& o : c.ops)
            changed = store.applyOp(o);
        // The flag is checked apart from the row, since a delete of a deleted row moves just the
        // clock entry and must still report a change.
        EXPECT_EQ(changed, c.lastChanged);
        EXPECT_EQ(store.get(u"tasks"_s, u"t1"_s), c.expected);
    }
}

class RowStoreTables : public ::testing::Test
{
protected:
    static QJsonObject row(const QString& id, int n) { return QJsonObject{{u"id"_s, id}, {u"n"_s, n}}; }
    static QStringList idsOf(const QList<QJsonObject>& rows)
    {
        QStringList ids;
        for (const QJsonObject& r : rows)
            ids.append(r.value(u"id"_s).toString());
        return ids;
    }

    // Must stay declared before store: members are initialised in the order of their declaration,
    // and store is built from this clock.
    core::ManualClock clock{kNow};
    RowStore store{clock};
};

TEST_F(RowStoreTables, StoreOrderFollowsReplacePutAndRemove)
{
    // The id c comes twice. It keeps the place of its first entry but the value of its last, so
    // the order is c, a, b and c holds 2.
    store.replace(u"lists"_s,
                  QList<QJsonObject>{row(u"c"_s, 1), row(u"a"_s, 1), row(u"c"_s, 2), row(u"b"_s, 1)});
    EXPECT_EQ(idsOf(store.all(u"lists"_s)), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(store.get(u"lists"_s, u"c"_s)->value(u"n"_s).toInt(), 2)
        << "a repeated id keeps its last value";

    // Putting a known id swaps the row in its old place, while a new id goes to the end. This
    // keeps the order steady for whoever reads the table.
    store.put(u"lists"_s, row(u"a"_s, 5));
    store.put(u"lists"_s, row(u"d"_s, 1));
    EXPECT_EQ(idsOf(store.all(u"lists"_s)), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s}));
    // These rows have no fields in common beyond id and n, so equality with a plain row shows that
    // put adds nothing of its own, such as a clock.
    EXPECT_EQ(*store.get(u"lists"_s, u"a"_s), row(u"a"_s, 5)) << "put replaces whole";

    // An id the store does not know is skipped and must not stop the removal of the others in the
    // list.
    store.remove(u"lists"_s, {u"a"_s, u"unknown"_s});
    EXPECT_EQ(idsOf(store.all(u"lists"_s)), (QStringList{u"c"_s, u"b"_s, u"d"_s}));
    EXPECT_FALSE(store.get(u"lists"_s, u"a"_s));
    // The index must follow the shifted rows.
    EXPECT_EQ(store.get(u"lists"_s, u"d"_s), row(u"d"_s, 1));
    // Removing a moved d from position 3 to 2. An update that still used the old position would
    // miss d or hit another row, which is why b is checked afterwards as well.
    store.applyOp(Operation{u"lists"_s, u"d"_s, OpKind::Update, {{u"n"_s, 7}}, stamp(1)});
    EXPECT_EQ(store.get(u"lists"_s, u"d"_s)->value(u"n"_s).toInt(), 7);
    EXPECT_EQ(store.get(u"lists"_s, u"b"_s), row(u"b"_s, 1));
}

TEST_F(RowStoreTables, DeletedRowsStayButOnlyAllIncludingDeletedShowsThem)
{
    store.replace(u"tasks"_s, QList<QJsonObject>{row(u"a"_s, 1), row(u"b"_s, 2)});
    // Deleting through an operation marks the row with a date and leaves it in its place, unlike
    // remove, which takes it out. Later operations need the marked row, since its deleted state is
    // what makes them drop an edit.
    store.applyOp(Operation{u"tasks"_s, u"a"_s, OpKind::Delete, {}, stamp(1)});
    EXPECT_EQ(idsOf(store.all(u"tasks"_s)), QStringList{u"b"_s});
    EXPECT_EQ(idsOf(store.allIncludingDeleted(u"tasks"_s)), (QStringList{u"a"_s, u"b"_s}));
    // get does not filter: callers that look up a row by id have to check for deletion themselves.
    EXPECT_TRUE(store.get(u"tasks"_s, u"a"_s).has_value());
}

TEST_F(RowStoreTables, RowsOutsideTheSyncedTablesOrWithoutIdAreNotKept)
{
    // Both ways in are tried for a table that is not synced, a direct put and an insert operation,
    // and neither may leave a row behind.
    store.put(u"project_invites"_s, row(u"a"_s, 1));
    store.applyOp(Operation{u"project_invites"_s, u"b"_s, OpKind::Insert, {{u"n"_s, 1}}, stamp(1)});
    store.put(u"tasks"_s, QJsonObject{{u"n"_s, 1}});
    store.put(u"tasks"_s, QJsonObject{{u"id"_s, 5}});
    // Three entries with one usable row among them: an empty id and a bare number are skipped
    // without spoiling the rest of the list. The row x also shows that clients is a table that is
    // kept.
    store.replace(u"clients"_s, QJsonArray{QJsonObject{{u"id"_s, u""_s}}, 3, row(u"x"_s, 1)});
    EXPECT_TRUE(store.allIncludingDeleted(u"project_invites"_s).isEmpty());
    EXPECT_EQ(store.size(u"tasks"_s), 0);
    EXPECT_EQ(idsOf(store.all(u"clients"_s)), QStringList{u"x"_s});
}

// Updates carry unique stamps, so once a row exists the last writer per field wins no
// matter in which order the operations arrive. (Deletes and restores are deliberately
// order-dependent: a delete always wins and edits of a deleted row are dropped, so they
// are not part of this property.)
class RowStoreConvergence : public ::testing::Test
{
protected:
    static QList<Operation> baseRows()
    {
        // The rows have to exist before the edits arrive, because an update of an unknown row is
        // dropped and the result would then depend on the order. The ids t1 and t2 appear in both
        // tables, so mixing up the tables would show. An insert without values still creates its
        // row, here t2 in lists.
        return {Operation{u"tasks"_s, u"t1"_s, OpKind::Insert, {{u"title"_s, u"one"_s}}, stamp(1, 0, u"a"_s)},
                Operation{u"tasks"_s, u"t2"_s, OpKind::Insert, {{u"title"_s, u"two"_s}}, stamp(1, 0, u"b"_s)},
                Operation{u"lists"_s,
                          u"t1"_s,
                          OpKind::Insert,
                          {{u"name"_s, u"same id, other table"_s}},
                          stamp(1, 0, u"c"_s)},
                Operation{u"lists"_s, u"t2"_s, OpKind::Insert, {}, stamp(1, 0, u"d"_s)}};
    }

    // Concurrent edits from three devices: several fields each, colliding milliseconds.
    static QList<Operation> edits(int count, quint32 seed)
    {
        const QStringList devices{u"a"_s, u"b"_s, u"c"_s};
        const QStringList fields{u"title"_s, u"notes"_s, u"priority"_s};
        // A fixed seed makes a run repeatable, so a failing seed and round can be produced again.
        QRandomGenerator random(seed);
        QList<Operation> ops;
        for (int i = 0; i < count; ++i) {
            QJsonObject values;
            for (const QString& f : fields) {
                // Each field joins an edit with even odds, which yields edits that overlap in
                // part. The value names the edit's index, as in title-4, so the outcome shows
                // which edit won each field.
                if (random.bounded(2))
                    values.insert(f, u"%1-%2"_s.arg(f).arg(i));
            }
            // Ensures that each edit writes at least one field, as an empty one would test
            // nothing.
            if (values.isEmpty())
                values.insert(u"title"_s, u"t-%1"_s.arg(i));
            const bool otherTable = random.bounded(5) == 0;
            // Milliseconds 2 to 5 and counters 0 to 2 collide often, and all lie above the stamps
            // of the base rows. The index appended to the device, as in a0 or b17, keeps each
            // stamp unique; with equal stamps the first to arrive would win and the order would
            // matter. Inserts may be mixed in because they merge like updates once the row lives.
            ops.append(Operation{otherTable ? u"lists"_s : u"tasks"_s, random.bounded(2) ? u"t1"_s : u"t2"_s,
                                 random.bounded(3) == 0 ? OpKind::Insert : OpKind::Update, values,
                                 stamp(2 + random.bounded(4), int(random.bounded(3)),
                                       devices[int(random.bounded(3))] + QString::number(i))});
        }
        return ops;
    }

    // Starts a new store for every order tried. The base rows go in first and in the same
    // sequence, which fixes each row's position, so the arrays can be compared element by element
    // and a difference can come only from the merged fields.
    QJsonArray rowsAfter(const QList<Operation>& ops)
    {
        core::ManualClock clock(kNow);
        RowStore store(clock);
        for (const Operation& o : baseRows())
            store.applyOp(o);
        for (const Operation& o : ops)
            store.applyOp(o);
        QJsonArray out;
        for (const QString& table : {u"tasks"_s, u"lists"_s}) {
            for (const QJsonObject& r : store.allIncludingDeleted(table))
                out.append(r);
        }
        return out;
    }
};

TEST_F(RowStoreConvergence, EveryOrderOfFiveEditsGivesTheSameRows)
{
    QList<Operation> ops = edits(5, 7);
    // next_permutation moves from the current order to the last one, so only a sorted start visits
    // them all. Both calls must use the same comparison.
    std::sort(ops.begin(), ops.end(), [](const Operation& a, const Operation& b) { return a.hlc < b.hlc; });
    const QJsonArray expected = rowsAfter(ops);
    int orders = 0;
    do {
        ASSERT_EQ(rowsAfter(ops), expected) << "order " << orders;
        ++orders;
    } while (std::next_permutation(ops.begin(), ops.end(),
                                   [](const Operation& a, const Operation& b) { return a.hlc < b.hlc; }));
    // Five distinct stamps give 5! = 120 orders. Fewer would mean that two stamps were equal or
    // that the walk did not start from the sorted order.
    EXPECT_EQ(orders, 120);
}

TEST_F(RowStoreConvergence, SeededShufflesOfManyEditsGiveTheSameRows)
{
    for (quint32 seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        QList<Operation> ops = edits(60, seed);
        // Taken from the order in which the edits were generated; any order would do as the
        // reference, since all must agree.
        const QJsonArray expected = rowsAfter(ops);
        // A generator of its own for shuffling, seeded from the loop, so the shuffles are as
        // repeatable as the edits.
        QRandomGenerator random(seed * 31);
        for (int round = 0; round < 10; ++round) {
            // Each round shuffles the result of the round before, which gives 200 orders over the
            // 20 seeds.
            std::shuffle(ops.begin(), ops.end(), random);
            ASSERT_EQ(rowsAfter(ops), expected) << "round " << round;
        }
    }
}

} // namespace
} // namespace kelu::sync
