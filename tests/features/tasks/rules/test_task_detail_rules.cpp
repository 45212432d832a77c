/*
 * Checks the rules that turn edits in the task detail view and moves in the matrix into actions or
 * patches, and the rule that sorts log entries into kinds for the history. The edit rules compare
 * the wanted value with the stored one and return an empty result when there is nothing to write.
 * A JSON null is different: it is a change that clears the stored field. Expected actions are
 * compared whole, name and payload, so an extra key in a patch fails a test as well.
 */
#include "RulesTestSupport.h"

#include "features/tasks/TaskDetailRules.h"
#include "support/QtPrinters.h"

#include <QJsonArray>

namespace kelu::tasks::test
{
namespace
{

using namespace Qt::StringLiterals;

TEST(DetailEdits, TitleAndNotesCommitOnlyARealChange)
{
    // The line break inside the title becomes a blank, and the blanks around it are dropped before
    // comparing.
    EXPECT_EQ(titleToCommit(u"  Angebot\nschreiben  "_s, u"Angebot"_s), u"Angebot schreiben"_s);
    EXPECT_EQ(titleToCommit(u"   "_s, u"Angebot"_s), std::nullopt) << "a cleared title keeps the stored one";
    EXPECT_EQ(titleToCommit(u" Angebot "_s, u"Angebot"_s), std::nullopt);
    // Titles are cut to 500 characters instead of being refused.
    EXPECT_EQ(titleToCommit(QString(600, u'x'), u"Angebot"_s), QString(500, u'x'));

    EXPECT_EQ(notesToCommit(u"  "_s, std::nullopt), std::nullopt) << "blank and missing are both null";
    // Blank notes over stored ones are written as null, which clears them; an empty optional would
    // leave "alt" in place.
    EXPECT_EQ(notesToCommit(u"  "_s, u"alt"_s), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(notesToCommit(u" neu \n"_s, u"alt"_s), QJsonValue(u" neu \n"_s)) << "stored as typed";
    EXPECT_EQ(notesToCommit(u"alt"_s, u"alt"_s), std::nullopt);
    // Notes have their own limit: the 20001st character is cut off.
    EXPECT_EQ(notesToCommit(QString(20001, u'n'), std::nullopt), QJsonValue(QString(20000, u'n')));
}

TEST(DetailEdits, StatusChoicesPickTheirAction)
{
    const sync::Task open = task(u"t"_s);
    const sync::Task done = task(u"t"_s, [](sync::Task& t) {
        t.status = u"done"_s;
        t.completedAt = u"2026-12-18T09:00:00Z"_s;
    });
    EXPECT_EQ(statusChange(open, u"todo"_s), std::nullopt);
    EXPECT_EQ(statusChange(open, u"done"_s), (DetailAction{u"task.complete"_s, {{u"id"_s, u"t"_s}}}));
    EXPECT_EQ(statusChange(open, u"doing"_s),
              (DetailAction{u"task.update"_s, {{u"id"_s, u"t"_s}, {u"patch"_s, QJsonObject{{u"status"_s, u"doing"_s}}}}}));
    EXPECT_EQ(statusChange(done, u"todo"_s), (DetailAction{u"task.reopen"_s, {{u"id"_s, u"t"_s}}}));
    // Going from done to doing is a plain update, so its patch has to clear completed_at itself;
    // otherwise the open task would keep its old completion. The default QJsonValue is null.
    EXPECT_EQ(statusChange(done, u"doing"_s),
              (DetailAction{u"task.update"_s,
                            {{u"id"_s, u"t"_s},
                             {u"patch"_s, QJsonObject{{u"status"_s, u"doing"_s}, {u"completed_at"_s, QJsonValue()}}}}}));
}

TEST(DetailEdits, AProjectChangeCarriesTheSubtasksAlongOneUpdateEach)
{
    // Covers the three kinds of subtask: one without an assignee, one with an assignee and a
    // deleted one.
    const sync::Task parent = task(u"p"_s, [](sync::Task& t) { t.assigneeId = u"bea"_s; });
    const QList<sync::Task> subtasks{task(u"s1"_s), task(u"s2"_s, [](sync::Task& t) { t.assigneeId = u"cem"_s; }),
                                     task(u"gone"_s, [](sync::Task& t) { t.deletedAt = u"2026-12-01T00:00:00Z"_s; })};
    const QList<DetailAction> actions = projectChange(parent, subtasks, u"proj"_s);
    const auto patchOf = [&actions](qsizetype i) { return actions[i].payload[u"patch"].toObject(); };
    // One action for the parent, then one for each subtask in order, without the deleted one. It
    // has to be an ASSERT because the checks below index into the list.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0].payload[u"id"], u"p"_s);
    // A project change also clears the assignee, but only where one is set: the parent and s2 send
    // a null, while the patch for s1 leaves the key out.
    EXPECT_EQ(patchOf(0), (QJsonObject{{u"project_id"_s, u"proj"_s}, {u"assignee_id"_s, QJsonValue()}}));
    EXPECT_EQ(patchOf(1), (QJsonObject{{u"project_id"_s, u"proj"_s}}));
    EXPECT_EQ(patchOf(2), (QJsonObject{{u"project_id"_s, u"proj"_s}, {u"assignee_id"_s, QJsonValue()}}));
    EXPECT_TRUE(projectChange(task(u"x"_s), {}, std::nullopt).isEmpty()) << "no project to no project";
}

TEST(DetailEdits, TheCreatorAsAssigneeIsStoredAsNobody)
{
    const sync::Task mine = task(u"t"_s); // created by "me"
    // No assignee already means the creator, so choosing "me" changes nothing here.
    EXPECT_EQ(assigneeChange(mine, u"me"_s), std::nullopt);
    EXPECT_EQ(assigneeChange(mine, u"bea"_s),
              (DetailAction{u"task.assign"_s, {{u"id"_s, u"t"_s}, {u"assignee_id"_s, u"bea"_s}}}));
    const sync::Task beas = task(u"t"_s, [](sync::Task& t) { t.assigneeId = u"bea"_s; });
    // Giving the task back to its creator sends null rather than the creator's id, so there is
    // just one stored form for it.
    EXPECT_EQ(assigneeChange(beas, u"me"_s),
              (DetailAction{u"task.assign"_s, {{u"id"_s, u"t"_s}, {u"assignee_id"_s, QJsonValue()}}}));
    EXPECT_EQ(assigneeChange(beas, u"bea"_s), std::nullopt);
}

TEST(History, KindsOfEntries)
{
    struct Case {
        const char* action;
        QJsonObject payload;
        const char* kind;
    };
    // Each key gets the dummy value 1, as the kind of an update is told from the keys of its
    // patch.
    const auto patch = [](std::initializer_list<const char*> keys) {
        QJsonObject p;
        for (const char* k : keys)
            p.insert(QString::fromLatin1(k), 1);
        return QJsonObject{{u"id"_s, u"t"_s}, {u"patch"_s, p}};
    };
    // An update gets a specific kind only if its keys belong together: date, time and duration all
    // count as due, but title with priority is "other". For a new subtask the viewpoint matters:
    // it is "subtask" in the history of its parent "t", and "created" where the parent is another
    // task.
    const Case cases[] = {
        {"task.create", {}, "created"},
        {"subtask.create", {{u"parent_task_id"_s, u"t"_s}}, "subtask"},
        {"subtask.create", {{u"parent_task_id"_s, u"other"_s}}, "created"},
        {"task.complete", {}, "completed"},
        {"task.reopen", {}, "reopened"},
        {"task.delete", {}, "deleted"},
        {"task.restore", {}, "restored"},
        {"task.move", {}, "moved"},
        {"task.assign", {}, "other"},
        {"task.update", patch({"title"}), "title"},
        {"task.update", patch({"status", "completed_at"}), "status"},
        {"task.update", patch({"due_date", "due_time"}), "due"},
        {"task.update", patch({"duration_min"}), "due"},
        {"task.update", patch({"recurrence_rule"}), "recurrence"},
        {"task.update", patch({"title", "priority"}), "other"},
        {"task.update", patch({"sort_key"}), "other"},
        {"task.update", patch({"assignee_id"}), "assignee"},
        {"task.update", patch({}), "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        sync::ActionLogEntry entry;
        entry.action = QString::fromLatin1(c.action);
        entry.payload = c.payload;
        EXPECT_EQ(historyKind(entry, u"t"_s), QString::fromLatin1(c.kind));
    }
}

TEST(Matrix, QuadrantsAndMoves)
{
    const TaskContext context = makeTaskContext(u"me"_s, u"Europe/Berlin"_s, ms("2026-12-18T10:00:00Z"));
    // A null date leaves the task undated, which the table needs for the case that is never
    // urgent.
    const auto dated = [](const char* due, int priority) {
        return task(u"t"_s, [due, priority](sync::Task& t) {
            if (due)
                t.dueDate = QString::fromLatin1(due);
            t.priority = priority;
        });
    };
    struct Case {
        const char* name;
        sync::Task task;
        Quadrant in;
        Quadrant to;
        std::optional<QJsonObject> patch;
    };
    // Urgent means due by tomorrow at the latest, here 19 December, and important means a priority
    // of at least 2. A move patches only what keeps the task out of the target: leaving the urgent
    // side sets the first date that is not urgent, 20 December, and becoming urgent sets today. A
    // date or priority that already fits is left out of the patch.
    const Case cases[] = {
        {"due tomorrow, low, to schedule", dated("2026-12-19", 1), Quadrant::Delegate, Quadrant::Schedule,
         QJsonObject{{u"due_date"_s, u"2026-12-20"_s}, {u"priority"_s, 2}}},
        {"overdue and high, to do", dated("2026-12-01", 3), Quadrant::Do, Quadrant::Do, std::nullopt},
        {"no date is never urgent, to delegate", dated(nullptr, 0), Quadrant::Eliminate, Quadrant::Delegate,
         QJsonObject{{u"due_date"_s, u"2026-12-18"_s}}},
        {"in two days, medium, to eliminate", dated("2026-12-20", 2), Quadrant::Schedule, Quadrant::Eliminate,
         QJsonObject{{u"priority"_s, 1}}},
        {"today, medium, to eliminate", dated("2026-12-18", 2), Quadrant::Do, Quadrant::Eliminate,
         QJsonObject{{u"due_date"_s, u"2026-12-20"_s}, {u"priority"_s, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quadrantOf(c.task, context), c.in);
        EXPECT_EQ(matrixMove(c.task, c.to, context), c.patch);
    }
    // Done tasks and subtasks do not move.
    sync::Task done = dated("2026-12-19", 1);
    // The same task while open sits in Delegate and would need a higher priority to reach Do, so
    // the empty result comes from the status and not from already being in place.
    done.status = u"done"_s;
    EXPECT_EQ(matrixMove(done, Quadrant::Do, context), std::nullopt);
    sync::Task subtask = dated(nullptr, 0);
    // Likewise, an undated top-level task with priority 0 would need both a date and a priority to
    // reach Do.
    subtask.parentTaskId = u"p"_s;
    EXPECT_EQ(matrixMove(subtask, Quadrant::Do, context), std::nullopt);
}

} // namespace
} // namespace kelu::tasks::test
