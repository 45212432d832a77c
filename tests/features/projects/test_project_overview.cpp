/*
 * Checks the calculations behind the project overview: the timeline window and the place of dates
 * in it, the key figures, the next milestone, and the board's columns, moves and choice of
 * project. These functions work on lists and dates that the tests pass in, so today is an argument
 * and not read from a clock. Summaries and cards refer to records by pointer, which is why the
 * records sit in named lists that outlive the results.
 */
#include "ProjectsTestSupport.h"

#include "features/projects/ProjectOverview.h"

#include <QJsonDocument>

namespace kelu::projects
{
namespace
{

using namespace test;

TEST(Timeline, FourWholeMonthsAcrossAYearChange)
{
    // The window opens on the first of the month of the given day and runs through the end of the
    // third month after it, here November to February with 120 days.
    const TimelineWindow window = timelineWindow(QDate(2025, 11, 20));
    EXPECT_EQ(window.first, QDate(2025, 11, 1));
    EXPECT_EQ(window.last, QDate(2026, 2, 28));
    EXPECT_EQ(window.days, 30 + 31 + 31 + 28);
    ASSERT_EQ(window.months.size(), 4);
    QList<int> days;
    for (const TimelineMonth& month : window.months)
        days << month.days;
    EXPECT_EQ(days, (QList<int>{30, 31, 31, 28}));
    // Positions and widths are fractions of the whole window. January starts after 30 + 31 = 61
    // days, and the last month has to end at exactly 1.
    EXPECT_DOUBLE_EQ(window.months[2].start, 61.0 / 120);
    EXPECT_DOUBLE_EQ(window.months[3].start + window.months[3].width, 1.0);

    struct Case {
        QDate date;
        // The table needs a plain number, so a negative one stands for an empty result; real
        // positions lie between 0 and 1.
        double expected; // −1: no marker
    };
    const Case cases[] = {
        {QDate(2025, 11, 20), 19.5 / 120}, // today: days since the first of the month + 0.5
        {QDate(2025, 11, 1), 0.5 / 120},
        {QDate(2026, 1, 1), 61.5 / 120},
        {QDate(2026, 2, 28), 119.5 / 120},
        {QDate(2026, 3, 1), -1},  // just after the window
        {QDate(2026, 4, 20), -1}, // five months ahead
        {QDate(2025, 10, 31), -1},
        {QDate(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const std::optional<double> position = timelinePosition(window, c.date);
        if (c.expected < 0) {
            EXPECT_FALSE(position);
        } else {
            // With value_or an unexpectedly missing position fails the comparison instead of
            // throwing.
            EXPECT_DOUBLE_EQ(position.value_or(-1), c.expected);
        }
    }
    // A leap February.
    EXPECT_EQ(timelineWindow(QDate(2028, 2, 29)).days, 29 + 31 + 30 + 31);
}

TEST(Portfolio, KeyFiguresCountActiveProjectsAndTheirOpenTasks)
{
    // Named because the summaries below keep pointers to its elements.
    const QList<sync::Project> projects{project(u"a"_s), project(u"b"_s), project(u"c"_s)};
    const QList<ProjectSummary> active{
        {&projects[0], {4, 1, 3, 0, 2, 0.25}, ProjectStatus::Critical, ProjectStatus::Critical},
        {&projects[1], {2, 0, 2, 1, 0, 0}, ProjectStatus::AtRisk, ProjectStatus::OnTrack}, // manual override
        {&projects[2], {1, 0, 1, 0, 0, 0}, ProjectStatus::OnTrack, ProjectStatus::AtRisk},
    };
    // Three projects; the third numbers add up to 3 + 2 + 1 = 6 and the fifth to 2 + 0 + 0 = 2.
    // Two of the three projects are not on track.
    EXPECT_EQ(portfolioFigures(active), (PortfolioFigures{3, 6, 2, 2}));
    EXPECT_EQ(portfolioFigures({}), (PortfolioFigures{}));
}

TEST(Portfolio, TheNextMilestoneIsTheFirstNotDone)
{
    const auto milestone = [](const char* id, const char* due, bool done, const char* project = "p") {
        sync::Milestone m;
        m.id = QString::fromLatin1(id);
        m.title = m.id;
        m.projectId = QString::fromLatin1(project);
        // A null pointer stands for no due date, which QString::fromLatin1 alone would turn into
        // an empty string that counts as set.
        if (due)
            m.dueDate = QString::fromLatin1(due);
        if (done)
            m.doneAt = u"2025-01-01T00:00:00Z"_s;
        return m;
    };
    const QList<sync::Milestone> milestones{milestone("undated", nullptr, false), milestone("done", "2025-01-10", true),
                                            milestone("later", "2025-03-01", false), milestone("other", "2025-01-02", false, "q")};
    // The milestone of 10 January is done and the one of 2 January belongs to project q, so March
    // is next. A dated milestone goes before an undated one, which is chosen only when nothing
    // else is open.
    EXPECT_EQ(nextMilestone(milestones, u"p")->id, u"later"_s);
    EXPECT_EQ(nextMilestone({milestone("undated", nullptr, false)}, u"p")->id, u"undated"_s);
    EXPECT_FALSE(nextMilestone({milestone("done", "2025-01-10", true)}, u"p"));
}

TEST(Board, ColumnsHoldTheProjectsTopLevelTasksInTheirOrder)
{
    // The tasks due tomorrow share a date and are ordered by key, a before b; the undated one
    // comes last in spite of its key.
    const QList<sync::Task> tasks{
        task(u"t-undated"_s, [](sync::Task& t) { t.sortKey = u"a0"_s; }),
        task(u"t-late"_s, [](sync::Task& t) { t.dueDate = day(3); }),
        task(u"t-soon-b"_s, [](sync::Task& t) { t.dueDate = day(1); t.sortKey = u"b"_s; }),
        task(u"t-soon-a"_s, [](sync::Task& t) { t.dueDate = day(1); t.sortKey = u"a"_s; }),
        task(u"doing"_s, [](sync::Task& t) { t.status = u"doing"_s; }),
        doneTask(u"done-old"_s, u"2025-01-10T09:00:00Z"_s),
        doneTask(u"done-new"_s, u"2025-01-14T09:00:00Z"_s),
        task(u"sub"_s, [](sync::Task& t) { t.parentTaskId = u"t-late"_s; }),
        task(u"gone"_s, [](sync::Task& t) { t.deletedAt = u"2025-01-01T00:00:00Z"_s; }),
        task(u"elsewhere"_s, [](sync::Task& t) { t.projectId = u"q"_s; }),
    };
    QStringList shape;
    for (const BoardColumnCards& column : boardColumns(tasks, kProject)) {
        QStringList ids;
        for (const sync::Task* card : column.cards)
            ids << card->id;
        shape << column.status + u": "_s + ids.join(u", "_s);
    }
    // The open column comes first here, unlike in the project's task groups, which start with the
    // tasks in progress. The subtask, the deleted task and the one from project q are on no
    // column.
    EXPECT_EQ(shape, (QStringList{u"todo: t-soon-a, t-soon-b, t-late, t-undated"_s, u"doing: doing"_s,
                                  u"done: done-new, done-old"_s}));
}

TEST(Board, MovesDispatchByWhereTheCardComesFromAndGoes)
{
    struct Case {
        const char* from;
        const char* to;
        const char* expected; // "" for no move
    };
    const Case cases[] = {
        {"todo", "todo", ""},
        {"done", "done", ""},
        {"todo", "elsewhere", ""},
        {"todo", "doing", R"(task.update {"id":"t","patch":{"status":"doing"}})"},
        {"doing", "todo", R"(task.update {"id":"t","patch":{"status":"todo"}})"},
        {"todo", "done", R"(task.complete {"id":"t"})"},
        {"doing", "done", R"(task.complete {"id":"t"})"},
        {"done", "todo", R"(task.reopen {"id":"t"})"},
        {"done", "doing", R"(task.update {"id":"t","patch":{"completed_at":null,"status":"doing"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " → " + c.to);
        const sync::Task card = task(u"t"_s, [&](sync::Task& t) { t.status = QString::fromLatin1(c.from); });
        const std::optional<BoardMove> move = boardMove(card, QString::fromLatin1(c.to));
        // Action and payload are joined into one text for comparison. QJsonObject keeps its keys
        // sorted, so completed_at comes before status whatever the order of insertion. A null
        // QString equals the empty expected text.
        const QString got = move ? move->action + u' ' +
                                       QString::fromUtf8(QJsonDocument(move->payload).toJson(QJsonDocument::Compact))
                                 : QString();
        EXPECT_EQ(got, QString::fromLatin1(c.expected));
    }
}

TEST(Board, TheChosenProjectWhileActiveElseTheFirst)
{
    const QList<sync::Project> projects{project(u"a"_s), project(u"b"_s)};
    const QList<ProjectSummary> active{{&projects[0], {}, {}, {}}, {&projects[1], {}, {}, {}}};
    EXPECT_EQ(boardProject(active, u"b"_s), u"b"_s);
    // An id that is not among the active projects falls back to the first of them, as does an
    // empty one; only without active projects is there no board.
    EXPECT_EQ(boardProject(active, u"archived"_s), u"a"_s);
    EXPECT_EQ(boardProject(active, QString()), u"a"_s);
    EXPECT_FALSE(boardProject({}, u"a"_s));
}

} // namespace
} // namespace kelu::projects
