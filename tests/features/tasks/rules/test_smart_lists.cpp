/*
 * Checks which tasks belong to the smart lists and to custom lists, in what order they are shown,
 * and which sort key a new task or list receives. The fixture fixes one user, zone and instant in
 * a context, and both the membership check and the split into a main part and a done section read
 * that context, so results do not depend on the real clock. Tasks are built from a small edit to a
 * default task, and the results are reduced to ids or list keys so that order and content are
 * compared in one step.
 */
#include "RulesTestSupport.h"
#include "features/tasks/SmartLists.h"

#include <functional>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using sync::Task;
using test::ms;
using test::task;

// Wednesday 4 June 2025, 12:00 in Berlin; the week ends on Sunday 8 June.
class SmartListTest : public ::testing::Test
{
protected:
    const TaskContext context = makeTaskContext("me", "Europe/Berlin", ms("2025-06-04T10:00:00Z"));

    // Sets the status and the completion together, since membership in today depends on both. The
    // text is stored unparsed, which lets cases pass offsets or malformed times.
    static void done(Task& t, const char* completedAt)
    {
        t.status = "done";
        t.completedAt = completedAt;
    }

    // Collects the keys in the order of kSmartLists, so the expected lists in the table must name
    // them in that order: today, week, later, auto, done.
    QStringList listsOf(const Task& t) const
    {
        QStringList in;
        for (SmartList list : kSmartLists) {
            if (isInSmartList(t, list, context))
                in << smartListKey(list);
        }
        return in;
    }

    static QStringList ids(const QList<Task>& tasks)
    {
        QStringList out;
        for (const Task& t : tasks)
            out << t.id;
        return out;
    }

    // Same for a list of pointers. The ids are copied out, so the result does not refer back to
    // the tasks.
    static QStringList ids(const QList<const Task*>& tasks)
    {
        QStringList out;
        for (const Task* t : tasks)
            out << t->id;
        return out;
    }

    // The members of a list as it shows them: its main part, then its done section.
    QStringList shown(const QList<Task>& tasks, const ListKey& key) const
    {
        // Joining both parts hides where the main part ends; tests that care about the boundary
        // must call listParts themselves.
        const ListParts parts = listParts(tasks, key, context);
        return ids(parts.main) + ids(parts.done);
    }

    // A key names either a smart list or a custom one: here the smart list is set and the list id
    // stays empty, below it is the other way round.
    static ListKey smart(SmartList list) { return ListKey{list, {}}; }
    static ListKey custom(const QString& id) { return ListKey{std::nullopt, id}; }
};

