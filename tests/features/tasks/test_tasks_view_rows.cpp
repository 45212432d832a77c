/*
 * Replaces the rows of a small keyed list model again and again and checks both the resulting rows
 * and the signals sent on the way. Strings stand in for row lists, one letter a row, so a case
 * reads as a before and an after. One test walks through random lists under Qt's model tester, and
 * the other two count signals for chosen changes. The spies are attached after the first fill, so
 * that fill is not counted.
 */
#include "features/tasks/TaskRowsListModel.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

// Identity and equality differ here: key() is the id alone, while == also compares value. Two
// items with the same id and different values are therefore one row whose data changed.
struct Item {
    QString id;
    int value = 0;
    const QString& key() const { return id; }
    friend bool operator==(const Item&, const Item&) = default;
};

class ItemModel : public KeyedListModel<Item>
{
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Item* item = rowAt(index);
        if (!item)
            return {};
        // The id is the display text and the value sits under Qt::UserRole, so a test can read
        // either through the model's public interface.
        if (role == Qt::DisplayRole)
            return item->id;
        return role == Qt::UserRole ? QVariant(item->value) : QVariant();
    }
};

QList<Item> items(const QString& ids)
{
    QList<Item> out;
    for (QChar c : ids)
        out.append({QString(c), 0});
    return out;
}

QString idsOf(const ItemModel& model)
{
    QString out;
    // Reads through index() and data() instead of rows(), so the order is checked as a view would
    // see it.
    for (int i = 0; i < model.rowCount(); ++i)
        out += model.index(i).data().toString();
    return out;
}

// Every change goes through the model's own signals, checked by Qt's model tester, and the
// rows end up exactly as given.
TEST(TasksViewRows, RandomChangesKeepTheModelConsistent)
{
    ItemModel model;
    // In Fatal mode a broken model rule ends the test run at the offending change. The model is
    // declared first and so outlives the tester.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator random(4711);
    const QString pool = QStringLiteral("ABCDEFGHIJKLMNOP");
    for (int round = 0; round < 400; ++round) {
        QString ids = pool;
        std::shuffle(ids.begin(), ids.end(), random);
        // The upper bound of bounded() is exclusive, so lengths run from 0 to 16, covering the
        // empty list and the full pool.
        ids.truncate(random.bounded(pool.size() + 1));
        QList<Item> next = items(ids);
        // With three possible values, a row that survives into the next round may change its data
        // as well as its place.
        for (Item& item : next)
            item.value = random.bounded(3);
        // The model is kept between rounds, so each replacement starts from the previous random
        // list.
        model.replaceRows(next);
        ASSERT_EQ(model.rows(), next) << "round " << round;
        ASSERT_EQ(idsOf(model), ids);
    }
}

TEST(TasksViewRows, SmallChangesKeepTheOtherRows)
{
    // The three numbers count signals, not rows. For ABCDE to EBCXD, A is removed, E moves to the
    // front and X is inserted before D: one signal of each kind.
    struct Case {
        const char* name;
        QString before;
        QString after;
        int removed;
        int inserted;
        int moved;
    };
    const std::vector<Case> cases = {
        // A task reordered from the top to the bottom is one move, not a shift of every row.
        {"one row to the end", "ABCDEFGH", "BCDEFGHA", 0, 0, 1},
        {"one row to the top", "ABCDEFGH", "HABCDEFG", 0, 0, 1},
        {"two rows swap", "ABCD", "ACBD", 0, 0, 1},
        {"a row goes", "ABCD", "ABD", 1, 0, 0},
        {"a row comes", "ABD", "ABCD", 0, 1, 0},
        {"one goes, one comes, one moves", "ABCDE", "EBCXD", 1, 1, 1},
        {"nothing changes", "ABC", "ABC", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemModel model;
        model.replaceRows(items(c.before));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.replaceRows(items(c.after));
        EXPECT_EQ(idsOf(model), c.after);
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(moved.size(), c.moved);
        // A reset could also yield the right rows, but views would lose their selection and scroll
        // state, so it counts as a failure.
        EXPECT_EQ(reset.size(), 0);
    }
}

TEST(TasksViewRows, AChangedRowReportsOnlyItsData)
{
    ItemModel model;
    model.replaceRows(items("ABC"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QList<Item> next = items("ABC");
    next[1].value = 7;
    model.replaceRows(next);
    // Asserted, because the next lines index into the first recorded signal.
    ASSERT_EQ(changed.size(), 1);
    // The first two arguments of dataChanged are the corners of the changed range. Both being row
    // 1 means A and C were not reported.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(model.index(1).data(Qt::UserRole).toInt(), 7);
}

} // namespace
} // namespace kelu::tasks
