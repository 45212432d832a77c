/*
 * Checks the plans and the undo of actions on lists, clients, projects and milestones. Where the
 * plan itself is the subject, tables of payloads go through build() and the operation, inverse and
 * entity ids are compared. Where the effect on stored rows counts, dispatch() applies the action,
 * undo() runs the inverse of the mutation it is given, and the store is read after them. undo()
 * returns a mutation too, so undoing that one brings the removed rows back. Inverses draw on the
 * rows as stored before the change, so tests put those rows first.
 */
#include "ActionsTestSupport.h"

namespace kelu::test
{
namespace
{

using sync::ActionCall;
using sync::OpKind;

class CatalogueActions : public ActionsTest
{
};

TEST_F(CatalogueActions, CreatesInsertDefaultsGivenAndForcedFields)
{
    const QString id = nthId(1);
    const QString project = rowId(5);
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        QString table;
        QJsonObject values;
        QString inverse;
        QStringList entityIds;
    };
    // Values come from three places: defaults for what the payload leaves out, the payload's own
    // fields, and fields the action sets itself, such as owner_id from the current user. A given
    // colour, note or sort key replaces its default. With no sort key given, the new row gets a0.
    // The milestone also names its project among the touched ids.
    const Case cases[] = {
        {"list",
         u"list.create"_s,
         {{u"name"_s, u" Einkauf "_s}},
         u"lists"_s,
         {{u"owner_id"_s, kUser}, {u"name"_s, u"Einkauf"_s}, {u"sort_key"_s, u"a0"_s}},
         u"list.delete"_s,
         {id}},
        {"client with defaults",
         u"client.create"_s,
         {{u"name"_s, u"Acme"_s}},
         u"clients"_s,
         {{u"color"_s, u"#8FA8FF"_s},
          {u"notes"_s, QJsonValue()},
          {u"sort_key"_s, u"a0"_s},
          {u"name"_s, u"Acme"_s},
          {u"owner_id"_s, kUser}},
         u"client.delete"_s,
         {id}},
        {"client with given fields",
         u"client.create"_s,
         {{u"name"_s, u"Acme"_s}, {u"color"_s, u"#5CCB8A"_s}, {u"notes"_s, u"n"_s}, {u"sort_key"_s, u"a4"_s}},
         u"clients"_s,
         {{u"color"_s, u"#5CCB8A"_s},
          {u"notes"_s, u"n"_s},
          {u"sort_key"_s, u"a4"_s},
          {u"name"_s, u"Acme"_s},
          {u"owner_id"_s, kUser}},
         u"client.delete"_s,
         {id}},
        {"milestone",
         u"milestone.create"_s,
         {{u"project_id"_s, project}, {u"title"_s, u"Beta"_s}},
         u"milestones"_s,
         {{u"due_date"_s, QJsonValue()},
          {u"sort_key"_s, u"a0"_s},
          {u"project_id"_s, project},
          {u"title"_s, u"Beta"_s}},
         u"milestone.delete"_s,
         {id, project}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case draws the same id, so one expected id serves the operation, the inverse and
        // the entity ids.
        ids = [] { return nthId(1); };
        const sync::Mutation m = build(c.action, c.payload);
        ASSERT_EQ(m.ops.size(), 1);
        EXPECT_EQ(m.ops[0].kind, OpKind::Insert);
        EXPECT_EQ(m.ops[0].table, c.table);
        EXPECT_EQ(m.ops[0].id, id);
        EXPECT_EQ(m.ops[0].values, c.values);
        // Undoing a create needs no more than the new row's id, whatever fields were written.
        EXPECT_EQ(m.inverse, (ActionCall{c.inverse, {{u"id"_s, id}}}));
        EXPECT_EQ(m.entityIds, c.entityIds);
    }
}

TEST_F(CatalogueActions, FieldUpdatesUndoToTheStoredValues)
{
    const QString id = rowId(1);
    const QString client = rowId(2);
    // The rows share one id across four tables, so a plan that looked in the wrong table would
    // find other fields and give a wrong inverse.
    put(u"lists"_s, {{u"id"_s, id}, {u"name"_s, u"Alt"_s}, {u"sort_key"_s, u"a2"_s}});
    put(u"clients"_s, {{u"id"_s, id}, {u"name"_s, u"Acme"_s}, {u"color"_s, u"#8FA8FF"_s}});
    put(u"projects"_s,
        {{u"id"_s, id}, {u"name"_s, u"P"_s}, {u"status_override"_s, u"at_risk"_s}, {u"client_id"_s, client}});
    put(u"milestones"_s, {{u"id"_s, id}, {u"title"_s, u"M"_s}, {u"due_date"_s, u"2024-06-01"_s}});
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        QString table;
        QJsonObject written;
        QJsonObject inverse;
        QStringList entityIds;
    };
    // The inverse covers the fields being changed and no others, and a field missing from the
    // stored row goes back to null: the client has no notes, so undoing its patch sets notes to
    // null. Payload and column names can differ, as status is written to status_override. A newly
    // assigned client joins the touched ids, while the former client of a project taken off it
    // doesn't.
    const Case cases[] = {
        {"rename list",
         u"list.rename"_s,
         {{u"id"_s, id}, {u"name"_s, u" Neu "_s}},
         u"lists"_s,
         {{u"name"_s, u"Neu"_s}},
         {{u"id"_s, id}, {u"name"_s, u"Alt"_s}},
         {id}},
        {"move list",
         u"list.move"_s,
         {{u"id"_s, id}, {u"sort_key"_s, u"a1"_s}},
         u"lists"_s,
         {{u"sort_key"_s, u"a1"_s}},
         {{u"id"_s, id}, {u"sort_key"_s, u"a2"_s}},
         {id}},
        {"list to a client",
         u"list.assign_client"_s,
         {{u"id"_s, id}, {u"client_id"_s, client}},
         u"lists"_s,
         {{u"client_id"_s, client}},
         {{u"id"_s, id}, {u"client_id"_s, QJsonValue()}},
         {id, client}},
        {"client patch",
         u"client.update"_s,
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"name"_s, u"Beta"_s}, {u"notes"_s, u"x"_s}}}},
         u"clients"_s,
         {{u"name"_s, u"Beta"_s}, {u"notes"_s, u"x"_s}},
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"name"_s, u"Acme"_s}, {u"notes"_s, QJsonValue()}}}},
         {id}},
        {"back to the computed status",
         u"project.set_status"_s,
         {{u"id"_s, id}, {u"status"_s, QJsonValue()}},
         u"projects"_s,
         {{u"status_override"_s, QJsonValue()}},
         {{u"id"_s, id}, {u"status"_s, u"at_risk"_s}},
         {id}},
        {"project off its client",
         u"project.assign_client"_s,
         {{u"id"_s, id}, {u"client_id"_s, QJsonValue()}},
         u"projects"_s,
         {{u"client_id"_s, QJsonValue()}},
         {{u"id"_s, id}, {u"client_id"_s, client}},
         {id}},
        {"project patch",
         u"project.update"_s,
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"target_date"_s, u"2024-09-01"_s}}}},
         u"projects"_s,
         {{u"target_date"_s, u"2024-09-01"_s}},
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"target_date"_s, QJsonValue()}}}},
         {id}},
        {"milestone patch",
         u"milestone.update"_s,
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"due_date"_s, QJsonValue()}}}},
         u"milestones"_s,
         {{u"due_date"_s, QJsonValue()}},
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"due_date"_s, u"2024-06-01"_s}}}},
         {id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sync::Mutation m = build(c.action, c.payload);
        ASSERT_EQ(m.ops.size(), 1);
        EXPECT_EQ(m.ops[0].table, c.table);
        EXPECT_EQ(m.ops[0].kind, OpKind::Update);
        EXPECT_EQ(m.ops[0].values, c.written);
        EXPECT_EQ(m.inverse, (ActionCall{c.action, c.inverse}));
        EXPECT_EQ(m.entityIds, c.entityIds);

        // Without the stored row there is nothing to go back to.
        QJsonObject elsewhere = c.payload;
        // Replaces the id in a copy, as the case itself is const. The call still has to give a
        // plan for the unknown row, just without an inverse.
        elsewhere.insert(u"id"_s, rowId(77));
        EXPECT_FALSE(build(c.action, elsewhere).inverse.has_value());
    }
}