TEST_F(SmartListTest, Membership)
{
    struct Case {
        const char* name;
        std::function<void(Task&)> edit;
        QStringList lists;
    };
    // An open task is in today if due on or before 4 June, in week if due from 5 to 8 June, and in
    // later if due after that or undated. A done task goes by its completion day instead:
    // 2025-06-03T22:30Z is 00:30 on 4 June in Berlin and counts as today, while 23:59 at -05:00 is
    // 06:59 on 5 June and does not. An assignee outranks the creator in deciding whose task it is.
    const std::vector<Case> cases = {
        {"due today", [](Task& t) { t.dueDate = "2025-06-04"; }, {"today"}},
        {"overdue", [](Task& t) { t.dueDate = "2025-06-03"; }, {"today"}},
        {"doing counts as open", [](Task& t) { t.status = "doing", t.dueDate = "2025-06-03"; }, {"today"}},
        {"due tomorrow", [](Task& t) { t.dueDate = "2025-06-05"; }, {"week"}},
        {"due on Sunday", [](Task& t) { t.dueDate = "2025-06-08"; }, {"week"}},
        {"due next Monday", [](Task& t) { t.dueDate = "2025-06-09"; }, {"later"}},
        {"no date", [](Task&) {}, {"later"}},
        {"done today, was overdue",
         [](Task& t) { t.dueDate = "2025-06-01", done(t, "2025-06-04T09:00:00.000Z"); },
         {"today", "done"}},
        {"done today without a date",
         [](Task& t) { done(t, "2025-06-04T09:00:00.000Z"); },
         {"today", "done"}},
        {"done today, due next week",
         [](Task& t) { t.dueDate = "2025-06-12", done(t, "2025-06-04T09:00:00Z"); },
         {"today", "done"}},
        {"done yesterday",
         [](Task& t) { t.dueDate = "2025-06-04", done(t, "2025-06-03T12:00:00.000Z"); },
         {"done"}},
        // Dates of completion are read in the profile zone, not in UTC.
        {"done 00:30 Berlin", [](Task& t) { done(t, "2025-06-03T22:30:00.000Z"); }, {"today", "done"}},
        {"done 00:30 Berlin tomorrow", [](Task& t) { done(t, "2025-06-04T22:30:00.000Z"); }, {"done"}},
        {"done at an offset", [](Task& t) { done(t, "2025-06-04T23:59:00-05:00"); }, {"done"}},
        {"done, malformed completion", [](Task& t) { done(t, "gestern"); }, {"done"}},
        {"done, no completion", [](Task& t) { t.status = "done"; }, {"done"}},
        {"from AI, no date", [](Task& t) { t.source = "ai"; }, {"later", "auto"}},
        {"from Google, due today",
         [](Task& t) { t.source = "google", t.dueDate = "2025-06-04"; },
         {"today", "auto"}},
        {"from a meeting", [](Task& t) { t.source = "meeting", t.dueDate = "2025-06-06"; }, {"week", "auto"}},
        {"from mail", [](Task& t) { t.source = "mail"; }, {"later", "auto"}},
        {"from the palette", [](Task& t) { t.source = "command"; }, {"later"}},
        {"from AI, done", [](Task& t) { t.source = "ai", done(t, "2025-05-01T10:00:00Z"); }, {"done"}},
        {"assigned to me, made by another",
         [](Task& t) { t.createdBy = "other", t.assigneeId = "me"; },
         {"later"}},
        {"made by me, assigned to another",
         [](Task& t) { t.assigneeId = "other", t.dueDate = "2025-06-04"; },
         {}},
        {"made by another", [](Task& t) { t.createdBy = "other"; }, {}},
        {"no creator, no assignee", [](Task& t) { t.createdBy.reset(); }, {}},
        {"subtask", [](Task& t) { t.parentTaskId = "parent", t.dueDate = "2025-06-04"; }, {}},
        {"deleted", [](Task& t) { t.deletedAt = "2025-06-01T00:00:00Z", t.dueDate = "2025-06-04"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The task starts out open, undated and created by "me", so each case states only what
        // differs from that.
        EXPECT_EQ(listsOf(task("t", c.edit)), c.lists);
    }
}

TEST_F(SmartListTest, CustomListHoldsEveryTopLevelTaskFiledInIt)
{
    // The first task belongs to someone else entirely and the second was completed months ago;
    // neither keeps a task out of a custom list. Being a subtask or deleted does.
    const QList<Task> tasks = {
        task("others", [](Task& t) { t.listId = "L", t.assigneeId = "someone", t.createdBy = "someone"; }),
        task("done", [](Task& t) { t.listId = "L", done(t, "2025-01-01T00:00:00Z"); }),
        task("mine", [](Task& t) { t.listId = "L"; }),
        task("elsewhere", [](Task& t) { t.listId = "M"; }),
        task("unfiled"),
        task("subtask", [](Task& t) { t.listId = "L", t.parentTaskId = "mine"; }),
        task("deleted", [](Task& t) { t.listId = "L", t.deletedAt = "2025-06-01T00:00:00Z"; }),
    };
    // "mine" and "others" are both undated with the same untouched sort key, so the id decides
    // between them. The done task comes last because it is in the done section.
    EXPECT_EQ(shown(tasks, custom("L")), QStringList({"mine", "others", "done"}));
    // An empty list id must not gather the tasks that are filed nowhere, such as "unfiled".
    EXPECT_TRUE(shown(tasks, custom("")).isEmpty());
    EXPECT_TRUE(shown(tasks, custom("N")).isEmpty());
    // The task made by me but assigned to someone else shows in no smart list.
    for (SmartList list : kSmartLists)
        EXPECT_FALSE(isInSmartList(tasks[0], list, context));
}

TEST_F(SmartListTest, ListKeys)
{
    QStringList keys;
    for (SmartList list : kSmartLists)
        keys << smartListKey(list);
    // Fixes the texts as well as their order; the loop below then checks that each one parses back
    // to the list it came from.
    EXPECT_EQ(keys, QStringList({"today", "week", "later", "auto", "done"}));
    for (const QString& key : keys) {
        const auto parsed = parseListKey(key);
        // Must be an ASSERT: the next line dereferences both optionals, so the test has to stop
        // here if parsing failed.
        ASSERT_TRUE(parsed && parsed->smart);
        EXPECT_EQ(smartListKey(*parsed->smart), key);
    }
    const auto custom = parseListKey(customListKey(u"0190-abc"));
    ASSERT_TRUE(custom && custom->isCustom());
    EXPECT_EQ(custom->listId, "0190-abc");
    // The prefix without an id names no list, and keys are case-sensitive, so both texts are
    // rejected.
    EXPECT_FALSE(parseListKey(u"list:"));
    EXPECT_FALSE(parseListKey(u"Today"));
}

TEST_F(SmartListTest, TodayOrdersOpenByDueKeyIdThenDoneByCompletion)
{
    const QList<Task> tasks = {
        task("done-early", [](Task& t) { t.dueDate = "2025-06-04", done(t, "2025-06-04T06:00:00.000Z"); }),
        task("today-b", [](Task& t) { t.dueDate = "2025-06-04", t.sortKey = "a1"; }),
        task("done-late", [](Task& t) { done(t, "2025-06-04T09:00:00.000Z"); }),
        task("today-a", [](Task& t) { t.dueDate = "2025-06-04", t.sortKey = "a1"; }),
        task("overdue", [](Task& t) { t.dueDate = "2025-06-01", t.sortKey = "z0"; }),
        task("today-first-key", [](Task& t) { t.dueDate = "2025-06-04", t.sortKey = "Zz"; }),
        task("done-late-2", [](Task& t) { done(t, "2025-06-04T09:00:00.000Z"); }),
    };
    // "overdue" leads in spite of having the greatest key, because the due date is compared first.
    // Among those due today, "Zz" comes before "a1" since capitals sort before small letters, and
    // the equal keys of today-a and today-b leave the choice to the id. Done tasks ignore the due
    // date: 09:00 comes before 06:00.
    EXPECT_EQ(shown(tasks, smart(SmartList::Today)),
              QStringList({"overdue", "today-first-key", "today-a", "today-b", "done-late", "done-late-2",
                           "done-early"}));
}

TEST_F(SmartListTest, UndatedTasksFollowDatedOnes)
{
    const QList<Task> tasks = {
        task("undated-a0", [](Task& t) { t.listId = "L", t.sortKey = "a0"; }),
        task("later", [](Task& t) { t.listId = "L", t.dueDate = "2025-07-01", t.sortKey = "a5"; }),
        task("undated-Zz", [](Task& t) { t.listId = "L", t.sortKey = "Zz"; }),
        task("done", [](Task& t) { t.listId = "L", done(t, "2025-06-01T00:00:00Z"); }),
        task("later-earlier", [](Task& t) { t.listId = "L", t.dueDate = "2025-06-20", t.sortKey = "b00"; }),
    };
    // The key only matters between equal dates: "b00" on 20 June still precedes "a5" on 1 July.
    // The two undated tasks have no date to compare, so "Zz" goes before "a0".
    EXPECT_EQ(shown(tasks, custom("L")),
              QStringList({"later-earlier", "later", "undated-Zz", "undated-a0", "done"}));
}

TEST_F(SmartListTest, DoneListIsNewestFirstWithMissingCompletionLast)
{
    // The two tasks without a completion are given in the order b, a, so the expected a, b cannot
    // come from keeping the input order.
    const QList<Task> tasks = {
        task("no-completion-b", [](Task& t) { t.status = "done"; }),
        task("old", [](Task& t) { done(t, "2025-01-01T00:00:00.000Z"); }),
        task("no-completion-a", [](Task& t) { t.status = "done"; }),
        task("new", [](Task& t) { done(t, "2025-06-01T00:00:00.000Z"); }),
        task("open"),
    };
    EXPECT_EQ(shown(tasks, smart(SmartList::Done)),
              QStringList({"new", "old", "no-completion-a", "no-completion-b"}));
}

TEST_F(SmartListTest, MainPartAndDoneSectionPerList)
{
    // Several tasks qualify for more than one list: "open-friday" is due this week and filed in L,
    // and "done-in-list" shows both in the done list and in L.
    const QList<Task> tasks = {
        task("open-today", [](Task& t) { t.dueDate = "2025-06-04"; }),
        task("overdue", [](Task& t) { t.dueDate = "2025-06-01"; }),
        task("done-today-early", [](Task& t) { done(t, "2025-06-04T06:00:00Z"); }),
        task("done-today-late", [](Task& t) { t.dueDate = "2025-06-04", done(t, "2025-06-04T09:00:00Z"); }),
        task("done-yesterday", [](Task& t) { t.dueDate = "2025-06-03", done(t, "2025-06-03T09:00:00Z"); }),
        task("open-friday", [](Task& t) { t.dueDate = "2025-06-06", t.listId = "L"; }),
        task("done-in-list", [](Task& t) { t.listId = "L", done(t, "2025-05-01T09:00:00Z"); }),
    };
    struct Case {
        ListKey key;
        QStringList main;
        QStringList done;
    };
    // A custom list differs from today in its done section: it takes completions of any day, so
    // the one from 1 May shows in L but not in today.
    const std::vector<Case> cases = {
        // Only today's completions join today's done section, newest first.
        {smart(SmartList::Today), {"overdue", "open-today"}, {"done-today-late", "done-today-early"}},
        // Done tasks are never members of week, later or auto.
        {smart(SmartList::Week), {"open-friday"}, {}},
        {smart(SmartList::Later), {}, {}},
        // The done list shows everything in its main part and has no done section.
        {smart(SmartList::Done),
         {"done-today-late", "done-today-early", "done-yesterday", "done-in-list"},
         {}},
        {custom("L"), {"open-friday"}, {"done-in-list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.smart ? smartListKey(*c.key.smart).toStdString() : c.key.listId.toStdString());
        // The parts are compared separately, because joined ids would still match if a done task
        // slipped to the end of the main part.
        const ListParts parts = listParts(tasks, c.key, context);
        EXPECT_EQ(ids(parts.main), c.main);
        EXPECT_EQ(ids(parts.done), c.done);
    }
}

TEST_F(SmartListTest, SubtasksOpenFirstThenKey)
{
    // "s-done" has the smallest key of the three live subtasks, which shows that being open counts
    // before the key. The deleted subtask, the one of another parent and the parent itself must
    // not appear.
    const QList<Task> tasks = {
        task("s-done",
             [](Task& t) { t.parentTaskId = "p", t.sortKey = "a0", done(t, "2025-06-01T00:00:00Z"); }),
        task("s2", [](Task& t) { t.parentTaskId = "p", t.sortKey = "a2"; }),
        task("s1", [](Task& t) { t.parentTaskId = "p", t.sortKey = "a1"; }),
        task("s-deleted", [](Task& t) { t.parentTaskId = "p", t.deletedAt = "2025-06-01T00:00:00Z"; }),
        task("other-parent", [](Task& t) { t.parentTaskId = "q"; }),
        task("p", [](Task& t) { t.sortKey = "a9"; }),
    };
    EXPECT_EQ(ids(subtasksOf(tasks, u"p")), QStringList({"s1", "s2", "s-done"}));
    // Subtasks count for the next append key: the new task lands after every key.
    EXPECT_EQ(nextTaskAppendKey(tasks), "aA");
    // Above, the greatest key is "a9", and the digit after 9 is A, which gives "aA". Without tasks
    // the sequence starts at "a0".
    EXPECT_EQ(nextTaskAppendKey({}), "a0");
}

TEST(ListKeys, ANewListGoesAfterTheGreatestKey)
{
    // Builds a list with just an id and a sort key, the rest being left at its defaults.
    auto list = [](const char* id, const char* key) {
        sync::TaskList l;
        l.id = id;
        l.sortKey = key;
        return l;
    };
    // "Zz" sorts below "a0", so the greatest key is "a1" and the next is "a2". The greatest stands
    // first here, so taking the key of the last list would give a wrong result.
    EXPECT_EQ(nextListKey({list("4", "a1"), list("3", "a0"), list("5", "Zz")}), "a2");
    EXPECT_EQ(nextListKey({}), "a0");
}

} // namespace
} // namespace kelu::tasks
