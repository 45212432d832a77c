/*
 * Checks the rules behind the task view as plain functions over tasks, lists and keys, with no
 * view or model involved. The cases cover the counts per tab, the patch that moves a task to
 * another list, the composer's default date, the sort keys for moving lists and reordering tasks,
 * and the return of held rows to their places. Most tests run a table of cases in which an empty
 * or missing expectation means the action is not offered. For sort keys the tables give the two
 * bounds a new key must fall between, not its exact text. Reordering is also compared on random
 * lists with a slow, literal version written out here.
 */
#include "features/tasks/HeldRows.h"
#include "features/tasks/ListKeys.h"
#include "features/tasks/TaskRowsReorder.h"
#include "features/tasks/TasksViewRules.h"
#include "rules/RulesTestSupport.h"
#include "support/QtPrinters.h"
#include "sync/domain/SortKey.h"

#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using sync::Task;
using test::ms;
using test::task;

// Sets the status and the completion time together, so a completed task in these tests has both.
void done(Task& t, const char* completedAt)
{
    t.status = "done";
    t.completedAt = completedAt;
}

// A list key names either a smart list or a custom list: here the list is set and the id stays
// empty, and custom() below does the reverse.
ListKey smart(SmartList list)
{
    return ListKey{list, {}};
}

ListKey custom(const QString& id)
{
    return ListKey{std::nullopt, id};
}

// Noon in Berlin on a day of the week of Monday 2 June 2025.
TaskContext contextOn(const char* date)
{
    // Berlin is two hours ahead of UTC in June, so 10:00Z is 12:00 there. The UTC date and the
    // local date agree, and the given day is the context's today.
    return makeTaskContext("me", "Europe/Berlin", ms((QByteArray(date) + "T10:00:00Z").constData()));
}

TEST(TasksViewTabCounts, OpenMembersExceptDoneWhichCountsAll)
{
    // The context is a Wednesday, which leaves room for a task that is due later in the same week.
    const TaskContext context = contextOn("2025-06-04");
    const QList<Task> tasks = {
        task("a", [](Task& t) { t.dueDate = "2025-06-04"; }),
        task("b", [](Task& t) { t.dueDate = "2025-06-04", t.listId = "L"; }),
        task("c", [](Task& t) { t.dueDate = "2025-06-05", t.source = "ai"; }),
        task("d", [](Task& t) { t.listId = "L"; }),
        task("e", [](Task& t) { t.dueDate = "2025-06-04", done(t, "2025-06-04T09:00:00Z"); }),
        task("f", [](Task& t) { t.listId = "L", done(t, "2025-05-04T09:00:00Z"); }),
        // Someone else's task counts in the custom list only; subtasks count nowhere.
        task("g", [](Task& t) { t.listId = "M", t.createdBy = "other", t.dueDate = "2025-06-04"; }),
        task("h", [](Task& t) { t.listId = "L", t.parentTaskId = "a", t.dueDate = "2025-06-04"; }),
    };
    const TabCounts counts = countTabs(tasks, context);
    // Tasks a and b count. Task e has the same date but is done, g was created by someone else and
    // h is a subtask.
    EXPECT_EQ(counts.of(SmartList::Today), 2);
    // Only c counts, due on Thursday: tasks due today are not counted in the week a second time.
    EXPECT_EQ(counts.of(SmartList::Week), 1);
    EXPECT_EQ(counts.of(SmartList::Later), 1);
    // Task c is counted here and in the week, so one task can add to several tabs.
    EXPECT_EQ(counts.of(SmartList::Auto), 1);
    // Both e and f count although f was completed a month earlier, so the count is not limited to
    // recent completions.
    EXPECT_EQ(counts.of(SmartList::Done), 2);
    // Tasks b and d count. A due date does not take b out of its custom list, while f is done and
    // h is a subtask.
    EXPECT_EQ(counts.of(custom("L")), 2);
    EXPECT_EQ(counts.of(custom("M")), 1);
    EXPECT_EQ(counts.of(custom("empty")), 0);
}