TEST_F(CatalogueActions, ArchiveAndCompleteUndoToTheFormerStateNotTheFormerTime)
{
    const QString earlier = u"2024-01-01T00:00:00.000Z"_s;
    const QString client = rowId(1);
    const QString milestone = rowId(2);
    // The client is archived already, so archiving it again writes a new time over the earlier one
    // and the state to go back to is still archived.
    put(u"clients"_s, {{u"id"_s, client}, {u"name"_s, u"Acme"_s}, {u"archived_at"_s, earlier}});
    put(u"milestones"_s, {{u"id"_s, milestone}, {u"title"_s, u"M"_s}});

    const sync::Mutation archived = dispatch(u"client.archive"_s, {{u"id"_s, client}, {u"archived"_s, true}});
    EXPECT_EQ(row(u"clients"_s, client).value(u"archived_at"), kNowIso);
    // The inverse carries a yes or no and no time. Here it equals the original call, because the
    // former state was archived too.
    EXPECT_EQ(archived.inverse,
              (ActionCall{u"client.archive"_s, {{u"id"_s, client}, {u"archived"_s, true}}}));
    undo(archived);
    // Undo archives the client again instead of restoring the January time, so the check asks for
    // some time and not for a certain one.
    EXPECT_TRUE(row(u"clients"_s, client).value(u"archived_at").isString());

    const sync::Mutation done = dispatch(u"milestone.complete"_s, {{u"id"_s, milestone}, {u"done"_s, true}});
    EXPECT_TRUE(row(u"milestones"_s, milestone).value(u"done_at").isString());
    EXPECT_EQ(done.inverse,
              (ActionCall{u"milestone.complete"_s, {{u"id"_s, milestone}, {u"done"_s, false}}}));
    undo(done);
    // A missing key would read as undefined, which differs from null, so done_at has to be present
    // and cleared.
    EXPECT_EQ(row(u"milestones"_s, milestone).value(u"done_at"), QJsonValue());
}

