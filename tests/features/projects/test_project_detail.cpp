/*
 * Checks the lists inside a single project: the order of its milestones, the grouping of its tasks
 * by status, and the sort keys and payloads for new entries. Most inputs mix in rows that must not
 * count, such as those of another project or subtasks, often with dates or keys that would win if
 * they did. Created payloads are also run through the standard action catalogue, so a payload that
 * looks right but breaks the action's rules fails here.
 */
#include "ProjectsTestSupport.h"

#include "features/projects/ProjectDetail.h"
#include "sync/actions/Action.h"
#include "sync/actions/Catalogue.h"

namespace kelu::projects::test
{
namespace
{

// The project defaults to the shared one; passing another id makes a row that the functions must
// ignore.
sync::Milestone milestone(const QString& id, std::optional<QString> due, const QString& key,
                          const QString& projectId = kProject)
{
    sync::Milestone m;
    m.id = id;
    m.projectId = projectId;
    m.title = id;
    m.dueDate = std::move(due);
    m.sortKey = key;
    return m;
}

QStringList idsOf(const QList<sync::Milestone>& milestones)
{
    QStringList ids;
    for (const sync::Milestone& m : milestones)
        ids.append(m.id);
    return ids;
}

TEST(Milestones, DatedByDateThenUndatedThenByKey)
{
    // The rows start out of order. The two February milestones share a date and are separated by
    // their keys, a3 before a5; the undated ones follow March although a0 is a smaller key than
    // a1. The two with a2 come out in input order, which is also the order of their ids.
    QList<sync::Milestone> milestones{
        milestone(u"march"_s, u"2025-03-01"_s, u"a1"_s),
        milestone(u"undated-a2"_s, std::nullopt, u"a2"_s),
        milestone(u"feb-a5"_s, u"2025-02-01"_s, u"a5"_s),
        milestone(u"undated-a0"_s, std::nullopt, u"a0"_s),
        milestone(u"feb-a3"_s, u"2025-02-01"_s, u"a3"_s),
        milestone(u"undated-a2-twin"_s, std::nullopt, u"a2"_s),
        milestone(u"elsewhere"_s, u"2025-01-01"_s, u"Zz"_s, u"p2"_s),
        milestone(u"deleted"_s, u"2025-01-01"_s, u"a0"_s),
    };
    // The deleted row and the one from p2 have the earliest dates, so either would lead the result
    // if it were not filtered out.
    milestones.last().deletedAt = u"2025-01-14T00:00:00.000Z"_s;

    EXPECT_EQ(idsOf(projectMilestones(milestones, kProject)),
              (QStringList{u"feb-a3"_s, u"feb-a5"_s, u"march"_s, u"undated-a0"_s, u"undated-a2"_s,
                           u"undated-a2-twin"_s}));
}

TEST(Milestones, ANewOneGoesAfterTheGreatestKeyOfTheProject)
{
    QList<sync::Milestone> milestones{
        milestone(u"m1"_s, std::nullopt, u"a5"_s), milestone(u"m2"_s, u"2025-01-01"_s, u"a2"_s),
        milestone(u"elsewhere"_s, std::nullopt, u"b0"_s, u"p2"_s),
        milestone(u"bad"_s, std::nullopt, u"a00"_s), // a malformed key from elsewhere
    };
    // The greatest key in the project is a5, which gives a6. The b0 belongs to p2 and does not
    // count, and the malformed a00 must not upset the calculation. Dates play no part, and an
    // empty project starts at a0.
    EXPECT_EQ(nextMilestoneKey(milestones, kProject), u"a6"_s);
    EXPECT_EQ(nextMilestoneKey({}, kProject), u"a0"_s);

    const QJsonObject payload = milestoneCreatePayload(milestones, kProject, u"Go-live"_s);
    EXPECT_EQ(
        payload,
        (QJsonObject{{u"project_id"_s, kProject}, {u"title"_s, u"Go-live"_s}, {u"sort_key"_s, u"a6"_s}}));
    // The catalogue has the final say on whether the action accepts this shape.
    EXPECT_TRUE(sync::standardCatalogue().require(u"milestone.create").check(payload).ok());
}

TEST(ProjectTasks, ANewOneGoesAfterTheProjectTasksWithoutDate)
{
    // Only the top-level tasks of the project count: a3 leads to a4, while the subtask's a9 and
    // the other project's b5 are passed over.
    const QList<sync::Task> tasks{
        task(u"a"_s, [](sync::Task& t) { t.sortKey = u"a3"_s; }),
        task(u"b"_s, [](sync::Task& t) { t.sortKey = u"a0"_s; }),
        doneTask(u"c"_s),
        task(u"sub"_s,
             [](sync::Task& t) {
                 t.parentTaskId = u"a"_s;
                 t.sortKey = u"a9"_s;
             }),
        task(u"elsewhere"_s,
             [](sync::Task& t) {
                 t.projectId = u"p2"_s;
                 t.sortKey = u"b5"_s;
             }),
    };
    EXPECT_EQ(nextProjectTaskKey(tasks, kProject), u"a4"_s);

    const QJsonObject payload = projectTaskCreatePayload(tasks, kProject, u"Texte"_s);
    // The due date is present as an explicit null, since a default QJsonValue is null and not
    // undefined.
    EXPECT_EQ(payload, (QJsonObject{{u"title"_s, u"Texte"_s},
                                    {u"project_id"_s, kProject},
                                    {u"due_date"_s, QJsonValue()},
                                    {u"sort_key"_s, u"a4"_s}}));
    EXPECT_TRUE(sync::standardCatalogue().require(u"task.create").check(payload).ok());
}

// Returns the ids per group and appends each group's status to the given list, so both lists run
// in parallel. The ids are copied out at once, which lets a caller pass groups built from a
// temporary task list.
QList<QStringList> groupIds(const QList<ProjectTaskGroup>& groups, QStringList* statuses)
{
    QList<QStringList> ids;
    for (const ProjectTaskGroup& group : groups) {
        statuses->append(group.status);
        QStringList members;
        for (const sync::Task* t : group.tasks)
            members.append(t->id);
        ids.append(members);
    }
    return ids;
}

TEST(ProjectTaskGroups, InProgressOpenDoneEachInItsOrder)
{
    const auto doing = [](const QString& id, std::optional<QString> due, const QString& key) {
        return task(id, [&](sync::Task& t) {
            t.status = u"doing"_s;
            t.dueDate = due;
            t.sortKey = key;
        });
    };
    const auto todo = [](const QString& id, std::optional<QString> due, const QString& key) {
        return task(id, [&](sync::Task& t) {
            t.dueDate = due;
            t.sortKey = key;
        });
    };
    // The overdue task has the greatest key of the open ones, b0, yet comes first because the date
    // is compared before the key. Keys only separate the two tasks due today. Done tasks run by
    // completion time, newest first, and the subtask appears in no group although its status is
    // doing.
    const QList<sync::Task> tasks{
        doing(u"doing-undated"_s, std::nullopt, u"a0"_s),
        doing(u"doing-tomorrow"_s, day(1), u"a9"_s),
        todo(u"todo-undated"_s, std::nullopt, u"a0"_s),
        todo(u"todo-today-a5"_s, day(0), u"a5"_s),
        todo(u"todo-today-a1"_s, day(0), u"a1"_s),
        todo(u"todo-overdue"_s, day(-2), u"b0"_s),
        doneTask(u"done-older"_s, u"2025-01-10T12:00:00.000Z"_s),
        doneTask(u"done-newer"_s, u"2025-01-14T12:00:00.000Z"_s),
        task(u"sub-doing"_s,
             [](sync::Task& t) {
                 t.parentTaskId = u"todo-undated"_s;
                 t.status = u"doing"_s;
             }),
    };
    QStringList statuses;
    EXPECT_EQ(
        groupIds(projectTaskGroups(tasks, kProject), &statuses),
        (QList<QStringList>{{u"doing-tomorrow"_s, u"doing-undated"_s},
                            {u"todo-overdue"_s, u"todo-today-a1"_s, u"todo-today-a5"_s, u"todo-undated"_s},
                            {u"done-newer"_s, u"done-older"_s}}));
    // Filled by the call above, so it can only be checked after it.
    EXPECT_EQ(statuses, (QStringList{u"doing"_s, u"todo"_s, u"done"_s}));
}

TEST(ProjectTaskGroups, EmptyGroupsAreLeftOut)
{
    QStringList statuses;
    EXPECT_EQ(groupIds(projectTaskGroups({doneTask(u"x"_s)}, kProject), &statuses),
              (QList<QStringList>{{u"x"_s}}));
    EXPECT_EQ(statuses, (QStringList{u"done"_s}));
    // With no task of the project left there are no groups at all.
    EXPECT_TRUE(projectTaskGroups({task(u"other"_s, [](sync::Task& t) { t.projectId = u"p2"_s; })}, kProject)
                    .isEmpty());
}

} // namespace
} // namespace kelu::projects::test
