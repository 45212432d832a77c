/*
 * Checks what task actions plan: the operations they write, the inverse call that undoes them and
 * the entity ids they name. Tests put rows in the store, then either build a plan, which leaves
 * the store as it was, or dispatch one, which also applies it so that undo and row checks can
 * follow. The second fixture starts from a stored daily task and follows the instance that
 * completing it creates. That instance's id is derived from the series' first task and the due
 * date, and the tests on merging, undoing and completing again rest on this.
 */
#include "ActionsTestSupport.h"

#include "sync/domain/Ids.h"

namespace kelu::test
{
namespace
{

using sync::ActionCall;
using sync::OpKind;

const QString kTasks = u"tasks"_s;

class TaskActions : public ActionsTest
{
};

TEST_F(TaskActions, CreateWritesDefaultsThenGivenThenForcedFields)
{
    const sync::Mutation m = dispatch(
        u"task.create"_s,
        {{u"title"_s, u" Tee "_s}, {u"priority"_s, 2}, {u"source"_s, u"ai"_s}, {u"notes"_s, QJsonValue()}});
    const QString id = nthId(1);
    ASSERT_EQ(m.ops.size(), 1);
    EXPECT_EQ(m.ops[0].kind, OpKind::Insert);
    // The title loses its outer blanks, the given priority 2 replaces the default of 0, and a null
    // given for notes is written as null instead of being dropped. Objects compare by key, so this
    // also rules out extra fields.
    EXPECT_EQ(m.ops[0].values, (QJsonObject{{u"status"_s, u"todo"_s},
                                            {u"priority"_s, 2},
                                            {u"title"_s, u"Tee"_s},
                                            {u"source"_s, u"ai"_s},
                                            {u"notes"_s, QJsonValue()},
                                            {u"created_by"_s, kUser},
                                            {u"sort_key"_s, u"a0"_s}}));
    EXPECT_EQ(m.inverse, (ActionCall{u"task.delete"_s, {{u"id"_s, id}}}));
    EXPECT_EQ(m.entityIds, QStringList{id});

    // A chosen id and key are kept.
    const sync::Mutation chosen =
        build(u"task.create"_s, {{u"id"_s, rowId(7)}, {u"title"_s, u"B"_s}, {u"sort_key"_s, u"Zz"_s}});
    EXPECT_EQ(chosen.ops[0].id, rowId(7));
    // Zz sorts before a0, since capitals come before small letters in code order, and is still
    // taken as given.
    EXPECT_EQ(chosen.ops[0].values.value(u"sort_key"), u"Zz"_s);
}

// The parent is looked up in the store. One that has a parent_task_id itself is refused, while one
// the store does not hold is accepted.
TEST_F(TaskActions, SubtaskTakesItsParentsProjectAndRefusesDeeperNesting)
{
    const QString project = rowId(9);
    put(kTasks, {{u"id"_s, rowId(1)}, {u"title"_s, u"Parent"_s}, {u"project_id"_s, project}});
    put(kTasks, {{u"id"_s, rowId(2)}, {u"title"_s, u"Child"_s}, {u"parent_task_id"_s, rowId(1)}});

    const sync::Mutation m = dispatch(
        u"subtask.create"_s,
        {{u"parent_task_id"_s, rowId(1)}, {u"title"_s, u"Step"_s}, {u"due_date"_s, u"2024-05-01"_s}});
    EXPECT_EQ(m.ops[0].values, (QJsonObject{{u"status"_s, u"todo"_s},
                                            {u"priority"_s, 0},
                                            {u"created_by"_s, kUser},
                                            {u"parent_task_id"_s, rowId(1)},
                                            {u"title"_s, u"Step"_s},
                                            {u"sort_key"_s, u"a0"_s},
                                            {u"due_date"_s, u"2024-05-01"_s},
                                            {u"project_id"_s, project}}));
    EXPECT_EQ(m.entityIds, (QStringList{nthId(1), rowId(1)}));

    const sync::Mutation orphan =
        build(u"subtask.create"_s, {{u"parent_task_id"_s, rowId(5)}, {u"title"_s, u"S"_s}});
    // value() of a missing key gives Undefined, which is not equal to the null of QJsonValue().
    // The check therefore passes only if project_id is written as an explicit null.
    EXPECT_EQ(orphan.ops[0].values.value(u"project_id"), QJsonValue());

    try {
        build(u"subtask.create"_s, {{u"parent_task_id"_s, rowId(2)}, {u"title"_s, u"Too deep"_s}});
        FAIL() << "a subtask under a subtask was planned";
    } catch (const sync::DispatchError& e) {
        EXPECT_EQ(e.reason(), sync::DispatchError::Reason::Unfit);
        EXPECT_EQ(e.message(), u"Unteraufgaben haben keine Unteraufgaben"_s);
    }
}

TEST_F(TaskActions, UpdatesUndoToTheStoredValues)
{
    const QString id = rowId(1);
    const QString list = rowId(3);
    const QString person = rowId(4);
    // The row has no list_id, so undoing a move into a list must write null to take the task out
    // again.
    put(kTasks, {{u"id"_s, id},
                 {u"title"_s, u"T"_s},
                 {u"status"_s, u"done"_s},
                 {u"completed_at"_s, u"2024-05-01T10:00:00.000Z"_s},
                 {u"sort_key"_s, u"a3"_s},
                 {u"assignee_id"_s, person}});
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        QJsonObject written;
        ActionCall inverse;
        QStringList entityIds;
    };
    // The cases share one stored row, which works because build applies nothing. Otherwise the
    // last case would find the assignee cleared by the one before it, and its inverse would name
    // null instead of person. Reopening is undone with task.update because that brings back the
    // stored completion time, while completing again would write the current one.
    const Case cases[] = {
        {"reopen",
         u"task.reopen"_s,
         {{u"id"_s, id}},
         {{u"status"_s, u"todo"_s}, {u"completed_at"_s, QJsonValue()}},
         {u"task.update"_s,
          {{u"id"_s, id},
           {u"patch"_s,
            QJsonObject{{u"status"_s, u"done"_s}, {u"completed_at"_s, u"2024-05-01T10:00:00.000Z"_s}}}}},
         {id}},
        {"move into a list; the missing list reads as null",
         u"task.move"_s,
         {{u"id"_s, id}, {u"sort_key"_s, u"a1V"_s}, {u"list_id"_s, list}},
         {{u"sort_key"_s, u"a1V"_s}, {u"list_id"_s, list}},
         {u"task.update"_s,
          {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"sort_key"_s, u"a3"_s}, {u"list_id"_s, QJsonValue()}}}}},
         {id}},
        {"unassign",
         u"task.assign"_s,
         {{u"id"_s, id}, {u"assignee_id"_s, QJsonValue()}},
         {{u"assignee_id"_s, QJsonValue()}},
         {u"task.assign"_s, {{u"id"_s, id}, {u"assignee_id"_s, person}}},
         {id}},
        {"assign names the assignee",
         u"task.assign"_s,
         {{u"id"_s, id}, {u"assignee_id"_s, kUser}},
         {{u"assignee_id"_s, kUser}},
         {u"task.assign"_s, {{u"id"_s, id}, {u"assignee_id"_s, person}}},
         {id, kUser}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sync::Mutation m = build(c.action, c.payload);
        ASSERT_EQ(m.ops.size(), 1);
        EXPECT_EQ(m.ops[0].kind, OpKind::Update);
        EXPECT_EQ(m.ops[0].values, c.written);
        EXPECT_EQ(m.inverse, c.inverse);
        // A new assignee is listed after the task, but a null one adds nothing, so unassigning
        // names just the task.
        EXPECT_EQ(m.entityIds, c.entityIds);
    }
}