TEST_F(CatalogueActions, ProjectCreateTakesStartTasksAndMilestonesInOneMutation)
{
    QJsonArray tasks;
    // Twenty is the most start tasks the action takes, so this is the largest run of task keys one
    // call can ask for.
    for (int i = 0; i < 20; ++i)
        tasks.append(QJsonObject{{u"title"_s, u"Task %1"_s.arg(i)}});
    const QJsonArray milestones{QJsonObject{{u"title"_s, u"Alpha"_s}, {u"due_date"_s, u"2024-06-01"_s}},
                                QJsonObject{{u"title"_s, u"Beta"_s}}};
    const sync::Mutation m = dispatch(u"project.create"_s, {{u"name"_s, u" Umzug "_s},
                                                            {u"template_key"_s, u"launch"_s},
                                                            {u"tasks"_s, tasks},
                                                            {u"milestones"_s, milestones}});
    const QString project = nthId(1);
    // One project, twenty tasks and two milestones make 23 operations. Their order is fixed: the
    // project at 0, tasks at 1 to 20, milestones at 21 and 22. The checks below rely on these
    // positions.
    ASSERT_EQ(m.ops.size(), 23);
    EXPECT_EQ(m.ops[0].values, (QJsonObject{{u"owner_id"_s, kUser},
                                            {u"name"_s, u"Umzug"_s},
                                            {u"color"_s, u"#8FA8FF"_s},
                                            {u"target_date"_s, QJsonValue()},
                                            {u"template_key"_s, u"launch"_s},
                                            {u"status_override"_s, QJsonValue()}}));
    EXPECT_EQ(m.ops[1].values, (QJsonObject{{u"status"_s, u"todo"_s},
                                            {u"priority"_s, 0},
                                            {u"title"_s, u"Task 0"_s},
                                            {u"project_id"_s, project},
                                            {u"created_by"_s, kUser},
                                            {u"sort_key"_s, u"a0"_s}}));
    // Each run of keys ascends from the first key in the order given.
    QStringList taskKeys;
    QJsonArray taskIds;
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(m.ops[i].table, u"tasks"_s);
        taskKeys.append(m.ops[i].values.value(u"sort_key").toString());
        taskIds.append(m.ops[i].id);
    }
    QStringList sorted = taskKeys;
    // The keys are compared as text, and twenty of them go past a9. Plain counting would fail
    // here, since a10 sorts before a2.
    sorted.sort();
    EXPECT_EQ(sorted, taskKeys);
    EXPECT_EQ(taskKeys[1], u"a1"_s);
    // Equal neighbours would survive the sorted comparison, so the size of the set rules out
    // repeated keys.
    EXPECT_EQ(taskKeys.size(), QSet<QString>(taskKeys.begin(), taskKeys.end()).size());
    EXPECT_EQ(m.ops[21].values, (QJsonObject{{u"project_id"_s, project},
                                             {u"title"_s, u"Alpha"_s},
                                             {u"due_date"_s, u"2024-06-01"_s},
                                             {u"sort_key"_s, u"a0"_s}}));
    // Milestones have their own run of keys, starting again at a0 and not after the last task.
    EXPECT_EQ(m.ops[22].values.value(u"sort_key"), u"a1"_s);
    EXPECT_EQ(m.ops[22].values.value(u"due_date"), QJsonValue());

    const QJsonArray milestoneIds{m.ops[21].id, m.ops[22].id};
    // The inverse lists the ids generated for the start rows, in the order of their operations, so
    // that undo can remove exactly what this call created.
    EXPECT_EQ(
        m.inverse,
        (ActionCall{u"project.delete"_s,
                    {{u"id"_s, project}, {u"task_ids"_s, taskIds}, {u"milestone_ids"_s, milestoneIds}}}));
    EXPECT_EQ(m.entityIds.size(), 23);

    // Undo takes the project with its start rows away, and undoing that brings them back.
    const sync::Mutation removed = undo(m);
    EXPECT_TRUE(store.all(u"projects"_s).isEmpty());
    EXPECT_TRUE(store.all(u"tasks"_s).isEmpty());
    EXPECT_TRUE(store.all(u"milestones"_s).isEmpty());
    // Restoring takes the same payload as deleting, so the ids of the start rows survive both
    // directions.
    EXPECT_EQ(removed.inverse, (ActionCall{u"project.restore"_s, m.inverse->payload}));
    undo(removed);
    EXPECT_EQ(store.all(u"tasks"_s).size(), 20);
    EXPECT_EQ(store.all(u"milestones"_s).size(), 2);
}