TEST(TasksViewMoves, TargetsAcrossTheWeek)
{
    // From Monday to Thursday the target is Friday of the same week, and on Saturday it is Sunday.
    // On Friday and Sunday there is no target.
    struct Case {
        const char* today;
        const char* weekday;
        QString weekTarget; // empty: the week target is not offered
    };
    // A task due far ahead, so only the target date decides.
    const std::vector<Case> cases = {
        {"2025-06-02", "Monday", "2025-06-06"}, {"2025-06-05", "Thursday", "2025-06-06"},
        {"2025-06-06", "Friday", ""},           {"2025-06-07", "Saturday", "2025-06-08"},
        {"2025-06-08", "Sunday", ""},
    };
    const Task later = task("t", [](Task& t) { t.dueDate = "2025-07-01", t.dueTime = "09:30"; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weekday);
        const TaskContext context = contextOn(c.today);
        // The patch is compared whole below, so the task's 09:30 must not appear in it: moving to
        // the week changes the date and leaves the time alone.
        const QJsonObject week = planTaskMove(later, smart(SmartList::Week), context).patch();
        if (c.weekTarget.isEmpty())
            EXPECT_TRUE(week.isEmpty()) << c.weekday;
        else
            EXPECT_EQ(week, (QJsonObject{{"due_date", c.weekTarget}}));
        // The composer in `week` starts on the same day, even where moving there is not offered.
        const QString composerDate = composerDefaultDate(smart(SmartList::Week), context);
        // Without a week target the composer falls back to today. On Friday 6 June it starts on
        // 2025-06-06, although no move is offered.
        EXPECT_EQ(composerDate, c.weekTarget.isEmpty() ? context.todayText : c.weekTarget);
    }

    // A task already on the week's target is not moved there again.
    const TaskContext monday = contextOn("2025-06-02");
    EXPECT_TRUE(
        planTaskMove(task("t", [](Task& t) { t.dueDate = "2025-06-06"; }), smart(SmartList::Week), monday)
            .isNone());
}

