/*
 * Pins down how a project's numbers, status and place in lists follow from plain rows of projects
 * and tasks. The tests build rows with the support helpers, changing single fields through a
 * lambda, and give dates as day(n), counted from the today that context() supplies. Tasks first
 * pass through projectTasks, whose result feeds projectFigures and automaticStatus, while
 * summarize and portfolio take the unfiltered list. A valid override replaces the automatic
 * status, and the effective status then leads the portfolio order.
 */
#include "ProjectsTestSupport.h"

#include "features/projects/ProjectStatus.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

namespace kelu::projects::test
{
namespace
{

constexpr auto De = i18n::Language::German;
constexpr auto En = i18n::Language::English;

// `done` done and `open` open undated tasks.
QList<sync::Task> withProgress(int done, int open)
{
    QList<sync::Task> tasks;
    // The two loops use different id prefixes, so no id repeats within a list. withProgress(69,
    // 31) gives 100 tasks and a progress of 0.69, and as none has a due date, only the target can
    // influence the status.
    for (int i = 0; i < done; ++i)
        tasks.append(doneTask(u"d%1"_s.arg(i)));
    for (int i = 0; i < open; ++i)
        tasks.append(task(u"o%1"_s.arg(i)));
    return tasks;
}

TEST(ProjectFigures, CountOnlyTopLevelLiveTasksOfTheProject)
{
    const QList<sync::Task> tasks{
        task(u"todo"_s),
        task(u"doing-overdue"_s,
             [](sync::Task& t) {
                 t.status = u"doing"_s;
                 t.dueDate = day(-1);
             }),
        task(u"due-today"_s, [](sync::Task& t) { t.dueDate = day(0); }),
        doneTask(u"done-overdue"_s),
        // None of these count.
        task(u"subtask"_s,
             [](sync::Task& t) {
                 // A leaked subtask would show up in the figures: with it there would be five
                 // tasks, two of them done, and a progress of 0.4 instead of 0.25.
                 t.parentTaskId = u"todo"_s;
                 t.status = u"done"_s;
             }),
        task(u"deleted"_s,
             [](sync::Task& t) {
                 // The row is deleted and overdue at once, so counting it by mistake would raise
                 // the overdue number from 1 to 2.
                 t.deletedAt = u"2025-01-10T00:00:00.000Z"_s;
                 t.dueDate = day(-5);
             }),
        task(u"elsewhere"_s, [](sync::Task& t) { t.projectId = u"p2"_s; }),
        task(u"no-project"_s, [](sync::Task& t) { t.projectId.reset(); }),
    };
    const ProjectFigures figures = projectFigures(projectTasks(tasks, kProject), context());
    EXPECT_EQ(figures, (ProjectFigures{4, 1, 3, 1, 1, 0.25}));

    // Without tasks the progress is defined as 0.0, so the division by the task count must not
    // happen here.
    EXPECT_EQ(projectFigures({}, context()), (ProjectFigures{0, 0, 0, 0, 0, 0.0}));
}

TEST(AutomaticStatus, FollowsTheThresholds)
{
    // The argument counts backwards from today: overdueBy(3) is due on day(-3), and overdueBy(0)
    // is due today.
    const auto overdueBy = [](int days) {
        return QList<sync::Task>{task(u"t"_s, [days](sync::Task& t) { t.dueDate = day(-days); })};
    };
    const QList<sync::Task> openUndated{task(u"t"_s)};
    const QList<sync::Task> allDone{doneTask(u"t"_s)};
    // The target is text, as in the project row, so a case can also hold a date that does not
    // exist. No value means that the project has no target.
    struct Case {
        const char* name;
        std::optional<QString> target;
        QList<sync::Task> tasks;
        ProjectStatus expected;
    };
    // The cases sit on both sides of each limit. An open task more than 2 days overdue is
    // critical, and 1 or 2 days is at risk. A past target is critical while something is open. A
    // target at most 7 days away is at risk when progress is below 0.7, so 69 of 100 fails and 7
    // of 10 passes. With no tasks, progress is 0, which puts a near target at risk, yet a past
    // target stays on track because nothing is open.
    const Case cases[] = {
        {"no tasks, no target", std::nullopt, {}, ProjectStatus::OnTrack},
        {"open task overdue by 3 days", std::nullopt, overdueBy(3), ProjectStatus::Critical},
        {"open task overdue by exactly 2 days", std::nullopt, overdueBy(2), ProjectStatus::AtRisk},
        {"open task overdue by 1 day", std::nullopt, overdueBy(1), ProjectStatus::AtRisk},
        {"open task due today", std::nullopt, overdueBy(0), ProjectStatus::OnTrack},
        {"task in progress overdue by 3 days",
         std::nullopt,
         {task(u"t"_s,
               [](sync::Task& t) {
                   t.status = u"doing"_s;
                   // A task in progress is still open, so it meets the same 2-day limit as one not
                   // yet started.
                   t.dueDate = day(-3);
               })},
         ProjectStatus::Critical},
        {"done task long overdue",
         std::nullopt,
         {task(u"t"_s,
               [](sync::Task& t) {
                   // Once a task is done its due date no longer weighs, however far back it lies.
                   t.status = u"done"_s;
                   t.dueDate = day(-30);
               })},
         ProjectStatus::OnTrack},
        {"unreadable due date counts as undated",
         std::nullopt,
         {task(u"t"_s, [](sync::Task& t) { t.dueDate = u"2025-02-30"_s; })},
         ProjectStatus::OnTrack},
        {"target yesterday with an open task", day(-1), openUndated, ProjectStatus::Critical},
        {"target yesterday, all done", day(-1), allDone, ProjectStatus::OnTrack},
        {"target yesterday, no tasks", day(-1), {}, ProjectStatus::OnTrack},
        {"target today with an open task", day(0), openUndated, ProjectStatus::AtRisk},
        {"target today, all done", day(0), allDone, ProjectStatus::OnTrack},
        {"target in 7 days, progress 0.69", day(7), withProgress(69, 31), ProjectStatus::AtRisk},
        {"target in 7 days, progress 0.7", day(7), withProgress(7, 3), ProjectStatus::OnTrack},
        {"target in 8 days, progress 0.69", day(8), withProgress(69, 31), ProjectStatus::OnTrack},
        {"target in 5 days, 6 of 10 done", day(5), withProgress(6, 4), ProjectStatus::AtRisk},
        {"no tasks, target in 7 days", day(7), {}, ProjectStatus::AtRisk},
        {"no tasks, target in 8 days", day(8), {}, ProjectStatus::OnTrack},
        {"unreadable target counts as none", u"2025-01-32"_s, openUndated, ProjectStatus::OnTrack},
        {"overdue task beats a distant target", day(30), overdueBy(1), ProjectStatus::AtRisk},
        {"subtasks do not count",
         std::nullopt,
         {task(u"parent"_s), task(u"sub"_s,
                                  [](sync::Task& t) {
                                      t.parentTaskId = u"parent"_s;
                                      // Five days overdue would be critical for a top-level task,
                                      // so this case fails if the subtask slips through the
                                      // filter.
                                      t.dueDate = day(-5);
                                  })},
         ProjectStatus::OnTrack},
    };
    for (const Case& c : cases) {
        // All cases share one expectation below, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        const sync::Project p = project(kProject, [&c](sync::Project& p) { p.targetDate = c.target; });
        // Comparing keys is as strict as comparing the statuses, since each of the three has a key
        // of its own.
        EXPECT_EQ(statusKey(automaticStatus(p, projectTasks(c.tasks, kProject), context())),
                  statusKey(c.expected));
    }
}

TEST(EffectiveStatus, AnOverrideWinsAndIsMarkedManual)
{
    // Three days overdue makes the automatic status critical. The override to critical therefore
    // gives the same effective status, and only the manual flag tells it from no override.
    const QList<sync::Task> tasks{task(u"t"_s, [](sync::Task& t) { t.dueDate = day(-3); })};
    struct Case {
        std::optional<QString> override;
        ProjectStatus effective;
        bool manual;
    };
    const Case cases[] = {
        {std::nullopt, ProjectStatus::Critical, false},
        {u"on_track"_s, ProjectStatus::OnTrack, true},
        {u"at_risk"_s, ProjectStatus::AtRisk, true},
        {u"critical"_s, ProjectStatus::Critical, true},
        // A value from elsewhere that names no status is no override.
        {u"green"_s, ProjectStatus::Critical, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override.value_or(u"none"_s).toStdString());
        const sync::Project p = project(kProject, [&c](sync::Project& p) { p.statusOverride = c.override; });
        const ProjectSummary summary = summarize(p, tasks, context());
        // The automatic status is worked out even when an override hides it, so it must be
        // critical in every case.
        EXPECT_EQ(summary.automatic, ProjectStatus::Critical);
        EXPECT_EQ(summary.effective, c.effective);
        // An override counts as manual only if it parses to a status. Testing merely that the
        // field is set would wrongly mark "green" as manual.
        EXPECT_EQ(isStatusManual(p), c.manual);
    }
}

TEST(StatusPresentation, NamesAndTones)
{
    struct Case {
        ProjectStatus status;
        const char* key;
        QString german;
        QString english;
        StatusTone tone;
    };
    const Case cases[] = {
        {ProjectStatus::Critical, "critical", u"Kritisch"_s, u"Critical"_s, StatusTone::Danger},
        {ProjectStatus::AtRisk, "at_risk", u"Gefährdet"_s, u"At risk"_s, StatusTone::Warning},
        {ProjectStatus::OnTrack, "on_track", u"Im Plan"_s, u"On track"_s, StatusTone::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(statusKey(c.status), QLatin1String(c.key));
        // statusKey and parseStatus have to stay inverse to each other, because the override is
        // stored as the key and read back from it.
        EXPECT_EQ(parseStatus(QString::fromLatin1(c.key)), c.status);
        EXPECT_EQ(statusName(De, c.status), c.german);
        EXPECT_EQ(statusName(En, c.status), c.english);
        EXPECT_EQ(statusTone(c.status), c.tone);
    }
    // Keys match by exact case, so the English display name is not accepted in place of
    // "critical".
    EXPECT_EQ(parseStatus(u"Critical"), std::nullopt);
    // The automatic entry of the status select names the automatic status.
    EXPECT_EQ(i18n::translate(i18n::TextTables::builtIn(), De, u"projects.detail.statusAuto"_s,
                              {{u"status"_s, statusName(De, ProjectStatus::Critical)}}),
              u"Automatisch (Kritisch)"_s);
}

QStringList idsOf(const QList<ProjectSummary>& summaries)
{
    QStringList ids;
    // The order of the summaries is kept, which lets one list comparison check the whole sorting.
    for (const ProjectSummary& s : summaries)
        ids.append(s.project->id);
    return ids;
}

TEST(Portfolio, StatusThenTargetThenNameThenId)
{
    const auto named = [](const QString& id, const QString& name, std::optional<QString> target = {},
                          std::optional<QString> override = {}) {
        // The lambda captures the parameters by reference, so it has to run before named returns.
        return project(id, [&](sync::Project& p) {
            p.name = name;
            p.targetDate = target;
            p.statusOverride = override;
        });
    };
    // The input is deliberately out of order. The critical ones come first, burning before manual
    // because a project with a target precedes one without. The on-track ones follow risky by
    // target: 2, 30, then 60 days. The undated rest goes by name, with Äpfel ahead of Twin, where
    // plain code point order would put it after Zebra. The twins share a name, so their ids
    // decide.
    const QList<sync::Project> projects{
        named(u"zebra"_s, u"Zebra"_s),
        named(u"apfel"_s, u"Äpfel"_s),
        named(u"late"_s, u"Late"_s, day(60)),
        named(u"soon"_s, u"Soon"_s, day(30)),
        named(u"twin-b"_s, u"Twin"_s),
        named(u"twin-a"_s, u"Twin"_s),
        named(u"risky"_s, u"Risky"_s, day(3)),                        // no tasks, target near
        named(u"manual"_s, u"Manual"_s, std::nullopt, u"critical"_s), // override
        named(u"burning"_s, u"Burning"_s, day(90)),                   // overdue task
        named(u"calmed"_s, u"Calmed"_s, day(2), u"on_track"_s),       // override of at risk
    };
    const QList<sync::Task> tasks{
        task(u"t"_s,
             [](sync::Task& t) {
                 t.projectId = u"burning"_s;
                 // Four days overdue makes burning critical although its target is 90 days off. It
                 // is the only task, so the other projects get their status from target or
                 // override alone.
                 t.dueDate = day(-4);
             }),
    };
    const QList<ProjectSummary> ordered = portfolio(projects, tasks, context(), De);
    EXPECT_EQ(idsOf(ordered), (QStringList{u"burning"_s, u"manual"_s, u"risky"_s, u"calmed"_s, u"soon"_s,
                                           u"late"_s, u"apfel"_s, u"twin-a"_s, u"twin-b"_s, u"zebra"_s}));
    // This shows that portfolio assigned the task to its project by id.
    EXPECT_EQ(ordered.front().figures.overdue, 1);
}

TEST(ArchiveList, ArchivedNotDeletedNewestFirst)
{
    const auto archived = [](const QString& id, std::optional<QString> at, bool deleted = false) {
        return project(id, [&](sync::Project& p) {
            p.archivedAt = at;
            if (deleted)
                p.deletedAt = u"2025-01-14T00:00:00.000Z"_s;
        });
    };
    // The deleted project has the newest archive time, so it would come first if deletion were
    // ignored. Compared as text, offset would precede utc because its date part is a day later; as
    // an instant it is 22:30 UTC on the 11th, half an hour earlier.
    const QList<sync::Project> projects{
        archived(u"old"_s, u"2025-01-10T08:00:00.000Z"_s),
        archived(u"active"_s, std::nullopt),
        archived(u"gone"_s, u"2025-01-13T08:00:00.000Z"_s, true),
        // Instants are compared as instants: 00:30 at +02:00 is before 23:00 UTC the day before.
        archived(u"offset"_s, u"2025-01-12T00:30:00.000+02:00"_s),
        archived(u"utc"_s, u"2025-01-11T23:00:00.000Z"_s),
    };
    QStringList ids;
    // The result holds pointers instead of copies, so the list of projects has to stay alive while
    // they are read.
    for (const sync::Project* p : archivedProjects(projects))
        ids.append(p->id);
    EXPECT_EQ(ids, (QStringList{u"utc"_s, u"offset"_s, u"old"_s}));
    EXPECT_TRUE(isActive(projects[1]));
    EXPECT_FALSE(isActive(projects[0]));
}

} // namespace
} // namespace kelu::projects::test