// An inverse is made of the former values, and without a stored row there are none. Callers
// therefore have to check that a mutation has an inverse before they undo it.
TEST_F(TaskActions, ActionsOnUnknownRowsStillPlanButCannotBeUndone)
{
    const QString unknown = rowId(8);
    const std::pair<QString, QJsonObject> cases[] = {
        {u"task.complete"_s, {{u"id"_s, unknown}}},
        {u"task.reopen"_s, {{u"id"_s, unknown}}},
        {u"task.move"_s, {{u"id"_s, unknown}, {u"sort_key"_s, u"a1"_s}}},
        {u"task.assign"_s, {{u"id"_s, unknown}, {u"assignee_id"_s, QJsonValue()}}},
    };
    for (const auto& [action, payload] : cases) {
        SCOPED_TRACE(action.toStdString());
        const sync::Mutation m = build(action, payload);
        EXPECT_EQ(m.ops.size(), 1);
        EXPECT_FALSE(m.inverse.has_value());
    }
}

TEST_F(TaskActions, DeleteAndRestoreUndoEachOther)
{
    put(kTasks, {{u"id"_s, rowId(1)}, {u"title"_s, u"T"_s}});
    const sync::Mutation del = dispatch(u"task.delete"_s, {{u"id"_s, rowId(1)}});
    EXPECT_TRUE(deleted(kTasks, rowId(1)));
    EXPECT_EQ(del.inverse, (ActionCall{u"task.restore"_s, {{u"id"_s, rowId(1)}}}));
    // undo returns the mutation it dispatched, so that mutation's own inverse serves as a redo.
    const sync::Mutation restore = undo(del);
    EXPECT_FALSE(deleted(kTasks, rowId(1)));
    EXPECT_EQ(restore.inverse, (ActionCall{u"task.delete"_s, {{u"id"_s, rowId(1)}}}));
}