TEST(TasksViewMoves, PatchPerTarget)
{
    const TaskContext context = contextOn("2025-06-04");
    // A default QJsonValue is JSON null. In a patch it is a key that is present with the value
    // null, which is not equal to a patch without that key, so clearing a field has to be spelled
    // out.
    const QJsonValue null;
    struct Case {
        const char* name;
        // Applied to a fresh task with id "t", so a case states just the fields that matter to it.
        std::function<void(Task&)> edit;
        ListKey target;
        QJsonObject patch; // empty: not offered
    };
    // An empty patch covers two situations: the task is already where the target would put it, or
    // the target or task does not take part in moves. An overdue task is not treated as already in
    // today and gets today's date.
    const std::vector<Case> cases = {
        {"to today keeps the time",
         [](Task& t) { t.dueDate = "2025-06-10", t.dueTime = "08:00"; },
         smart(SmartList::Today),
         {{"due_date", "2025-06-04"}}},
        {"already today", [](Task& t) { t.dueDate = "2025-06-04"; }, smart(SmartList::Today), {}},
        {"overdue to today",
         [](Task& t) { t.dueDate = "2025-06-01"; },
         smart(SmartList::Today),
         {{"due_date", "2025-06-04"}}},
        {"to later clears date and time",
         [](Task& t) { t.dueDate = "2025-06-04", t.dueTime = "08:00"; },
         smart(SmartList::Later),
         {{"due_date", null}, {"due_time", null}}},
        {"undated to later", [](Task&) {}, smart(SmartList::Later), {}},
        {"to a custom list", [](Task& t) { t.listId = "A"; }, custom("B"), {{"list_id", "B"}}},
        {"already in that list", [](Task& t) { t.listId = "B"; }, custom("B"), {}},
        {"auto takes no tasks", [](Task&) {}, smart(SmartList::Auto), {}},
        {"done takes no tasks", [](Task&) {}, smart(SmartList::Done), {}},
        {"a done task stays", [](Task& t) { done(t, "2025-06-04T09:00:00Z"); }, smart(SmartList::Today), {}},
        {"a subtask stays", [](Task& t) { t.parentTaskId = "p"; }, custom("B"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole patches are compared, so an extra field fails a case just as a missing one does.
        EXPECT_EQ(planTaskMove(task("t", c.edit), c.target, context).patch(), c.patch);
    }
}

TEST(TasksViewComposerDefaults, DatePerList)
{
    const TaskContext wednesday = contextOn("2025-06-04");
    EXPECT_EQ(composerDefaultDate(smart(SmartList::Today), wednesday), "2025-06-04");
    EXPECT_EQ(composerDefaultDate(smart(SmartList::Week), wednesday), "2025-06-06");
    // These lists give no date. Qt compares a null and an empty QString as equal, so either result
    // passes.
    for (const ListKey& none :
         {smart(SmartList::Later), smart(SmartList::Auto), smart(SmartList::Done), custom("L")})
        EXPECT_EQ(composerDefaultDate(none, wednesday), QString());
}

// ---------------------------------------------------------------------------------------
// List keys

// A new key must be valid and lie strictly between the two (an empty side is open).
void expectBetween(const QString& key, const std::pair<QString, QString>& between)
{
    EXPECT_TRUE(sync::isValidSortKey(key)) << key.toStdString();
    if (!between.first.isEmpty()) {
        EXPECT_LT(between.first, key);
    }
    // An open right side has to be skipped, because no string is less than an empty one and the
    // comparison would fail for every key.
    if (!between.second.isEmpty()) {
        EXPECT_LT(key, between.second);
    }
}

sync::TaskList list(const QString& id, const QString& key)
{
    sync::TaskList l;
    l.id = id;
    l.name = id;
    l.sortKey = key;
    return l;
}

TEST(TasksViewListKeys, MovingALeftOrRight)
{
    // The lists are given in key order, so the neighbours in a case can be read straight from the
    // row.
    const QList<sync::TaskList> lists = {list("A", "a0"), list("B", "a1"), list("C", "a2"), list("D", "a3")};
    struct Case {
        const char* name;
        QList<sync::TaskList> lists;
        QString id;
        ListMove move;
        std::optional<std::pair<QString, QString>> between; // the key lies strictly between; none: disabled
    };
    const std::optional<QString> none;
    // A move passes one neighbour and yields a new key for the moved list alone. C going left
    // passes B and lands between A and B, hence a0 and a1. At either end one side is open, shown
    // as an empty string.
    const std::vector<Case> cases = {
        {"first cannot go left", lists, "A", ListMove::Left, std::nullopt},
        {"last cannot go right", lists, "D", ListMove::Right, std::nullopt},
        {"unknown list", lists, "X", ListMove::Left, std::nullopt},
        {"second to the front", lists, "B", ListMove::Left, std::pair<QString, QString>{"", "a0"}},
        {"left past its neighbour", lists, "C", ListMove::Left, std::pair<QString, QString>{"a0", "a1"}},
        {"right past its neighbour", lists, "B", ListMove::Right, std::pair<QString, QString>{"a2", "a3"}},
        {"to the end", lists, "C", ListMove::Right, std::pair<QString, QString>{"a3", ""}},
        // Two devices wrote the same key for B and C: A's move right would land between them.
        {"equal keys at the landing place",
         {list("A", "a0"), list("B", "a1"), list("C", "a1"), list("D", "a2")},
         "A",
         ListMove::Right,
         std::nullopt},
        // Equal keys elsewhere do not matter.
        {"equal keys behind",
         {list("A", "a0"), list("B", "a0"), list("C", "a1"), list("D", "a2")},
         "C",
         ListMove::Right,
         std::pair<QString, QString>{"a2", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = listMoveKey(c.lists, c.id, c.move);
        // Once this holds, a present key also means present bounds, so both can be dereferenced
        // after the check below.
        ASSERT_EQ(key.has_value(), c.between.has_value());
        if (!key)
            continue;
        expectBetween(*key, *c.between);
    }
}

// ---------------------------------------------------------------------------------------
// Reordering

struct Row {
    const char* due; // nullptr: no date
    const char* key;
};

// A null date becomes nullopt, not an empty string. Two nullopt values compare equal, which is
// what puts undated rows into one group.
QList<ReorderEntry> entries(const std::vector<Row>& rows)
{
    QList<ReorderEntry> out;
    for (const Row& r : rows)
        out.append({r.due ? std::optional<QString>(QString::fromLatin1(r.due)) : std::nullopt, r.key});
    return out;
}

// The steps as written for the view, one literal pass over the list for every question;
// the prepared list must answer exactly like this.
std::optional<QString> literalReorderKey(const QList<ReorderEntry>& list, qsizetype from, qsizetype position)
{
    // Refers into the original list, which stays unchanged; the row is removed from a copy. The
    // index must be valid, since it is used here without a check.
    const std::optional<QString>& due = list[from].dueDate;
    QList<ReorderEntry> without = list;
    without.removeAt(from);
    // Positions count the rows left after the removal. In a list of three, -1 becomes 0 and 3
    // becomes 2.
    position = std::clamp<qsizetype>(position, 0, without.size());
    // Keys of the rows with the same date, in list order and not sorted, so neighbouring keys may
    // be equal or even descend.
    QList<QString> group;
    for (const ReorderEntry& e : without)
        if (e.dueDate == due)
            group.append(e.sortKey);
    // Counts the rows of the same date above the drop, which is also the index in the group where
    // the row would land. Rows of other dates do not count, so a drop among them slides to the
    // edge of the row's own group.
    qsizetype landing = 0;
    for (qsizetype i = 0; i < position; ++i)
        if (without[i].dueDate == due)
            ++landing;
    // The row's present rank within its date. If it equals the landing index, the order within the
    // date would not change and no key is needed.
    qsizetype own = 0;
    for (qsizetype i = 0; i < from; ++i)
        if (list[i].dueDate == due)
            ++own;
    if (own == landing)
        return std::nullopt;
    // An end of the group leaves that side open. With dated keys a0 and a1 above two undated rows,
    // moving row 0 to position 3 gives the group {a1} and landing 1, so the new key follows a1
    // with nothing after it.
    const std::optional<QString> before = landing > 0 ? std::optional(group[landing - 1]) : std::nullopt;
    const std::optional<QString> after =
        landing < group.size() ? std::optional(group[landing]) : std::nullopt;
    // Equal or descending neighbours leave no room for a key strictly between them, so the drop is
    // refused.
    if (before && after && *before >= *after)
        return std::nullopt;
    // Making a key can fail as well, and a failure is reported in the same way as a drop that
    // changes nothing.
    const sync::SortKeyResult key = sync::keyBetween(before, after);
    return key.ok() ? std::optional(key.key) : std::nullopt;
}

TEST(TasksViewReorder, KeysWithinTheDueDate)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
        qsizetype from;
        // Counts the rows without the moved one, so in a list of two the last position is 1.
        qsizetype position;
        std::optional<std::pair<QString, QString>> between; // none: nothing changes
    };
    using Between = std::pair<QString, QString>;
    // Between equal keys: taking out row 2 leaves a1 and a1, and position 1 falls between them, so
    // there is no key. Position 0 of the same list has an open left side and works. The malformed
    // neighbour gives none either: "!!" sorts before a0, so the two bounds are in descending
    // order.
    const std::vector<Case> cases = {
        {"up one within the date",
         {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}, {"2025-06-04", "a2"}},
         2,
         1,
         Between{"a0", "a1"}},
        {"to the top", {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}}, 1, 0, Between{"", "a0"}},
        {"to the bottom", {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}}, 0, 1, Between{"a1", ""}},
        {"dropped where it is", {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}}, 1, 1, std::nullopt},
        // A dated task dragged below the undated ones stays last among its date.
        {"dated below undated",
         {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}, {nullptr, "a0"}, {nullptr, "a5"}},
         0,
         3,
         Between{"a1", ""}},
        // A dated task dragged above another date stays first among its own.
        {"above an earlier date",
         {{"2025-06-01", "a0"}, {"2025-06-04", "a3"}, {"2025-06-04", "a1"}},
         2,
         0,
         Between{"", "a3"}},
        // The last of its date, dropped above undated rows: still the last of its date.
        {"last dated above undated",
         {{"2025-06-04", "a0"}, {"2025-06-04", "a1"}, {nullptr, "a0"}},
         1,
         2,
         std::nullopt},
        // Undated rows form one group.
        {"among undated", {{"2025-06-04", "a0"}, {nullptr, "a0"}, {nullptr, "a1"}}, 2, 1, Between{"", "a0"}},
        // Equal keys written by two devices: no key fits between them.
        {"between equal keys", {{nullptr, "a1"}, {nullptr, "a1"}, {nullptr, "a2"}}, 2, 1, std::nullopt},
        {"past equal keys", {{nullptr, "a1"}, {nullptr, "a1"}, {nullptr, "a2"}}, 2, 0, Between{"", "a1"}},
        {"a malformed neighbour", {{nullptr, "a0"}, {nullptr, "!!"}, {nullptr, "a2"}}, 2, 1, std::nullopt},
        {"alone", {{nullptr, "a0"}}, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReorderList list(entries(c.rows));
        const std::optional<QString> key = list.keyFor(c.from, c.position);
        // On a mismatch the message shows the key that was returned, or nothing if there was none.
        ASSERT_EQ(key.has_value(), c.between.has_value()) << (key ? key->toStdString() : "");
        if (!key)
            continue;
        expectBetween(*key, *c.between);
    }
}