// Deleting plans one operation for the row itself and none for rows that point to it: the list
// keeps its client_id and the task its list_id.
TEST_F(CatalogueActions, DeletingAClientOrListLeavesItsRowsInPlace)
{
    const QString client = rowId(1);
    put(u"clients"_s, {{u"id"_s, client}, {u"name"_s, u"Acme"_s}});
    put(u"lists"_s, {{u"id"_s, rowId(2)}, {u"name"_s, u"L"_s}, {u"client_id"_s, client}});
    put(u"tasks"_s, {{u"id"_s, rowId(3)}, {u"title"_s, u"T"_s}, {u"list_id"_s, rowId(2)}});

    const sync::Mutation c = dispatch(u"client.delete"_s, {{u"id"_s, client}});
    const sync::Mutation l = dispatch(u"list.delete"_s, {{u"id"_s, rowId(2)}});
    EXPECT_EQ(c.ops.size(), 1);
    EXPECT_EQ(l.ops.size(), 1);
    // The task has to be there still, although both its list and that list's client are gone.
    EXPECT_EQ(store.all(u"tasks"_s).size(), 1);
    // Undo runs in reverse order, the list before the client, as a user stepping back would do it.
    undo(l);
    undo(c);
    EXPECT_EQ(store.all(u"clients"_s).size(), 1);
    EXPECT_EQ(store.all(u"lists"_s).size(), 1);
}

} // namespace
} // namespace kelu::test