// A daily task due 2024-05-01, as two devices hold it.
class RepeatingTask : public ActionsTest
{
protected:
    void SetUp() override { put(kTasks, repeating()); }

    static QJsonObject repeating()
    {
        return {{u"id"_s, rowId(1)},
                {u"title"_s, u"Gießen"_s},
                {u"status"_s, u"todo"_s},
                {u"priority"_s, 2},
                {u"list_id"_s, rowId(3)},
                {u"due_date"_s, u"2024-05-01"_s},
                {u"due_time"_s, u"07:30"_s},
                {u"recurrence_rule"_s, u"FREQ=DAILY"_s},
                {u"sort_key"_s, u"a5"_s},
                {u"source"_s, u"ai"_s},
                {u"completed_at"_s, QJsonValue()}};
    }

    const QString task = rowId(1);
    // Derived from the first task and the day after its due date, so tests can name the instance
    // before it exists. Origin and date must match those of the planned insert.
    const QString nextId = sync::repeatInstanceId(rowId(1), u"2024-05-02"_s);
};

TEST_F(RepeatingTask, CompletingMakesTheNextInstance)
{
    const sync::Mutation m = dispatch(u"task.complete"_s, {{u"id"_s, task}});
    ASSERT_EQ(m.ops.size(), 2);
    EXPECT_EQ(m.ops[0].values, (QJsonObject{{u"status"_s, u"done"_s}, {u"completed_at"_s, kNowIso}}));
    EXPECT_EQ(m.ops[1].kind, OpKind::Insert);
    EXPECT_EQ(m.ops[1].id, nextId);
    EXPECT_EQ(m.ops[1].values, (QJsonObject{{u"title"_s, u"Gießen"_s},
                                            {u"priority"_s, 2},
                                            {u"list_id"_s, rowId(3)},
                                            {u"due_time"_s, u"07:30"_s},
                                            {u"recurrence_rule"_s, u"FREQ=DAILY"_s},
                                            {u"sort_key"_s, u"a5"_s},
                                            {u"status"_s, u"todo"_s},
                                            {u"source"_s, u"manual"_s},
                                            {u"created_by"_s, kUser},
                                            {u"due_date"_s, u"2024-05-02"_s},
                                            {u"recurrence_origin_id"_s, task}}));
    EXPECT_EQ(m.entityIds, (QStringList{task, nextId}));
    EXPECT_EQ(
        m.inverse,
        (ActionCall{u"task.uncomplete"_s,
                    {{u"id"_s, task},
                     {u"patch"_s, QJsonObject{{u"status"_s, u"todo"_s}, {u"completed_at"_s, QJsonValue()}}},
                     {u"remove_id"_s, nextId}}}));
}

