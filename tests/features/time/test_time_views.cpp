/*
 * Drives the three time tracking views, a task's section, the bar for running entries and a
 * project's section, against a real data service with local data. The fixture owns a hand-driven
 * clock and scheduler, so time passes only when a test calls seconds. Commands go through a
 * wrapper that records them and can refuse them; the views then show the changed service state.
 * Backend reads and file exports are fakes that run as coroutines, so tests spin the event loop
 * until an answer has arrived.
 */
#include "features/support/ViewActions.h"
#include "features/time/ProjectTimeSection.h"
#include "features/time/RunningTimeBar.h"
#include "features/time/TaskTimeSection.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "sync/engine/NextSignal.h"

#include <QDateTime>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace kelu::time
{
namespace
{

using namespace Qt::StringLiterals;

const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
const QString kOther = u"0190a000-0000-7000-8000-0000000000bb"_s;
// Never put into the members list, so the report has to use its word for an unknown person.
const QString kStranger = u"0190a000-0000-7000-8000-0000000000cc"_s;

// Builds a fixed id in UUID form with n + 0x300 as the last twelve hex digits: rowId(1) ends in
// 000000000301. The offset keeps row ids apart from the user ids above.
QString rowId(int n)
{
    return u"0190a000-0000-7000-8000-%1"_s.arg(n + 0x300, 12, 16, QLatin1Char('0'));
}

// Opens when the test says so; a held read waits for it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    // One emission releases all reads held at that moment. The class needs Q_OBJECT for this
    // signal, and because it is defined in a .cpp file, the generated .moc is included at the end.
    void opened();
};

// Answers the project section's reads from its public fields, which a test may change between two
// reads. The project id asked for is ignored.
class FakeReads final : public ProjectTimeReads
{
public:
    // An empty list is an answer in which nobody has time, which differs from nullopt, no answer
    // at all.
    std::optional<QList<TimeRow>> rows = QList<TimeRow>{};
    QList<sync::ShareMember> people;
    // Looked at when a read begins. Setting it back to false lets later reads through but does not
    // release those already waiting at the gate.
    bool hold = false;
    Gate gate;
    // Counts reads when they begin, so held ones are included before they have answered.
    int totalsCalls = 0;

    QCoro::Task<std::optional<QList<TimeRow>>> totals(QString) override
    {
        ++totalsCalls;
        // Copied before waiting, so a held read later returns the rows from the time it was asked,
        // even if the test has replaced them since. The test of late answers depends on this.
        const std::optional<QList<TimeRow>> answer = rows;
        if (hold) {
            QCoro::Task<> opened = sync::nextSignal(&gate, &Gate::opened);
            co_await std::move(opened);
        }
        co_return answer;
    }
    QCoro::Task<QList<sync::ShareMember>> members(QString) override { co_return people; }
};

// Keeps the name and text of the last export instead of writing a file, and returns whatever
// answer the test has set: a path by default, or a failure.
class FakeExports final : public services::Exports
{
public:
    QString fileName;
    QString contents;
    services::Result<QString> answer = u"/home/ada/Downloads/x.csv"_s;

    QCoro::Task<services::Result<QString>> exportSave(QString name, QString text) override
    {
        fileName = name;
        contents = text;
        co_return answer;
    }
};

// A signed-in user (display name Ada, Berlin) with a project of two tasks, on hand-driven
// time: Wednesday 15 January 2025, 10:00 in Berlin.
class TimeViews : public ::testing::Test
{
protected:
    TimeViews()
    {
        // The session has to exist first, since the rows below are written into its store.
        session = service.openSession(kUser);
        session->store().put(u"profiles"_s, kelu::test::validProfileRow(kUser));
        put(u"projects"_s, 1, {{u"name"_s, u"Umzug"_s}, {u"owner_id"_s, kUser}, {u"color"_s, u"#8FA8FF"_s}});
        taskA = addTask(2, u"Kisten packen"_s, rowId(1));
        // The first two tasks belong to the project rowId(1). The third has none, so its time must
        // stay out of the project's sums.
        taskB = addTask(3, u"Möbel"_s, rowId(1));
        taskSolo = addTask(4, u"Steuer"_s, QString());
        // Each toast replaces the stored mutation, also with nullopt if the toast carries none, so
        // a test undoes the latest one.
        taskSection.setToastSink([this](QString text, std::optional<sync::Mutation> mutation) {
            toasts << text;
            lastToastMutation = std::move(mutation);
        });
    }

    // Writes straight into the store, past the recorded actions, so seeded rows do not show up in
    // actions.dispatched. The snapshot is rebuilt afterwards because the views read that and not
    // the store.
    QString put(const QString& table, int n, QJsonObject row)
    {
        row.insert(u"id"_s, rowId(n));
        session->store().put(table, row);
        service.rebuildSnapshot();
        return rowId(n);
    }
    QString addTask(int n, const QString& title, const QString& projectId)
    {
        QJsonObject fields{{u"title"_s, title}, {u"created_by"_s, kUser}, {u"source"_s, u"manual"_s},
                           {u"status"_s, u"todo"_s}, {u"sort_key"_s, u"a0"_s}};
        // For a task without a project the field is left out altogether, not set to an empty
        // string.
        if (!projectId.isEmpty())
            fields.insert(u"project_id"_s, projectId);
        return put(u"tasks"_s, n, fields);
    }
    // An empty end is stored as JSON null, which makes the entry a running one.
    QString addEntry(int n, const QString& taskId, const QString& start, const QString& end = {})
    {
        return put(u"time_entries"_s, n,
                   {{u"user_id"_s, kUser}, {u"task_id"_s, taskId}, {u"started_at"_s, start},
                    {u"ended_at"_s, end.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(end)}});
    }
    // Returns a copy from the current service state, or nullopt once the entry is gone. Ask again
    // after each command, since an older copy does not follow changes.
    std::optional<sync::TimeEntry> storedEntry(const QString& id) const
    {
        for (const sync::TimeEntry& e : service.getState()->timeEntries)
            if (e.id == id)
                return e;
        return std::nullopt;
    }
    // Moves time in steps of 100 ms, ten to the second. A view that updated more often than once
    // per second would thus have the chance to do so and be counted.
    void seconds(int n)
    {
        for (int i = 0; i < n * 10; ++i)
            scheduler.advance(100);
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The scheduler takes the clock, the service takes both, the actions take the
    // service, and the sections at the end take everything before them.
    core::ManualClock clock{QDateTime::fromString(u"2025-01-15T09:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch()};
    core::ManualScheduler scheduler{clock};
    sync::DataService service{kelu::test::localDataOptions(clock, scheduler)};
    std::shared_ptr<sync::SyncSession> session;
    kelu::test::RefusableActions actions{service};
    FakeReads reads;
    FakeExports exports;
    QString taskA, taskB, taskSolo;
    QStringList toasts;
    std::optional<sync::Mutation> lastToastMutation;
    TaskTimeSection taskSection{actions, clock, scheduler};
    RunningTimeBar bar{actions, clock, scheduler};
    ProjectTimeSection projectSection{actions, reads, exports, clock, scheduler};
};

TEST_F(TimeViews, TheTaskSectionStartsAndStopsWithItsToastsAndClock)
{
    taskSection.setTaskId(taskA);
    EXPECT_FALSE(taskSection.running());
    EXPECT_EQ(taskSection.buttonText(), u"Zeit erfassen"_s);
    EXPECT_EQ(taskSection.buttonLabel(), u"Zeit erfassen für „Kisten packen“"_s);
    EXPECT_EQ(taskSection.totalText(), u"Gesamt: 0:00 h"_s);

    ASSERT_TRUE(taskSection.toggle());
    EXPECT_EQ(toasts.takeLast(), u"Zeiterfassung gestartet: „Kisten packen“"_s);
    EXPECT_TRUE(taskSection.running());
    EXPECT_EQ(taskSection.buttonText(), u"Stoppen"_s);
    EXPECT_EQ(taskSection.buttonLabel(), u"Zeiterfassung für „Kisten packen“ stoppen"_s);
    // 65 seconds are 0:01:05 on the clock but 0:01 in the sums, which drop the seconds.
    seconds(65);
    EXPECT_EQ(taskSection.clockText(), u"0:01:05"_s);
    EXPECT_EQ(taskSection.totalText(), u"Gesamt: 0:01 h"_s);
    EXPECT_EQ(taskSection.todayText(), u"Heute: 0:01 h"_s);

    ASSERT_TRUE(taskSection.toggle());
    // takeLast also removes the toast, so the list is empty again and the check after the refused
    // start can tell that none was added.
    EXPECT_EQ(toasts.takeLast(), u"Zeiterfassung gestoppt: „Kisten packen“ · 0:01"_s);
    EXPECT_FALSE(taskSection.running());
    EXPECT_EQ(actions.dispatched, (QStringList{u"time.start"_s, u"time.stop"_s}));

    // Refused: no toast.
    actions.refuse = true;
    EXPECT_FALSE(taskSection.start());
    EXPECT_TRUE(toasts.isEmpty());

    taskSection.setLanguage(u"en"_s);
    EXPECT_EQ(taskSection.buttonLabel(), u"Track time for “Kisten packen”"_s);
    EXPECT_EQ(taskSection.totalText(), u"Total: 0:01 h"_s);
}

TEST_F(TimeViews, StartingAnotherTimerStopsTheRunningOneAndUndoLetsItRunOn)
{
    taskSection.setTaskId(taskA);
    ASSERT_TRUE(taskSection.start());
    // The sole entry at this point, so first() is the one for task A.
    const QString first = service.getState()->timeEntries.first().id;
    seconds(600);

    taskSection.setTaskId(taskB);
    ASSERT_TRUE(taskSection.start());
    ASSERT_TRUE(lastToastMutation);
    const std::optional<sync::TimeEntry> stopped = storedEntry(first);
    ASSERT_TRUE(stopped && stopped->endedAt);
    // The clock has not moved since B was started, so A's end and B's start are the same instant,
    // without gap or overlap.
    EXPECT_EQ(sync::parseInstantMs(*stopped->endedAt), clock.nowMs()); // ended at B's start
    EXPECT_EQ(bar.runningText(), u"Läuft: „Möbel“"_s);

    // The mutation from the toast covers both effects of the start: undoing it removes B's entry
    // and clears A's end. The section still shows task B and is therefore not running, while the
    // bar goes back to A.
    ASSERT_TRUE(actions.undo(*lastToastMutation));
    EXPECT_EQ(service.getState()->timeEntries.size(), 1);
    EXPECT_FALSE(storedEntry(first)->endedAt); // A runs on
    EXPECT_FALSE(taskSection.running());
    EXPECT_EQ(bar.runningText(), u"Läuft: „Kisten packen“"_s);
}

TEST_F(TimeViews, TheBarFollowsTheNewestRunningEntryTicksOncePerSecondAndStopsAll)
{
    EXPECT_FALSE(bar.visible());
    // One entry has run for an hour and the next for two seconds. The bar shows the one that
    // started last, hence 0:00:02, even though its task is unknown here.
    addEntry(10, taskA, u"2025-01-15T08:00:00Z"_s);
    addEntry(11, rowId(99), u"2025-01-15T08:59:58Z"_s); // a task this device does not have
    ASSERT_TRUE(bar.visible());
    EXPECT_EQ(bar.runningText(), u"Läuft: „Task nicht verfügbar“"_s);
    EXPECT_EQ(bar.label(), u"Laufende Zeiterfassung: Task nicht verfügbar"_s);
    EXPECT_EQ(bar.clockText(), u"0:00:02"_s);

    // The clock text changes once per second, never more often.
    int changes = 0;
    QObject::connect(&bar, &RunningTimeBar::clockChanged, [&] { ++changes; });
    seconds(10);
    // Ten seconds are a hundred steps of the scheduler, yet the signal comes ten times.
    EXPECT_EQ(changes, 10);
    EXPECT_EQ(bar.clockText(), u"0:00:12"_s);

    // Returns how many entries were stopped, including the older one that the bar did not show.
    EXPECT_EQ(bar.stopAll(), 2);
    EXPECT_FALSE(bar.visible());
    EXPECT_TRUE(toasts.isEmpty());
    changes = 0;
    seconds(3);
    EXPECT_EQ(changes, 0); // no ticks without a running entry

    bar.setLanguage(u"en"_s);
    // 13 seconds have passed by now, so this start lies three seconds back and the entry counts as
    // running.
    addEntry(12, taskA, u"2025-01-15T09:00:10Z"_s);
    EXPECT_EQ(bar.runningText(), u"Running: “Kisten packen”"_s);
    EXPECT_EQ(bar.stopLabel(), u"Stop time tracking for “Kisten packen”"_s);
}

TEST_F(TimeViews, TheProjectSectionShowsEveryonesTimeOnlyWhileOnline)
{
    addEntry(10, taskA, u"2025-01-15T07:00:00Z"_s, u"2025-01-15T07:30:00Z"_s);
    addEntry(11, taskSolo, u"2025-01-15T06:00:00Z"_s, u"2025-01-15T07:00:00Z"_s); // not the project's
    // The user's own row of 1 ms stands for an outdated backend sum. The local 30 minutes take its
    // place, which with the other hour makes 1:30.
    reads.rows = QList<TimeRow>{{taskB, kOther, 3600 * 1000}, {taskA, kUser, 1}};
    projectSection.setProjectId(rowId(1));
    ASSERT_TRUE(kelu::test::spinUntil([&] { return reads.totalsCalls == 1 && projectSection.othersHaveTime(); }));
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 1:30 h"_s);
    EXPECT_EQ(projectSection.mineText(), u"Davon du: 0:30 h"_s);
    QStringList rows;
    for (const QVariant& row : projectSection.rows())
        rows << row.toMap().value(u"title"_s).toString() + u" "_s + row.toMap().value(u"durationText"_s).toString();
    EXPECT_EQ(rows, (QStringList{u"Möbel 1:00 h"_s, u"Kisten packen 0:30 h"_s}));

    service.setOnline(false);
    EXPECT_TRUE(projectSection.offline());
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 0:30 h"_s);
    // Without the others' time the total is the user's alone, so the extra line would just repeat
    // it.
    EXPECT_TRUE(projectSection.mineText().isEmpty());

    service.setOnline(true);
    // The read begins within setOnline itself, so the count is right without spinning. Its answer
    // still has to be waited for.
    EXPECT_EQ(reads.totalsCalls, 2); // back online: read again
    ASSERT_TRUE(kelu::test::spinUntil([&] { return projectSection.othersHaveTime(); }));

    // Only others' time: a total without "Davon du".
    service.dispatch(u"time.delete", QJsonObject{{u"id"_s, rowId(10)}});
    ASSERT_TRUE(kelu::test::spinUntil([&] { return reads.totalsCalls == 3; }));
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 1:00 h"_s);
    EXPECT_TRUE(projectSection.mineText().isEmpty());
}

TEST_F(TimeViews, TheProjectSectionReadsAgainOnOwnChangesAndDropsLateAnswers)
{
    reads.hold = true;
    reads.rows = QList<TimeRow>{{taskB, kOther, 3600 * 1000}};
    projectSection.setProjectId(rowId(1));
    // The read has started but waits at the gate. Until it is answered, the section shows the
    // local time.
    EXPECT_EQ(reads.totalsCalls, 1);

    // A running entry on the project: read again, and the section ticks with it.
    taskSection.setTaskId(taskA);
    ASSERT_TRUE(taskSection.start());
    EXPECT_EQ(reads.totalsCalls, 2);
    seconds(60);
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 0:01 h"_s);
    EXPECT_EQ(reads.totalsCalls, 2); // ticking reads nothing

    // The section closes before those answers come and opens again with a fresh read that
    // answers at once: the late answers are dropped.
    projectSection.setProjectId(QString());
    reads.hold = false;
    reads.rows = QList<TimeRow>{{taskB, kOther, 2 * 3600 * 1000}};
    projectSection.setProjectId(rowId(1));
    ASSERT_TRUE(kelu::test::spinUntil([&] { return projectSection.othersHaveTime(); }));
    // Two hours from the fresh answer plus the user's running minute. If a late answer were
    // accepted, its copied single hour would turn this into 1:01.
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 2:01 h"_s);
    emit reads.gate.opened();
    // Nothing is expected to change, so there is no condition to spin for. A few rounds of the
    // event loop give the late answers time to arrive.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(projectSection.totalText(), u"Gesamt 2:01 h"_s);
}

TEST_F(TimeViews, TheExportWritesTheReportAndTellsWhereItWent)
{
    // No project has been set yet, so there is nothing to export.
    EXPECT_FALSE(projectSection.canExport());
    addEntry(10, taskA, u"2025-01-15T07:00:00Z"_s, u"2025-01-15T08:30:00Z"_s);
    reads.rows = QList<TimeRow>{{taskA, kOther, 1800 * 1000}, {taskB, kStranger, 60 * 1000}};
    reads.people = {{kUser, u"owner"_s, u"Ada Lovelace"_s}, {kOther, u"editor"_s, u"Bo"_s}};
    projectSection.setProjectId(rowId(1));
    ASSERT_TRUE(kelu::test::spinUntil([&] { return projectSection.othersHaveTime(); }));
    ASSERT_TRUE(projectSection.canExport());

    projectSection.exportCsv();
    ASSERT_TRUE(kelu::test::spinUntil([&] { return !projectSection.resultText().isEmpty(); }));
    EXPECT_EQ(exports.fileName, u"zeiterfassung-2025-01-15.csv"_s);
    // The user appears under the profile name Ada, not the longer name in the members list. The
    // sum is 5400 + 1800 + 60 = 7260 s: 121 minutes or 2.02 hours.
    EXPECT_EQ(exports.contents, QString(QChar(0xFEFF)) +
                                    u"Task;Person;Minuten;Stunden\r\n"
                                    "Kisten packen;Ada;90;1,50\r\n"
                                    "Kisten packen;Bo;30;0,50\r\n"
                                    "Möbel;Unbekannt;1;0,02\r\n"
                                    "Summe;;121;2,02\r\n"_s);
    EXPECT_EQ(projectSection.resultText(), u"Gespeichert unter /home/ada/Downloads/x.csv"_s);
    EXPECT_FALSE(projectSection.resultFailed());

    exports.answer = services::Result<QString>::failure(u"No space left on device"_s);
    projectSection.setLanguage(u"en"_s);
    projectSection.exportCsv();
    ASSERT_TRUE(kelu::test::spinUntil([&] { return !projectSection.resultText().isEmpty(); }));
    EXPECT_EQ(exports.fileName, u"time-tracking-2025-01-15.csv"_s);
    EXPECT_TRUE(exports.contents.contains(u"Kisten packen,Ada,90,1.50\r\n"_s));
    // The user gets a fixed sentence in the chosen language; the text of the underlying error is
    // not shown.
    EXPECT_EQ(projectSection.resultText(), u"The file could not be saved."_s);
    EXPECT_TRUE(projectSection.resultFailed());
}

} // namespace
} // namespace kelu::time

#include "test_time_views.moc"