TEST(TasksViewReorder, UpAndDownOfEachRow)
{
    // Rows 1 and 2 share date and key, as two devices can write them.
    const ReorderList list(entries({{"2025-06-04", "a0"},
                                    {"2025-06-04", "a1"},
                                    {"2025-06-04", "a1"},
                                    {"2025-06-04", "a2"},
                                    {"2025-06-05", "a0"},
                                    {nullptr, "a0"}}));
    struct Case {
        qsizetype index;
        bool up;
        bool down;
        const char* why;
    };
    // Moving a twin past the other is possible, because the pair is then no longer around the
    // landing place: row 1 going down lands between a1 and a2. Row 0 going down or row 3 going up
    // would need a key between a1 and a1.
    const std::vector<Case> cases = {
        {0, false, false, "top of the list; down would land between the twins"},
        {1, true, true, "passes its neighbours on either side"},
        {2, true, true, "passes its neighbours on either side"},
        {3, false, false, "up would land between the twins; already last of its date"},
        {4, false, false, "alone on its date"},
        {5, false, false, "alone without a date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << ": " << c.why);
        EXPECT_EQ(list.canMoveUp(c.index), c.up);
        EXPECT_EQ(list.canMoveDown(c.index), c.down);
    }
}

TEST(TasksViewReorder, AnswersLikeTheLiteralStepsOnRandomLists)
{
    // A fixed seed, so the round, from and position in a failure message lead back to the same
    // list.
    QRandomGenerator random(20250604);
    // With so few dates and at most seven rows, groups of several rows and groups of one both come
    // up.
    const char* dues[] = {"2025-06-01", "2025-06-04", nullptr};
    // The repeated a1 makes equal neighbours more likely. Zz sorts before a0, and a0V between a0
    // and a1. Keys are drawn without regard to order, so descending neighbours occur too.
    const char* keys[] = {"a0", "a1", "a1", "a2", "a0V", "Zz"};
    for (int round = 0; round < 300; ++round) {
        std::vector<Row> rows;
        const int size = 1 + random.bounded(7);
        for (int i = 0; i < size; ++i)
            rows.push_back({dues[random.bounded(3)], keys[random.bounded(6)]});
        const QList<ReorderEntry> list = entries(rows);
        // One prepared list answers all questions of a round, so an answer must not depend on
        // those asked before it.
        const ReorderList prepared(list);
        for (qsizetype from = 0; from < size; ++from) {
            // Starts one below and ends one above the valid range of 0 to size - 1, so clamping is
            // compared at both ends.
            for (qsizetype position = -1; position <= size; ++position) {
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " from " << from << " to " << position);
                // Compares the exact key as well as its absence, so both sides must agree on the
                // two neighbours and not just on whether a move is possible.
                EXPECT_EQ(prepared.keyFor(from, position), literalReorderKey(list, from, position));
            }
        }
    }
}