TEST_F(RepeatingTask, TwoDevicesCompletingTheSameOccurrenceMakeOneInstance)
{
    // The second device holds an instance of the same series: the origin decides the id.
    core::ManualClock otherClock{kNow + 5};
    sync::RowStore otherStore{otherClock};
    sync::Hlc otherHlc{otherClock, u"other"_s};
    // If the instance's id were drawn from this source, it would be row 99 and the two devices
    // would not agree on it.
    sync::IdSource otherIds = [] { return rowId(99); };
    otherStore.put(kTasks, repeating());

    const sync::Mutation here = dispatch(u"task.complete"_s, {{u"id"_s, task}});
    const sync::Mutation there = sync::buildMutation(
        fullCatalogue().require(u"task.complete"_s), {{u"id"_s, task}},
        sync::BuildContext{kUser, sync::Actor::User, otherStore, otherHlc, otherIds, otherClock});
    EXPECT_EQ(here.ops[1].id, there.ops[1].id);

    // Once both arrive in one store the second insert merges into the first row.
    store.apply(there);
    EXPECT_EQ(store.all(kTasks).size(), 2);

    // A later instance of the series keeps naming the series' first task.
    const sync::Mutation again = dispatch(u"task.complete"_s, {{u"id"_s, nextId}});
    // Completing the instance due on 05-02 gives one for 05-03, with an id derived from task and
    // not from nextId. Deriving it from the row just completed would start a new series with each
    // instance.
    EXPECT_EQ(again.ops[1].id, sync::repeatInstanceId(task, u"2024-05-03"_s));
    EXPECT_EQ(again.ops[1].values.value(u"recurrence_origin_id"), task);
}

// Undo marks the instance as deleted but keeps its row. The second completion derives the same id,
// finds that row and has to revive it instead of inserting it.
TEST_F(RepeatingTask, UndoRemovesTheInstanceAndCompletingAgainRestoresIt)
{
    const sync::Mutation done = dispatch(u"task.complete"_s, {{u"id"_s, task}});
    undo(done);
    EXPECT_EQ(row(kTasks, task).value(u"status"), u"todo"_s);
    EXPECT_EQ(row(kTasks, task).value(u"completed_at"), QJsonValue());
    EXPECT_TRUE(deleted(kTasks, nextId));

    const sync::Mutation redone = dispatch(u"task.complete"_s, {{u"id"_s, task}});
    // The task's update comes first, then the restore of the instance, then an update of the
    // revived row.
    ASSERT_EQ(redone.ops.size(), 3);
    EXPECT_EQ(redone.ops[1].kind, OpKind::Restore);
    EXPECT_EQ(redone.ops[1].id, nextId);
    EXPECT_EQ(redone.ops[2].kind, OpKind::Update);
    EXPECT_EQ(redone.ops[2].id, nextId);
    EXPECT_FALSE(deleted(kTasks, nextId));
    EXPECT_EQ(row(kTasks, nextId).value(u"due_date"), u"2024-05-02"_s);
    EXPECT_EQ(store.allIncludingDeleted(kTasks).size(), 2);
}

// Completing has to work even when no next instance can be planned. Unusable stored values lead to
// a plain update of the task, not to an error.
TEST_F(RepeatingTask, NoInstanceWhenTheTaskCannotRepeatNow)
{
    struct Case {
        const char* name;
        QJsonObject changes;
    };
    const Case cases[] = {
        {"already done", {{u"status"_s, u"done"_s}, {u"completed_at"_s, u"2024-05-01T08:00:00.000Z"_s}}},
        {"subtask", {{u"parent_task_id"_s, rowId(2)}}},
        {"no date", {{u"due_date"_s, QJsonValue()}}},
        {"rule the repeat rules do not know", {{u"recurrence_rule"_s, u"FREQ=YEARLY"_s}}},
        {"malformed stored rule", {{u"recurrence_rule"_s, 7}}},
        {"malformed stored date", {{u"due_date"_s, u"01.05.2024"_s}}},
        {"deleted", {{u"deleted_at"_s, u"2024-05-01T08:00:00.000Z"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject stored = repeating();
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            stored.insert(it.key(), it.value());
        put(kTasks, stored);
        const sync::Mutation m = build(u"task.complete"_s, {{u"id"_s, task}});
        ASSERT_EQ(m.ops.size(), 1);
        // This holds for the task that was already done too: its completion time of 08:00 gives
        // way to the current one.
        EXPECT_EQ(m.ops[0].values.value(u"completed_at"), kNowIso);
        EXPECT_EQ(m.entityIds, QStringList{task});
        // Reading an empty optional is undefined, hence the ASSERT. The deleted row still has an
        // inverse, unlike a row the store does not know.
        ASSERT_TRUE(m.inverse.has_value());
        EXPECT_FALSE(m.inverse->payload.contains(u"remove_id"));
        EXPECT_EQ(m.inverse->payload.value(u"patch").toObject().value(u"status"), stored.value(u"status"));
    }
}

} // namespace
} // namespace kelu::test