TEST(TasksViewReorder, DropPosition)
{
    struct Case {
        qsizetype dragged;
        qsizetype row;
        bool lowerHalf;
        qsizetype position;
    };
    // Positions count the rows without the dragged one.
    const std::vector<Case> cases = {
        {0, 2, false, 1}, // before the row two below: after the row between
        {0, 2, true, 2},  {3, 1, false, 1}, {3, 1, true, 2}, {1, 0, false, 0},
    };
    // The lower half of a row means after it, and a row dragged from above shifts the target up by
    // one. Dragging 0 onto the lower half of 2 gives 2 + 1 - 1 = 2, while dragging 3 there onto 1
    // gives 1 + 1 = 2 with no shift.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dragged << " onto " << c.row << (c.lowerHalf ? " lower" : " upper"));
        EXPECT_EQ(dropPosition(c.dragged, c.row, c.lowerHalf), c.position);
    }
}

// ---------------------------------------------------------------------------------------
// Held rows

TEST(TasksViewHeldRows, BackAtTheirFormerIndexes)
{
    struct Case {
        const char* name;
        QStringList open;
        // The index is the row's place in the full list, counted with the other held rows, and not
        // a place among the open ones.
        QList<std::pair<qsizetype, QString>> held;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"one in the middle", {"a", "c"}, {{1, "B"}}, {"a", "B", "c"}},
        {"first and last", {"b"}, {{0, "A"}, {2, "C"}}, {"A", "b", "C"}},
        // Indexes are taken in ascending order, whatever order the holds came in.
        {"given out of order", {"a", "d"}, {{2, "C"}, {1, "B"}}, {"a", "B", "C", "d"}},
        // The list shrank meanwhile: each index is clamped to the length at its turn.
        {"clamped to the end", {"a"}, {{4, "X"}, {3, "Y"}}, {"a", "Y", "X"}},
        {"nothing left open", {}, {{2, "X"}}, {"X"}},
        {"nothing held", {"a", "b"}, {}, {"a", "b"}},
    };
    // Ascending order matters. With a and d open, B goes in at 1 and then C at 2, giving a, B, C,
    // d; putting C in first would give a, B, d, C. In the clamped case Y is lowered from 3 to 1
    // and then X from 4 to 2, so they keep their order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insertHeldRows(c.open, c.held), c.shown);
    }
}

} // namespace
} // namespace kelu::tasks
