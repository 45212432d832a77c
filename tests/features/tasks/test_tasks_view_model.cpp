/*
 * Drives the tasks view, its composer, the title field's tokens, quick capture and the task detail
 * against a real data service that has only an in-memory test setup behind it. A test stores rows
 * straight in the session's store, rebuilds the snapshot, then acts through a model and compares
 * the shown rows, the toast, the stored row and the names of the dispatched actions. Time moves
 * only when a test advances the scheduler or the clock, so holds, toasts and pauses are checked to
 * the millisecond. Rows must be stored before an action that relies on them, and rows read by
 * reference must be read before the model changes again.
 */
#include "features/tasks/QuickCaptureModel.h"
#include "features/tasks/TaskDetailModel.h"
#include "features/tasks/TasksViewInputs.h"
#include "features/tasks/TasksViewModel.h"
#include "features/support/ViewActions.h"
#include "rules/RulesTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "sync/engine/DataService.h"
#include "sync/store/StoreTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace kelu::tasks
{
namespace
{

using namespace Qt::StringLiterals;
using test::ms;

const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
const QString kProject = u"0190a000-0000-7000-8000-0000000000c1"_s;

// The number is shifted by 0x100 and printed as twelve zero-padded hex digits, so taskId(1) ends
// in 000000000101. The ids therefore sort in the order of n. They also stay clear of the user and
// project ids above, and of listId as long as n is below 256.
QString taskId(int n)
{
    return u"0190a000-0000-7000-8000-%1"_s.arg(n + 0x100, 12, 16, QLatin1Char('0'));
}

// Works like taskId with an offset of 0x200: listId(1) ends in 000000000201, so a list and a task
// of the same number have different ids.
QString listId(int n)
{
    return u"0190a000-0000-7000-8000-%1"_s.arg(n + 0x200, 12, 16, QLatin1Char('0'));
}

using kelu::test::RefusableActions;

// A signed-in user with whatever rows a test stores, and the view over the real data service
// with hand-driven time. Wednesday 4 June 2025, 10:00 in Berlin.
class TasksView : public ::testing::Test
{
protected:
    // By the time this body runs the service and the scheduler exist, because members are built in
    // declaration order. The session is opened here and not in an initializer, since its store has
    // to receive the profile row before a test starts.
    TasksView()
    {
        session = service.openSession(kUser);
        session->store().put(u"profiles"_s, kelu::test::validProfileRow(kUser));
        // Writing to the store goes around the service, so the snapshot that the models read has
        // to be rebuilt by hand. The helpers below that store rows do the same.
        service.rebuildSnapshot();
    }

    // Stores a task of the user directly, so the undo history starts empty.
    QString addTask(int n, const QString& title, QJsonObject fields = {})
    {
        // Defaults for an open, undated task of the user. Tasks stored without a sort_key share
        // the key a0, so a test that depends on the order within a day has to pass its own keys.
        QJsonObject row{{u"id"_s, taskId(n)},     {u"title"_s, title},      {u"status"_s, u"todo"_s},
                        {u"created_by"_s, kUser}, {u"sort_key"_s, u"a0"_s}, {u"source"_s, u"manual"_s}};
        // Inserting under a key that is already there replaces the value, so a test can override a
        // default such as status or created_by as well as add new fields.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        session->store().put(u"tasks"_s, row);
        service.rebuildSnapshot();
        return taskId(n);
    }

    // The key decides the place among the custom tabs. Two lists may be given the same key, which
    // one test below does on purpose.
    QString addList(int n, const QString& name, const QString& key)
    {
        session->store().put(u"lists"_s, QJsonObject{{u"id"_s, listId(n)},
                                                     {u"name"_s, name},
                                                     {u"sort_key"_s, key},
                                                     {u"owner_id"_s, kUser}});
        service.rebuildSnapshot();
        return listId(n);
    }

    // The name doubles as the token tests' target: typing /umzug in a title finds this project.
    // Storing it twice would write the same id again.
    void addProject()
    {
        session->store().put(u"projects"_s, QJsonObject{{u"id"_s, kProject},
                                                        {u"owner_id"_s, kUser},
                                                        {u"name"_s, u"Umzug"_s},
                                                        {u"color"_s, u"#FF8800"_s}});
        service.rebuildSnapshot();
    }

    // The model is built on the first call, so a test can store rows or set the clock beforehand.
    // Later calls reuse it but still run show, which starts the view afresh. With no key the tests
    // land on today's list.
    TasksViewModel& view(const QString& listKey = {})
    {
        if (!m_view)
            m_view = std::make_unique<TasksViewModel>(actions, clock, scheduler);
        m_view->show(listKey);
        return *m_view;
    }

    // The order is part of the result: comparing the list checks both which rows are shown and how
    // they are sorted.
    static QStringList titles(const TaskRowsModel& model)
    {
        QStringList out;
        for (const TaskRow& row : model.rows())
            out << row.title;
        return out;
    }

    // The result refers into the model's own rows, so it must be read before the next change to
    // the model and looked up again afterwards. The first match counts, which is why the titles
    // within a test differ.
    static const TaskRow& row(const TaskRowsModel& model, const QString& title)
    {
        for (const TaskRow& r : model.rows())
            if (r.title == title)
                return r;
        ADD_FAILURE() << "no row " << title.toStdString();
        // A missing row is recorded as a failure, but the function still has to return a
        // reference. The static empty row outlives the call, so the test can run on and report its
        // other checks.
        static const TaskRow none;
        return none;
    }

    // Joins label and count, such as "Heute 2", so that one comparison covers the order, the names
    // and the numbers of the tabs.
    static QStringList tabs(const TasksViewTabs& model)
    {
        QStringList out;
        for (const TabRow& tab : model.rows())
            out << u"%1 %2"_s.arg(tab.label).arg(tab.count);
        return out;
    }

    // The id must be in the store, because the optional result is dereferenced directly. Tests
    // assert first that a creation succeeded before they read its row here.
    QJsonObject stored(const QString& id) const { return *session->store().get(u"tasks"_s, id); }

    // The order of these members matters: the scheduler holds the clock, the service uses both,
    // and the actions sit on the service. Destruction runs the other way round.
    core::ManualClock clock{ms("2025-06-04T08:00:00Z")};
    // Advancing the scheduler moves the clock along and runs what has fallen due, so tests advance
    // it when timers matter.
    core::ManualScheduler scheduler{clock};
    // Nothing persisted and no backend: every change stays in the session's store.
    sync::DataService service{kelu::test::localDataOptions(clock, scheduler)};
    std::shared_ptr<sync::SyncSession> session;
    // Notes the name of each action that goes through it and can be told to refuse. Calls made on
    // the service directly do not show up in its dispatched list.
    RefusableActions actions{service};

private:
    // Declared last in the fixture, so the view is destroyed before the actions, the clock and the
    // scheduler it was given.
    std::unique_ptr<TasksViewModel> m_view;
};

// The date is the fixture's current day, so the task belongs to today's list. The key alone then
// decides its place among tasks made this way.
QJsonObject dueToday(const char* key)
{
    return {{u"due_date"_s, u"2025-06-04"_s}, {u"sort_key"_s, QString::fromLatin1(key)}};
}

// ---------------------------------------------------------------------------------------
// Completing

TEST_F(TasksView, ACompletedRowStaysInPlaceThenMovesToTheDoneSection)
{
    addTask(1, u"A"_s, dueToday("a0"));
    const QString b = addTask(2, u"B"_s, dueToday("a1"));
    addTask(3, u"C"_s, dueToday("a2"));
    TasksViewModel& model = view();
    ASSERT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));

    // Completing changes the stored task at once, but the row is held in its old place for a while
    // so that the list does not shift under the pointer.
    ASSERT_TRUE(model.complete(b));
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));
    // Read straight away: this reference would be stale once the scheduler moves the row to the
    // done section.
    const TaskRow& held = row(*model.rows(), u"B"_s);
    EXPECT_TRUE(held.done);
    EXPECT_TRUE(held.leaving);
    EXPECT_FALSE(held.draggable);
    EXPECT_FALSE(held.hasMenu);
    EXPECT_FALSE(model.doneSectionVisible());
    EXPECT_EQ(model.toastText(), u"„B“ erledigt"_s);
    EXPECT_TRUE(model.toastCanUndo());
    // A held row is still visible but no longer open, so three tasks minus the completed one gives
    // 2.
    EXPECT_EQ(tabs(*model.tabs()).first(), u"Heute 2"_s);

    // One millisecond before the end of the hold nothing may have moved. The next millisecond
    // releases the row, which pins the exact length of the hold.
    scheduler.advance(kHeldRowMs - 1);
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));
    scheduler.advance(1);
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "C"}));
    EXPECT_EQ(titles(*model.doneRows()), QStringList{"B"});
    EXPECT_TRUE(model.doneSectionVisible());
    EXPECT_EQ(model.doneSectionText(), u"Erledigt (1)"_s);
}

TEST_F(TasksView, UndoWhileHeldBringsTheRowBackWithoutAJump)
{
    addTask(1, u"A"_s, dueToday("a0"));
    const QString b = addTask(2, u"B"_s, dueToday("a1"));
    addTask(3, u"C"_s, dueToday("a2"));
    TasksViewModel& model = view();
    ASSERT_TRUE(model.complete(b));
    // Still inside the hold, so the undo meets a row that is marked as leaving but has not left.
    scheduler.advance(300);

    // The spies are attached after the completion, so they count only what the undo causes. A
    // change to the data of a row is allowed, but removing, moving or resetting rows would make
    // the list jump.
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model.rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    model.undoToast();
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(removed.size() + moved.size() + reset.size(), 0);
    const TaskRow& back = row(*model.rows(), u"B"_s);
    EXPECT_FALSE(back.done);
    EXPECT_FALSE(back.leaving);
    EXPECT_TRUE(back.draggable);
    EXPECT_EQ(stored(b).value(u"status"_s), u"todo"_s);
    EXPECT_FALSE(model.toastVisible());

    // The hold begun by the completion must have been dropped by the undo. Otherwise its timer
    // would carry the open task off to the done section now.
    scheduler.advance(kHeldRowMs);
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(model.doneRows()->rows().isEmpty());
}

TEST_F(TasksView, ReopeningAHeldRowReleasesItAtOnce)
{
    const QString a = addTask(1, u"A"_s, dueToday("a0"));
    addTask(2, u"B"_s, dueToday("a1"));
    TasksViewModel& model = view();
    ASSERT_TRUE(model.complete(a));
    // Comes without any time passing, so the row is released by the reopening itself and not by
    // the end of the hold.
    ASSERT_TRUE(model.reopen(a));
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B"}));
    EXPECT_FALSE(row(*model.rows(), u"A"_s).leaving);
    EXPECT_EQ(model.toastText(), u"„A“ wieder offen"_s);
}

// ---------------------------------------------------------------------------------------
// Toast and undo

// The row's checkbox: ticking an open task completes it; ticking it again while its row is
// still held, or ticking a done task, reopens it.
TEST_F(TasksView, TheCheckboxCompletesOpenTasksAndReopensDoneOnes)
{
    const QString a = addTask(1, u"A"_s, dueToday("a0"));
    // Completed at 09:00 in Berlin on the current day. This row starts in the done section, unlike
    // A, which is done but held after its first tick.
    const QString done = addTask(2, u"Erledigt"_s,
                                 {{u"due_date"_s, u"2025-06-04"_s},
                                  {u"status"_s, u"done"_s},
                                  {u"completed_at"_s, u"2025-06-04T07:00:00.000Z"_s}});
    TasksViewModel& model = view();

    ASSERT_TRUE(model.toggleDone(a));
    EXPECT_EQ(stored(a).value(u"status"_s), u"done"_s);
    EXPECT_TRUE(row(*model.rows(), u"A"_s).leaving);
    // Same call as before with the opposite effect: the direction follows from the stored status,
    // which the first tick has set to done although the row has not moved.
    ASSERT_TRUE(model.toggleDone(a));
    EXPECT_EQ(stored(a).value(u"status"_s), u"todo"_s);
    EXPECT_FALSE(row(*model.rows(), u"A"_s).leaving);
    EXPECT_EQ(model.toastText(), u"„A“ wieder offen"_s);

    ASSERT_TRUE(model.toggleDone(done));
    EXPECT_EQ(stored(done).value(u"status"_s), u"todo"_s);
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "Erledigt"}));

    // An unknown id is answered with false and dispatches nothing, so the list of actions below
    // ends after the three real ticks.
    EXPECT_FALSE(model.toggleDone(u"no-such-task"_s));
    EXPECT_EQ(actions.dispatched, (QStringList{"task.complete", "task.reopen", "task.reopen"}));
}

TEST_F(TasksView, EachToastReplacesTheLastAndLastsEightSeconds)
{
    const QString a = addTask(1, u"A"_s, dueToday("a0"));
    const QString c = addTask(3, u"C"_s, dueToday("a2"));
    TasksViewModel& model = view();
    ASSERT_TRUE(model.complete(a));
    EXPECT_EQ(model.toastText(), u"„A“ erledigt"_s);
    // The second toast starts at 5 s and, at eight seconds each, ends at 13 s. The next advance
    // reaches 10 s, past the 8 s at which the first would have ended, so a timer left over from it
    // would show.
    scheduler.advance(5000);
    ASSERT_TRUE(model.complete(c));
    EXPECT_EQ(model.toastText(), u"„C“ erledigt"_s);
    // The first toast's time runs out; the second stays its full time.
    scheduler.advance(5000);
    EXPECT_TRUE(model.toastVisible());
    EXPECT_EQ(model.toastText(), u"„C“ erledigt"_s);
    // The remaining 3 s bring the second toast exactly to its full time, after which the text is
    // empty too.
    scheduler.advance(kToastMs - 5000);
    EXPECT_FALSE(model.toastVisible());
    EXPECT_EQ(model.toastText(), QString());
}

TEST_F(TasksView, CtrlZUndoesTheNewestActionAndNothingWhenThereIsNone)
{
    const QString a = addTask(1, u"A"_s, dueToday("a0"));
    addTask(2, u"B"_s, dueToday("a1"));
    TasksViewModel& model = view();
    // The tasks were put into the store directly, so there is nothing to undo yet. The shortcut
    // then returns false, shows no toast and dispatches nothing.
    EXPECT_FALSE(model.undoShortcut());
    EXPECT_FALSE(model.toastVisible());
    EXPECT_TRUE(actions.dispatched.isEmpty());

    ASSERT_TRUE(model.complete(a));
    ASSERT_TRUE(model.undoShortcut());
    EXPECT_EQ(model.toastText(), u"Rückgängig gemacht"_s);
    EXPECT_FALSE(model.toastCanUndo()); // an undo is not undone from its toast
    EXPECT_FALSE(row(*model.rows(), u"A"_s).leaving);
    EXPECT_EQ(stored(a).value(u"status"_s), u"todo"_s);

    // The history is empty again: nothing happens, the toast stays as it was.
    EXPECT_FALSE(model.undoShortcut());
    EXPECT_EQ(model.toastText(), u"Rückgängig gemacht"_s);
    EXPECT_EQ(titles(*model.rows()), (QStringList{"A", "B"}));
}

// ---------------------------------------------------------------------------------------
// Composer

TEST_F(TasksView, ComposerCreatesInTheShownCustomListAndResets)
{
    addProject();
    const QString list = addList(1, u"Einkauf"_s, u"a0"_s);
    // The existing task has the key a5, so the position given to a new task can be checked against
    // it.
    addTask(1, u"Alt"_s, {{u"sort_key"_s, u"a5"_s}, {u"list_id"_s, list}});
    // A custom list is addressed by the prefix "list:" and its id, while the built-in lists go by
    // plain words such as today or week.
    TasksViewModel& model = view(u"list:"_s + list);
    TasksViewComposer& composer = *model.composer();
    EXPECT_EQ(composer.date(), QString()); // custom lists start without a date
    composer.setDue(u"2025-06-06"_s, u"09:30"_s, 30);
    composer.setProject(kProject);
    composer.setPriority(2);
    EXPECT_EQ(composer.projectName(), u"Umzug"_s);

    // The blanks around the title are trimmed before the task is stored. The list comes from the
    // shown view, the other fields from the composer.
    ASSERT_TRUE(model.submitComposer(u"  Milch  "_s));
    // The toast keeps the mutation it reports, which is how the test learns the new task's id.
    const QString created = model.toastMutation()->entityIds.first();
    const QJsonObject task = stored(created);
    EXPECT_EQ(task.value(u"title"_s), u"Milch"_s);
    EXPECT_EQ(task.value(u"due_date"_s), u"2025-06-06"_s);
    EXPECT_EQ(task.value(u"due_time"_s), u"09:30"_s);
    EXPECT_EQ(task.value(u"duration_min"_s).toInt(), 30);
    EXPECT_EQ(task.value(u"project_id"_s), kProject);
    EXPECT_EQ(task.value(u"list_id"_s), list);
    EXPECT_EQ(task.value(u"priority"_s).toInt(), 2);
    // Keys compare as strings, and a greater key than a5 places the new task after the existing
    // one.
    EXPECT_GT(task.value(u"sort_key"_s).toString(), u"a5"_s);
    // The text is put together from the parts that are set: date, time, duration and project.
    // Priority and list are stored but not named here.
    EXPECT_EQ(model.toastText(), u"Task angelegt · Fr., 6. Juni · 09:30 · 30 Min. · Umzug"_s);

    // Marks the row that was just created. The mark goes when the toast's time is over, as the end
    // of this test checks.
    EXPECT_TRUE(row(*model.rows(), u"Milch"_s).fresh);
    EXPECT_FALSE(row(*model.rows(), u"Alt"_s).fresh);
    // After a creation the composer goes back to the starting values of the shown list, which for
    // a custom list means no date.
    EXPECT_EQ(composer.date(), QString());
    EXPECT_EQ(composer.time(), QString());
    EXPECT_EQ(composer.durationMin(), 0);
    EXPECT_EQ(composer.projectId(), QString());
    EXPECT_EQ(composer.priority(), 0);

    scheduler.advance(kToastMs);
    EXPECT_FALSE(row(*model.rows(), u"Milch"_s).fresh);
}

TEST_F(TasksView, ComposerOffersEveryPriorityInTheChosenLanguage)
{
    TasksViewModel& model = view();
    TasksViewComposer& composer = *model.composer();
    // Asks the composer again on each call, so the same helper shows the labels before and after
    // the language change.
    const auto choices = [&composer] {
        QStringList out;
        for (const QVariant& choice : composer.priorityChoices()) {
            const QVariantMap entry = choice.toMap();
            out << u"%1 %2"_s.arg(entry.value(u"value"_s).toInt()).arg(entry.value(u"label"_s).toString());
        }
        return out;
    };
    EXPECT_EQ(choices(), (QStringList{u"0 Keine Priorität"_s, u"1 Niedrig"_s, u"2 Mittel"_s, u"3 Hoch"_s}));
    // Runs each offered value through the setter, so a choice that the composer would alter on the
    // way in is noticed.
    for (const QVariant& choice : composer.priorityChoices()) {
        const int value = choice.toMap().value(u"value"_s).toInt();
        composer.setPriority(value);
        EXPECT_EQ(composer.priority(), value);
    }
    // A value above the range is brought down to the highest priority: 4 becomes 3.
    composer.setPriority(4);
    EXPECT_EQ(composer.priority(), 3);
    model.setLanguage(u"en"_s);
    EXPECT_EQ(choices().last(), u"3 High"_s);
}

TEST_F(TasksView, ComposerInASmartListFilesNoListAndStartsOnItsDate)
{
    TasksViewModel& model = view();
    EXPECT_EQ(model.composer()->date(), u"2025-06-04"_s);
    ASSERT_TRUE(model.submitComposer(u"Brot"_s));
    const QJsonObject task = stored(model.toastMutation()->entityIds.first());
    // The field is left out altogether and not stored as null, since a smart list is worked out
    // from dates and not from membership.
    EXPECT_FALSE(task.contains(u"list_id"_s));
    EXPECT_EQ(task.value(u"due_date"_s), u"2025-06-04"_s);
    EXPECT_EQ(model.toastText(), u"Task angelegt · Mi., 4. Juni"_s);

    // The date follows the list: on this Wednesday the week list starts on Friday 6 June, and the
    // later list on no date.
    model.selectList(u"week"_s);
    EXPECT_EQ(model.composer()->date(), u"2025-06-06"_s);
    model.selectList(u"later"_s);
    EXPECT_EQ(model.composer()->date(), QString());
    ASSERT_TRUE(model.submitComposer(u"Irgendwann"_s));
    // Without a date or a project nothing is left to add, so the toast consists of the bare
    // confirmation.
    EXPECT_EQ(model.toastText(), u"Task angelegt"_s);
}

// The title's chips and the composer's state stay in step: a chip sets the composer, a
// choice made elsewhere takes the chip away, and a creation starts the title afresh.
TEST_F(TasksView, TitleChipsSetTheComposerAndGiveWayToOtherChoices)
{
    addProject();
    TasksViewModel& model = view();
    i18n::Translator texts;
    // Ties the title field and the pickers to the composer of this model, so both sides can be
    // watched while only one of them is changed.
    TasksViewInputs inputs(model, actions, texts);
    InlineTokenField& title = *inputs.title();
    TasksViewComposer& composer = *model.composer();

    // An edit carries the whole text and the cursor position, here 21 at the end of the text. The
    // token is still being typed at this point.
    title.edit(u"Kisten packen @morgen"_s, 21);
    // The blank after the token completes it, which turns it into a chip and sets the composer's
    // date to the next day.
    title.edit(u"Kisten packen @morgen "_s, 22);
    ASSERT_TRUE(title.hasDateChip());
    EXPECT_EQ(composer.date(), u"2025-06-05"_s);
    // The chip has taken its token out of the text, so further typing builds on what the field now
    // holds. The six added characters put the cursor at the old length plus 6.
    title.edit(title.text() + u"/umzug"_s, int(title.text().size()) + 6);
    title.edit(title.text() + u" "_s, int(title.text().size()) + 1);
    ASSERT_TRUE(title.hasProjectChip());
    EXPECT_EQ(composer.projectId(), kProject);

    // The date pill's picker replaces the token's date: the chip would now be wrong.
    inputs.openDatePicker();
    EXPECT_EQ(inputs.datePicker()->date(), u"2025-06-05"_s);
    // Only the chip whose value was replaced goes away. The project chip still agrees with the
    // composer and stays.
    inputs.datePicker()->pickDay(u"2025-06-09"_s);
    EXPECT_EQ(composer.date(), u"2025-06-09"_s);
    EXPECT_FALSE(title.hasDateChip());
    EXPECT_TRUE(title.hasProjectChip());

    // The stored title is free of both tokens, and the date is the picker's and not the one typed
    // first.
    ASSERT_TRUE(inputs.submit());
    const QJsonObject task = stored(model.toastMutation()->entityIds.first());
    EXPECT_EQ(task.value(u"title"_s), u"Kisten packen"_s);
    EXPECT_EQ(task.value(u"due_date"_s), u"2025-06-09"_s);
    EXPECT_EQ(task.value(u"project_id"_s), kProject);
    EXPECT_EQ(title.text(), QString());
    EXPECT_FALSE(title.hasProjectChip());

    // Switching lists resets the composer's date, and with it a token's chip.
    title.edit(u"@freitag"_s, 8);
    title.edit(u"@freitag "_s, 9);
    ASSERT_TRUE(title.hasDateChip());
    model.selectList(u"later"_s);
    EXPECT_FALSE(title.hasDateChip());

    // A row's due label reschedules that task; a repeating task is never left without a date.
    const QString repeating =
        addTask(7, u"Gießen"_s, {{u"due_date"_s, u"2025-06-04"_s}, {u"recurrence_rule"_s, u"FREQ=DAILY"_s}});
    model.selectList(u"today"_s);
    ASSERT_TRUE(inputs.openRowPicker(repeating));
    // The row has a recurrence rule, so its picker does not offer to clear the date.
    EXPECT_FALSE(inputs.rowPicker()->allowNone());
    inputs.rowPicker()->pickDay(u"2025-06-06"_s);
    EXPECT_EQ(stored(repeating).value(u"due_date"_s), u"2025-06-06"_s);
    EXPECT_FALSE(inputs.openRowPicker(u"no-such-task"_s));

    // A refused creation keeps the title as typed.
    title.edit(u"   "_s, 3);
    EXPECT_FALSE(inputs.submit());
    EXPECT_EQ(title.text(), u"   "_s);
}

// Quick capture: today unless a token says otherwise, the confirmation, and the hide 600 ms
// later unless the user goes on typing.
TEST_F(TasksView, QuickCaptureCreatesConfirmsAndHidesUnlessTheUserGoesOn)
{
    addProject();
    // The main view shows a list without a date. Quick capture still dates its tasks today, so it
    // does not take the date from the list shown behind it.
    view(u"later"_s);
    i18n::Translator texts;
    QuickCaptureModel capture(actions, clock, scheduler, texts);
    QSignalSpy hides(&capture, &QuickCaptureModel::hideRequested);
    InlineTokenField& title = *capture.title();

    // Takes the moment at which the panel was asked for. The time between that and fieldReady is
    // what readyMs reports, here the 12 ms by which the clock is moved.
    capture.show(clock.nowMs());
    clock.advance(12);
    capture.fieldReady();
    EXPECT_EQ(capture.readyMs(), 12);
    EXPECT_EQ(capture.hint(),
              u"Enter legt die Task an – für heute oder mit @ Datum · / Projekt. Esc schließt."_s);

    // A blank title creates nothing.
    title.edit(u"   "_s, 3);
    EXPECT_FALSE(capture.submit());

    title.edit(u"Milch"_s, 5);
    ASSERT_TRUE(capture.submit());
    EXPECT_EQ(capture.hint(), u"„Milch“ für heute angelegt."_s);
    EXPECT_EQ(title.text(), QString());
    // The hide is requested exactly at the end of the delay: nothing one millisecond earlier, one
    // signal after the last millisecond.
    scheduler.advance(QuickCaptureModel::kHideAfterMs - 1);
    EXPECT_EQ(hides.count(), 0);
    scheduler.advance(1);
    EXPECT_EQ(hides.count(), 1);

    // A token's date and project; typing again within the 600 ms keeps the panel.
    capture.show(clock.nowMs());
    title.edit(u"Brot @morgen"_s, 12);
    title.edit(u"Brot @morgen "_s, 13);
    // The date token has already become a chip and left the text, so the field holds "Brot " when
    // the second token is typed. Cursor position 11 is the end of the new text.
    title.edit(u"Brot /umzug"_s, 11);
    title.edit(u"Brot /umzug "_s, 12);
    ASSERT_TRUE(title.hasDateChip() && title.hasProjectChip());
    ASSERT_TRUE(capture.submit());
    EXPECT_EQ(capture.hint(), u"„Brot“ für Do., 5. Juni angelegt."_s);
    QString brot;
    // The task is searched by its title in the service's state to get the id for the stored row.
    for (const sync::Task& t : service.getState()->tasks)
        if (t.title == u"Brot")
            brot = t.id;
    // Stops the test if the task was not found, because stored needs an existing id.
    ASSERT_FALSE(brot.isEmpty());
    const QJsonObject task = stored(brot);
    EXPECT_EQ(task.value(u"due_date"_s), u"2025-06-05"_s);
    EXPECT_EQ(task.value(u"project_id"_s), kProject);
    EXPECT_FALSE(task.contains(u"list_id"_s));
    // Typing within the delay calls off the pending hide, so the count stays at the one from the
    // first capture, and the hint goes back to its opening text.
    title.edit(u"K"_s, 1);
    scheduler.advance(QuickCaptureModel::kHideAfterMs);
    EXPECT_EQ(hides.count(), 1);
    EXPECT_EQ(capture.hint(),
              u"Enter legt die Task an – für heute oder mit @ Datum · / Projekt. Esc schließt."_s);

    // A refused creation keeps the title.
    actions.refuse = true;
    EXPECT_FALSE(capture.submit());
    EXPECT_EQ(title.text(), u"K"_s);
}

// "Anlegen" is offered exactly when a submit would try: a title within the limits once
// trimmed, in the composer and in quick capture alike.
TEST_F(TasksView, SubmitIsOfferedExactlyForTitlesATaskCanHave)
{
    struct Case {
        const char* name;
        QString title;
        bool offered;
        bool offeredInField; // the title fields keep the first 500 characters of a longer text
    };
    // The two limits differ in the last case: the composer gets all 501 characters and declines,
    // while the field cuts them to 500 and can submit. A trailing blank does not count against the
    // limit.
    const std::vector<Case> cases = {
        {"empty", QString(), false, false},
        {"blank", u"  \t "_s, false, false},
        {"a word", u"Milch"_s, true, true},
        {"a letter among blanks", u"  M  "_s, true, true},
        {"the longest title", QString(500, u'x'), true, true},
        {"the longest title with a blank", QString(500, u'x') + u" "_s, true, true},
        {"one character too many", QString(501, u'x'), false, true},
    };
    TasksViewModel& model = view(u"later"_s);
    i18n::Translator texts;
    QuickCaptureModel capture(actions, clock, scheduler, texts);
    // Offer and outcome are compared with the same expectation, so a button that is enabled for a
    // title that then fails would show up, and so would the reverse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.canSubmitComposer(c.title), c.offered);
        EXPECT_EQ(model.submitComposer(c.title), c.offered);
        capture.title()->edit(c.title, int(c.title.size()));
        EXPECT_EQ(capture.canSubmit(), c.offeredInField);
        EXPECT_EQ(capture.submit(), c.offeredInField);
    }

    // The composer's button follows its title field.
    TasksViewInputs inputs(model, actions, texts);
    // The number of signals is left open below, because what matters is that the change is
    // announced and not how often.
    QSignalSpy followed(&inputs, &TasksViewInputs::canSubmitChanged);
    EXPECT_FALSE(inputs.canSubmit());
    inputs.title()->edit(u"Brot"_s, 4);
    EXPECT_TRUE(inputs.canSubmit());
    EXPECT_GE(followed.count(), 1);
    inputs.title()->edit(u"   "_s, 3);
    EXPECT_FALSE(inputs.canSubmit());
    EXPECT_FALSE(inputs.submit());
}

TEST_F(TasksView, ARefusedOrFailingSubmitKeepsTheForm)
{
    addProject();
    struct Case {
        const char* name;
        QString title;
        bool refuse;
    };
    // Three different places can stop a creation: the blank title, the data service, and the
    // length check of the payload. The form must survive them alike.
    const std::vector<Case> cases = {
        {"blank title", u"   "_s, false},
        {"refused by the data service", u"Milch"_s, true},
        {"title too long for the payload check", QString(501, u'x'), false},
    };
    TasksViewModel& model = view(u"later"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TasksViewComposer& composer = *model.composer();
        // Filled with values that differ from an emptied composer, so a reset after the failed
        // submit could not go unnoticed.
        composer.setDue(u"2025-06-10"_s, u"08:00"_s, 0);
        composer.setProject(kProject);
        composer.setPriority(3);
        // Set in each round, because the flag stays as it is until changed and the last case must
        // fail for its length and not because of a refusal.
        actions.refuse = c.refuse;
        EXPECT_FALSE(model.submitComposer(c.title));
        EXPECT_EQ(composer.date(), u"2025-06-10"_s);
        EXPECT_EQ(composer.time(), u"08:00"_s);
        EXPECT_EQ(composer.projectId(), kProject);
        EXPECT_EQ(composer.priority(), 3);
        EXPECT_FALSE(model.toastVisible());
        EXPECT_TRUE(service.getState()->tasks.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------
// Custom lists

TEST_F(TasksView, CreatingShowsTheNewListAndDeletingItGoesBackToToday)
{
    TasksViewModel& model = view();
    EXPECT_FALSE(model.createList(u"   "_s));
    ASSERT_TRUE(model.createList(u" Einkauf "_s));
    // Creating a list also switches the view to it, so the current list id is the new list's.
    const QString list = model.listId();
    EXPECT_EQ(model.listKey(), u"list:"_s + list);
    EXPECT_EQ(model.listName(), u"Einkauf"_s);
    EXPECT_EQ(model.toastText(), u"Liste „Einkauf“ angelegt"_s);
    EXPECT_EQ(model.emptyText(), u"In dieser Liste ist noch nichts."_s);
    EXPECT_EQ(tabs(*model.tabs()).last(), u"Einkauf 0"_s);

    // The list is already shown, and the rebuilt snapshot alone brings the task into it, without
    // another call to show.
    const QString task = addTask(1, u"Milch"_s, {{u"due_date"_s, u"2025-06-04"_s}, {u"list_id"_s, list}});
    EXPECT_EQ(titles(*model.rows()), QStringList{"Milch"});
    EXPECT_EQ(model.countText(), u"1 offen"_s);

    ASSERT_TRUE(model.deleteList(list));
    EXPECT_EQ(model.listKey(), u"today"_s);
    EXPECT_FALSE(model.customList());
    EXPECT_EQ(model.toastText(), u"Liste „Einkauf“ gelöscht – die Tasks bleiben erhalten"_s);
    // The five built-in tabs remain once the only custom list is gone. Other tests skip these five
    // to look at the custom tabs.
    EXPECT_EQ(model.tabs()->rows().size(), 5);
    // The task keeps its list id and its date, and stays where its date puts it.
    EXPECT_EQ(titles(*model.rows()), QStringList{"Milch"});
    EXPECT_EQ(stored(task).value(u"list_id"_s), list);
}

// A list name is offered, and taken, within the name limits once trimmed.
TEST_F(TasksView, ListNamesWithinTheirLimits)
{
    TasksViewModel& model = view();
    EXPECT_EQ(model.listNameMaxLength(), 60);
    struct Case {
        const char* name;
        QString listName;
        bool taken;
    };
    // The limit applies after trimming: 60 letters between two blanks make 62 characters and are
    // taken, while 61 letters are not.
    const std::vector<Case> cases = {
        {"empty", QString(), false},
        {"blank", u"   "_s, false},
        {"one letter", u"A"_s, true},
        {"the longest name among blanks", u" "_s + QString(60, u'x') + u" "_s, true},
        {"one character too many", QString(61, u'y'), false},
    };
    // Stored directly, so it adds no list.create to the actions counted at the end.
    const QString renamed = addList(1, u"Alt"_s, u"a0"_s);
    // Creating and renaming use the same name in one round and both succeed, so names need not be
    // unique.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.isListName(c.listName), c.taken);
        EXPECT_EQ(model.createList(c.listName), c.taken);
        EXPECT_EQ(model.renameList(renamed, c.listName), c.taken);
    }
    // Two of the five names are taken, and each gives one creation and one renaming. The names
    // that fail send nothing.
    EXPECT_EQ(actions.dispatched, (QStringList{"list.create", "list.rename", "list.create", "list.rename"}));
}

TEST_F(TasksView, RenamingAndMovingLists)
{
    const QString first = addList(1, u"Arbeit"_s, u"a0"_s);
    const QString second = addList(2, u"Haus"_s, u"a1"_s);
    TasksViewModel& model = view(u"list:"_s + first);
    // The first custom list cannot go further left, because the built-in tabs keep their places
    // before it.
    EXPECT_FALSE(model.canMoveListLeft());
    EXPECT_TRUE(model.canMoveListRight());

    // An unchanged name closes the form without an action.
    EXPECT_TRUE(model.renameList(first, u" Arbeit "_s));
    EXPECT_TRUE(actions.dispatched.isEmpty());
    EXPECT_FALSE(model.renameList(first, u"  "_s));
    ASSERT_TRUE(model.renameList(first, u"Büro"_s));
    EXPECT_EQ(model.toastText(), u"Liste umbenannt in „Büro“"_s);
    EXPECT_EQ(model.listName(), u"Büro"_s);

    EXPECT_FALSE(model.moveListLeft(first));
    ASSERT_TRUE(model.moveListRight(first));
    EXPECT_EQ(model.toastText(), u"Liste „Büro“ verschoben"_s);
    // The first five tabs are the built-in ones, so this looks at the custom lists alone, now in
    // swapped order.
    EXPECT_EQ(tabs(*model.tabs()).mid(5), (QStringList{"Haus 0", "Büro 0"}));
    EXPECT_TRUE(model.canMoveListLeft());
    EXPECT_FALSE(model.canMoveListRight());
    // Moving changes the order of the tabs but not which list is shown.
    EXPECT_EQ(model.listKey(), u"list:"_s + first);
    Q_UNUSED(second);
}

// Two devices wrote the same key: the tabs show the lists in the data's own order, the one
// every device shares, and a move starts from that order.
TEST_F(TasksView, ListsOfEqualKeysKeepTheSharedOrder)
{
    addList(1, u"Zuhause"_s, u"a0"_s);
    const QString work = addList(2, u"Arbeit"_s, u"a0"_s);
    TasksViewModel& model = view(u"list:"_s + work);
    // The expected order is read from the service's own state, then pinned to fixed names, so the
    // tabs are compared with the data and the data with a known answer.
    QStringList shared;
    for (const sync::TaskList& list : service.getState()->lists)
        shared << list.name + u" 0"_s;
    // With equal keys the names do not decide either: sorted by name, Arbeit would come first.
    ASSERT_EQ(shared, (QStringList{u"Zuhause 0"_s, u"Arbeit 0"_s}));
    EXPECT_EQ(tabs(*model.tabs()).mid(5), shared);
    EXPECT_TRUE(model.canMoveListLeft());
    EXPECT_FALSE(model.canMoveListRight());
    // A move has to give the list a key that differs from the shared one, or the tie would stay
    // and the order with it.
    ASSERT_TRUE(model.moveListLeft(work));
    EXPECT_EQ(tabs(*model.tabs()).mid(5), (QStringList{u"Arbeit 0"_s, u"Zuhause 0"_s}));
}

// ---------------------------------------------------------------------------------------
// Reordering and moving

TEST_F(TasksView, ReorderingStaysAmongTheSameDueDate)
{
    const QString list = addList(1, u"Projekt"_s, u"a0"_s);
    const QJsonValue id(list);
    // X and U have the same key but different due dates. Their keys do not compete, since rows are
    // grouped by date first and the undated task comes last.
    addTask(1, u"X"_s, {{u"list_id"_s, id}, {u"due_date"_s, u"2025-06-05"_s}, {u"sort_key"_s, u"a0"_s}});
    const QString y =
        addTask(2, u"Y"_s, {{u"list_id"_s, id}, {u"due_date"_s, u"2025-06-05"_s}, {u"sort_key"_s, u"a1"_s}});
    addTask(3, u"U"_s, {{u"list_id"_s, id}, {u"sort_key"_s, u"a0"_s}});
    TasksViewModel& model = view(u"list:"_s + list);
    ASSERT_EQ(titles(*model.rows()), (QStringList{"X", "Y", "U"}));
    // X is first and U is alone in its date group. The neighbours across the group border do not
    // count as places to move to.
    EXPECT_FALSE(row(*model.rows(), u"X"_s).canMoveUp);
    EXPECT_TRUE(row(*model.rows(), u"X"_s).canMoveDown);
    EXPECT_FALSE(row(*model.rows(), u"U"_s).canMoveUp); // alone without a date

    ASSERT_TRUE(model.moveUp(y));
    EXPECT_EQ(titles(*model.rows()), (QStringList{"Y", "X", "U"}));
    EXPECT_EQ(model.toastText(), u"„Y“ umsortiert"_s);

    // Dropped below the undated row, Y lands last among its own date.
    ASSERT_TRUE(model.dropOnRow(y, 2, true));
    EXPECT_EQ(titles(*model.rows()), (QStringList{"X", "Y", "U"}));
    // Dropped onto itself, or where it already is: nothing.
    EXPECT_FALSE(model.dropOnRow(y, 1, false));
    // Above index 2 means between Y and U, where Y already is. Like the drop onto itself at index
    // 1, it sends no action, so two moves are all that is dispatched.
    EXPECT_FALSE(model.dropOnRow(y, 2, false));
    EXPECT_EQ(actions.dispatched, (QStringList{"task.move", "task.move"}));
}

TEST_F(TasksView, EqualKeysOfferNoMoveBetweenThem)
{
    addTask(1, u"A"_s, dueToday("a1"));
    addTask(2, u"B"_s, dueToday("a1"));
    const QString c = addTask(3, u"C"_s, dueToday("a2"));
    TasksViewModel& model = view();
    ASSERT_EQ(titles(*model.rows()), (QStringList{"A", "B", "C"}));
    // One step up would put C between A and B. No key lies between a1 and a1, so the move is
    // neither offered nor carried out.
    EXPECT_FALSE(row(*model.rows(), u"C"_s).canMoveUp);
    EXPECT_FALSE(model.moveUp(c));
    EXPECT_TRUE(actions.dispatched.isEmpty());
}

TEST_F(TasksView, MovingToAnotherListOnAFriday)
{
    // Set before the view is built, so the view starts on Friday. The task is due the following
    // Tuesday and therefore belongs to the later list.
    clock.set(ms("2025-06-06T08:00:00Z"));
    const QString list = addList(1, u"Einkauf"_s, u"a0"_s);
    const QString t = addTask(1, u"T"_s, {{u"due_date"_s, u"2025-06-10"_s}, {u"due_time"_s, u"18:00"_s}});
    TasksViewModel& model = view(u"later"_s);

    QStringList menu;
    // Read through the model's role, the way a view gets it, and not from the row structure.
    for (const QVariant& entry : model.rows()->index(0).data(TaskRowsModel::MoveTargetsRole).toList()) {
        const QVariantMap target = entry.toMap();
        menu << u"%1 %2"_s.arg(target.value(u"label"_s).toString(),
                               target.value(u"enabled"_s).toBool() ? u"on"_s : u"off"_s);
    }
    // On Wednesday the week list used Friday 6 June as its date. That is today now, so the entry
    // is shown but switched off.
    EXPECT_EQ(menu, (QStringList{"Heute on", "Diese Woche off", "Später on", "Einkauf on"}));
    // Dropping on a tab follows the menu: the week is closed here too. Words that are not targets
    // and lists that do not exist are turned down, and an existing custom list is accepted.
    EXPECT_FALSE(model.canDropOnTab(t, u"week"_s));
    EXPECT_FALSE(model.canDropOnTab(t, u"auto"_s));
    EXPECT_FALSE(model.canDropOnTab(t, u"list:unknown"_s));
    EXPECT_TRUE(model.canDropOnTab(t, u"list:"_s + list));

    ASSERT_TRUE(model.moveTo(t, u"today"_s));
    EXPECT_EQ(model.toastText(), u"„T“ verschoben nach Heute"_s);
    EXPECT_EQ(model.listKey(), u"later"_s); // the shown list stays
    EXPECT_TRUE(model.rows()->rows().isEmpty());
    // Moving to today rewrites the date only. The time of day is kept, so 18:00 on the 10th
    // becomes 18:00 on the 6th.
    EXPECT_EQ(stored(t).value(u"due_date"_s), u"2025-06-06"_s);
    EXPECT_EQ(stored(t).value(u"due_time"_s), u"18:00"_s);
}

TEST_F(TasksView, ReschedulingToastsTheNewDue)
{
    const QString t = addTask(1, u"T"_s, dueToday("a0"));
    const QString repeating =
        addTask(2, u"R"_s, {{u"due_date"_s, u"2025-06-04"_s}, {u"recurrence_rule"_s, u"FREQ=DAILY"_s}});
    TasksViewModel& model = view();
    ASSERT_TRUE(model.reschedule(t, u"2025-06-06"_s, u"09:30"_s));
    EXPECT_EQ(model.toastText(), u"Verschoben · Fr., 6. Juni · 09:30"_s);
    EXPECT_FALSE(model.reschedule(t, u"2025-06-06"_s, u"09:30"_s)); // unchanged
    // An empty date and time together take the due date away. The toast then says so, and the
    // field is stored as null.
    ASSERT_TRUE(model.reschedule(t, {}, {}));
    EXPECT_EQ(model.toastText(), u"Verschoben · Kein Datum"_s);
    EXPECT_TRUE(stored(t).value(u"due_date"_s).isNull());
    // A repeating task keeps a date.
    EXPECT_FALSE(model.reschedule(repeating, {}, {}));
    EXPECT_EQ(stored(repeating).value(u"due_date"_s), u"2025-06-04"_s);
}

// ---------------------------------------------------------------------------------------
// Rows, days and opening

TEST_F(TasksView, RowsShowProjectDueAndMarksInTheChosenLanguage)
{
    addProject();
    addTask(1, u"Alt"_s, {{u"due_date"_s, u"2025-06-03"_s}});
    addTask(2, u"Kisten"_s,
            {{u"due_date"_s, u"2025-06-04"_s},
             {u"due_time"_s, u"14:00"_s},
             {u"project_id"_s, kProject},
             {u"recurrence_rule"_s, u"FREQ=WEEKLY;BYDAY=WE"_s}});
    TasksViewModel& model = view();
    // These references are used up before the language changes. After that the rows are looked up
    // again, since the labels have been made anew.
    const TaskRow& old = row(*model.rows(), u"Alt"_s);
    EXPECT_EQ(old.projectName, u"Persönlich"_s);
    EXPECT_TRUE(old.overdue);
    EXPECT_EQ(old.dueLabel, u"Di., 3. Juni"_s);
    const TaskRow& boxes = row(*model.rows(), u"Kisten"_s);
    EXPECT_EQ(boxes.projectName, u"Umzug"_s);
    EXPECT_EQ(boxes.projectColor, u"#FF8800"_s);
    EXPECT_FALSE(boxes.overdue);
    EXPECT_TRUE(boxes.repeats);
    EXPECT_EQ(model.countText(), u"2 offen"_s);

    model.setLanguage(u"en"_s);
    EXPECT_EQ(row(*model.rows(), u"Kisten"_s).dueLabel, u"Wed, Jun 4 · 2:00 PM"_s);
    EXPECT_EQ(row(*model.rows(), u"Alt"_s).projectName, u"Personal"_s);
    EXPECT_EQ(tabs(*model.tabs()).first(), u"Today 2"_s);
    EXPECT_EQ(model.countText(), u"2 open"_s);

    // A full locale name counts by its language.
    for (const QString& tag : {u"de-DE"_s, u"en-US"_s, u"de_AT"_s, u"en_GB"_s}) {
        SCOPED_TRACE(tag.toStdString());
        model.setLanguage(tag);
        const bool english = tag.startsWith(u"en");
        EXPECT_EQ(model.language(), english ? u"en"_s : u"de"_s);
        EXPECT_EQ(row(*model.rows(), u"Kisten"_s).dueLabel,
                  english ? u"Wed, Jun 4 · 2:00 PM"_s : u"Mi., 4. Juni · 14:00"_s);
    }
}

TEST_F(TasksView, TheNewDayArrivesFiftyMillisecondsAfterMidnight)
{
    clock.set(ms("2025-06-04T21:59:00Z")); // 23:59 in Berlin
    addTask(1, u"Morgen"_s, {{u"due_date"_s, u"2025-06-05"_s}});
    addTask(2, u"Heute"_s, dueToday("a0"));
    TasksViewModel& model = view();
    EXPECT_EQ(titles(*model.rows()), QStringList{"Heute"});
    EXPECT_EQ(model.composer()->date(), u"2025-06-04"_s);

    // Sixty seconds from 23:59 reach midnight exactly. The view must not have turned yet, because
    // the change of day waits for the extra slack.
    scheduler.advance(60 * 1000); // midnight
    EXPECT_EQ(titles(*model.rows()), QStringList{"Heute"});
    scheduler.advance(kDayRolloverSlackMs);
    // Yesterday's open task stays in today's list as overdue and comes before the one that is
    // newly due. The composer's starting date moves on with the day.
    EXPECT_EQ(titles(*model.rows()), (QStringList{"Heute", "Morgen"}));
    EXPECT_TRUE(row(*model.rows(), u"Heute"_s).overdue);
    EXPECT_EQ(model.composer()->date(), u"2025-06-05"_s);
}

TEST_F(TasksView, ShowingStartsFresh)
{
    const QString a = addTask(1, u"A"_s, dueToday("a0"));
    addTask(2, u"Erledigt"_s,
            {{u"due_date"_s, u"2025-06-04"_s},
             {u"status"_s, u"done"_s},
             {u"completed_at"_s, u"2025-06-04T07:00:00.000Z"_s}});
    // A key that matches no list leads to today's list and not to an empty view.
    TasksViewModel& model = view(u"no such list"_s);
    EXPECT_EQ(model.listKey(), u"today"_s);
    model.setDoneExpanded(true);
    model.selectList(u"week"_s);
    EXPECT_FALSE(model.doneExpanded());
    model.selectList(u"today"_s);
    EXPECT_TRUE(model.doneExpanded()); // remembered per list while the view lives
    ASSERT_TRUE(model.complete(a));

    // Dispatched on the service itself, as if created elsewhere, to get a real mutation that the
    // view can later offer to undo.
    const sync::Mutation made =
        *service.dispatch(u"task.create", QJsonObject{{u"title"_s, u"Aus der Palette"_s}});
    // The creation handed over with show brings its toast and its row to mark, so the later list
    // opens with the new task marked as fresh.
    model.show(u"later"_s, RecentCreation{made, u"Task angelegt"_s, made.entityIds.first()});
    EXPECT_EQ(model.listKey(), u"later"_s);
    EXPECT_EQ(model.toastText(), u"Task angelegt"_s);
    EXPECT_TRUE(model.toastCanUndo());
    EXPECT_TRUE(row(*model.rows(), u"Aus der Palette"_s).fresh);
    model.selectList(u"today"_s);
    // The expanded state was remembered while switching lists, but a new show forgets it.
    EXPECT_FALSE(model.doneExpanded());
    // The completion's held row did not survive the new show.
    EXPECT_EQ(titles(*model.rows()), QStringList());
    EXPECT_EQ(titles(*model.doneRows()), (QStringList{"A", "Erledigt"}));
}

// ---------------------------------------------------------------------------------------
// The matrix

// Titles per quadrant, "do: A, B" …; held rows marked with a tick.
QStringList matrixRows(const TasksViewModel& model)
{
    // Includes empty quadrants as a bare key, so a comparison of the whole list would also notice
    // rows that should not be there.
    QStringList out;
    for (const QVariant& q : model.matrix()) {
        const QVariantMap quadrant = q.toMap();
        QStringList titles;
        for (const QVariant& r : quadrant.value(u"rows"_s).toList()) {
            const QVariantMap row = r.toMap();
            titles << row.value(u"title"_s).toString() + (row.value(u"leaving"_s).toBool() ? u"✓"_s : QString());
        }
        out << quadrant.value(u"key"_s).toString() + u": "_s + titles.join(u", "_s);
    }
    return out;
}

// Returns a copy, and an empty map when no quadrant holds the title. A flag read from that empty
// map is false, so a check for false needs another one that proves the row is there.
QVariantMap matrixRow(const TasksViewModel& model, const QString& title)
{
    for (const QVariant& q : model.matrix())
        for (const QVariant& r : q.toMap().value(u"rows"_s).toList())
            if (r.toMap().value(u"title"_s) == title)
                return r.toMap();
    return {};
}

// Wednesday 4 June: urgent is due by Thursday 5 June, important is priority 2 or 3.
TEST_F(TasksView, TheMatrixHoldsTheUsersOpenTopLevelTasksByQuadrant)
{
    addProject();
    // Due today with priority 3, so urgent and important. Of the tasks that follow, Plan is
    // important only, Post is urgent only, and Keller is neither.
    const QString a = addTask(1, u"Steuer"_s, {{u"due_date"_s, u"2025-06-04"_s}, {u"priority"_s, 3}, {u"project_id"_s, kProject}});
    addTask(2, u"Plan"_s, {{u"priority"_s, 2}, {u"due_date"_s, u"2025-06-06"_s}});
    addTask(3, u"Post"_s, {{u"due_date"_s, u"2025-06-05"_s}, {u"priority"_s, 1}});
    addTask(4, u"Keller"_s);
    // Overdue counts as urgent. The task has the later key a1 but is listed before Steuer, so the
    // due date goes before the key.
    addTask(5, u"Alt"_s, {{u"due_date"_s, u"2025-05-01"_s}, {u"sort_key"_s, u"a1"_s}, {u"priority"_s, 2}});
    const QString other = u"0190a000-0000-7000-8000-0000000000bb"_s;
    // Who a task belongs to follows the assignee before the creator: a foreign task assigned to
    // the user counts, and the user's own task given to someone else does not.
    addTask(6, u"Fremd"_s, {{u"created_by"_s, other}, {u"due_date"_s, u"2025-06-04"_s}});
    addTask(7, u"Mir zugewiesen"_s, {{u"created_by"_s, other}, {u"assignee_id"_s, kUser}});
    addTask(8, u"Abgegeben"_s, {{u"assignee_id"_s, other}});
    addTask(9, u"Unteraufgabe"_s, {{u"parent_task_id"_s, a}});
    addTask(10, u"Fertig"_s, {{u"status"_s, u"done"_s}, {u"completed_at"_s, u"2025-06-04T07:00:00.000Z"_s}});
    TasksViewModel& model = view();
    EXPECT_TRUE(model.matrix().isEmpty()); // derived only while chosen

    model.setMatrixChosen(true);
    // Subtasks and done tasks are missing as well, which leaves five of the ten stored tasks.
    EXPECT_EQ(matrixRows(model), (QStringList{u"do: Alt, Steuer"_s, u"schedule: Plan"_s, u"delegate: Post"_s,
                                              u"eliminate: Keller, Mir zugewiesen"_s}));
    const QVariantMap first = model.matrix().first().toMap();
    EXPECT_EQ(first.value(u"label"_s), u"Sofort erledigen – dringend und wichtig, 2 offen"_s);
    EXPECT_EQ(matrixRow(model, u"Steuer"_s).value(u"meta"_s).toString(), u"Umzug · Mi., 4. Juni · Hoch"_s);
    EXPECT_EQ(matrixRow(model, u"Keller"_s).value(u"meta"_s).toString(), u"Persönlich · Keine Priorität"_s);
    EXPECT_TRUE(matrixRow(model, u"Alt"_s).value(u"overdue"_s).toBool());

    model.setLanguage(u"en"_s);
    EXPECT_EQ(model.matrix().last().toMap().value(u"label"_s),
              u"Later or never – neither urgent nor important, 2 open"_s);
}

TEST_F(TasksView, AMatrixMoveChangesOnlyWhatTheQuadrantNeeds)
{
    struct Case {
        const char* name;
        QJsonObject fields;
        const char* to;
        QString due;  // after the move ("" for none)
        int priority; // after the move
    };
    // Each axis changes only if it has to. Friday 6 June is the first day that is not urgent, and
    // 2 is the lowest important priority. A priority of 3 or an empty date stays when it already
    // fits the target.
    const Case cases[] = {
        {"due tomorrow, low, to schedule", {{u"due_date"_s, u"2025-06-05"_s}, {u"priority"_s, 1}}, "schedule", u"2025-06-06"_s, 2},
        {"undated, none, to do", {}, "do", u"2025-06-04"_s, 2},
        {"urgent and high, to eliminate", {{u"due_date"_s, u"2025-06-03"_s}, {u"priority"_s, 3}}, "eliminate", u"2025-06-06"_s, 1},
        {"later, high, to do keeps the priority", {{u"due_date"_s, u"2025-06-20"_s}, {u"priority"_s, 3}}, "do", u"2025-06-04"_s, 3},
        {"undated, medium, to eliminate keeps no date", {{u"priority"_s, 2}}, "eliminate", QString(), 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one store and one view, so each needs its own task number.
        ++n;
        const QString id = addTask(n, u"T%1"_s.arg(n), c.fields);
        TasksViewModel& model = view();
        model.setMatrixChosen(true);
        ASSERT_TRUE(model.canMatrixMove(id, QString::fromLatin1(c.to)));
        ASSERT_TRUE(model.matrixMove(id, QString::fromLatin1(c.to)));
        const QJsonObject row = stored(id);
        // A missing or null date reads as an empty string, which matches the empty expectation of
        // the undated case.
        EXPECT_EQ(row.value(u"due_date"_s).toString(), c.due);
        EXPECT_EQ(row.value(u"priority"_s).toInt(), c.priority);
        // Once there, the same move changes nothing and is not offered.
        EXPECT_FALSE(model.canMatrixMove(id, QString::fromLatin1(c.to)));
        EXPECT_FALSE(model.matrixMove(id, QString::fromLatin1(c.to)));
    }
}

TEST_F(TasksView, AMatrixMoveIsOneUndoableChangeWithItsToast)
{
    const QString post = addTask(1, u"Post"_s, {{u"due_date"_s, u"2025-06-05"_s}, {u"due_time"_s, u"09:30"_s}, {u"priority"_s, 1}});
    TasksViewModel& model = view();
    model.setMatrixChosen(true);
    const QVariantList targets = matrixRow(model, u"Post"_s).value(u"targets"_s).toList();
    // The flags follow the order of the quadrants: do, schedule, delegate, eliminate. Post is in
    // the third, so that one is off.
    EXPECT_EQ(targets, (QVariantList{true, true, false, true})); // not into its own quadrant
    EXPECT_FALSE(model.matrixMove(post, u"nowhere"_s));

    ASSERT_TRUE(model.matrixMove(post, u"schedule"_s));
    EXPECT_EQ(model.toastText(), u"„Post“ verschoben nach Einplanen"_s);
    EXPECT_EQ(stored(post).value(u"due_time"_s), u"09:30"_s); // the time stays
    EXPECT_EQ(matrixRows(model)[1], u"schedule: Post"_s);
    // The move has changed both the date and the priority. A single undo restores both, so they
    // were sent as one change.
    EXPECT_TRUE(model.undoShortcut());
    EXPECT_EQ(stored(post).value(u"due_date"_s), u"2025-06-05"_s);
    EXPECT_EQ(stored(post).value(u"priority"_s), 1);
    EXPECT_EQ(matrixRows(model)[2], u"delegate: Post"_s);
}

TEST_F(TasksView, ATaskCompletedInTheMatrixStaysInItsQuadrantForAMoment)
{
    const QString a = addTask(1, u"A"_s, {{u"priority"_s, 3}, {u"sort_key"_s, u"a0"_s}});
    addTask(2, u"B"_s, {{u"priority"_s, 3}, {u"sort_key"_s, u"a1"_s}});
    // The hold in the matrix must not depend on the shown list, which lacks the completed task.
    TasksViewModel& model = view(u"done"_s); // the list shown does not hold A
    model.setMatrixChosen(true);
    ASSERT_TRUE(model.toggleDone(a));
    // Undated tasks with priority 3 are important but not urgent. The held task keeps its place,
    // while the count below covers only B.
    EXPECT_EQ(matrixRows(model)[1], u"schedule: A✓, B"_s);
    EXPECT_EQ(model.matrix()[1].toMap().value(u"count"_s), 1);
    EXPECT_FALSE(matrixRow(model, u"A"_s).value(u"movable"_s).toBool());
    EXPECT_FALSE(model.canMatrixMove(a, u"do"_s));

    scheduler.advance(kHeldRowMs);
    EXPECT_EQ(matrixRows(model)[1], u"schedule: B"_s);

    // Ticked again while held, it is open again at once.
    addTask(3, u"C"_s, {{u"priority"_s, 3}, {u"sort_key"_s, u"a2"_s}});
    const QString c = taskId(3);
    ASSERT_TRUE(model.toggleDone(c));
    ASSERT_TRUE(model.toggleDone(c));
    EXPECT_EQ(matrixRows(model)[1], u"schedule: B, C"_s);
}

// The detail's reads, answered by the test: the members of any project, and the history
// (nothing = a failed read). Each history read is counted.
struct DetailReads final : TaskDetailReads {
    QList<sync::ShareMember> people;
    // An empty list is a history that was read and has no entries. A test resets the optional to
    // stand for a read that failed.
    std::optional<QList<sync::ActionLogEntry>> entries = QList<sync::ActionLogEntry>{};
    int historyReads = 0;
    QCoro::Task<QList<sync::ShareMember>> members(QString) override { co_return people; }
    QCoro::Task<std::optional<QList<sync::ActionLogEntry>>> history(QString) override
    {
        ++historyReads;
        co_return entries;
    }
};

class TaskDetail : public TasksView
{
protected:
    // Returns the actions sent after the given number, so a test can leave out what its earlier
    // steps dispatched.
    QStringList sentSince(qsizetype from) const { return actions.dispatched.mid(from); }
    // Hides the version of the base fixture and gives an empty object for an id that is not in the
    // store.
    QJsonObject stored(const QString& id) const { return session->store().get(u"tasks"_s, id).value_or(QJsonObject{}); }

    DetailReads reads;
    // Declared after the reads it refers to, so it is destroyed before them. It works on the
    // service's data and needs no view.
    TaskDetailModel detail{actions, reads, clock, scheduler};
};

TEST_F(TaskDetail, EachEditIsOneUndoableActionAndNoChangeSendsNothing)
{
    const QString id = addTask(1, u"Angebot"_s);
    detail.open(id);
    ASSERT_TRUE(detail.isOpen());
    EXPECT_EQ(detail.task()[u"title"_s], u"Angebot"_s);

    // A blank title is refused. The other three calls name the value the task already has, where
    // an unset priority equals 0, and so they send nothing.
    EXPECT_FALSE(detail.commitTitle(u"   "_s));
    EXPECT_FALSE(detail.commitTitle(u"Angebot"_s));
    EXPECT_FALSE(detail.setPriority(0));
    EXPECT_FALSE(detail.setStatus(u"todo"_s));
    EXPECT_TRUE(actions.dispatched.isEmpty());

    EXPECT_TRUE(detail.commitTitle(u"Angebot\nschreiben"_s));
    EXPECT_TRUE(detail.setPriority(3));
    EXPECT_TRUE(detail.setStatus(u"doing"_s));
    // A line break in the typed title becomes a blank, which keeps the title on one line.
    EXPECT_EQ(stored(id)[u"title"], u"Angebot schreiben"_s);
    // Ctrl+Z undoes the last edit only.
    ASSERT_TRUE(service.undoLast());
    EXPECT_EQ(stored(id)[u"status"], u"todo"_s);
    EXPECT_EQ(stored(id)[u"priority"], 3);

    // Done from the status, and back to open through reopening.
    ASSERT_TRUE(detail.setStatus(u"done"_s));
    ASSERT_TRUE(detail.setStatus(u"doing"_s));
    // Three edits were sent before. The undo went through the service and is not in the list, so
    // index 3 is the completion. Leaving done for doing is one update that also clears the
    // completion time.
    EXPECT_EQ(sentSince(3), (QStringList{u"task.complete"_s, u"task.update"_s}));
    EXPECT_EQ(stored(id)[u"completed_at"], QJsonValue());

    // The task goes: so does the detail.
    service.dispatch(u"task.delete", {{u"id"_s, id}});
    // The detail notices the deletion although it was dispatched past it.
    EXPECT_FALSE(detail.isOpen());
}

TEST_F(TaskDetail, NotesAreSavedOnceAfterAPauseOrWhenTheDetailCloses)
{
    const QString id = addTask(1, u"Angebot"_s);
    detail.open(id);
    detail.editNotes(u"bis"_s);
    detail.editNotes(u"bis Freitag"_s);
    // Both edits fall into the same pause. Nothing is sent after 999 ms, and at 1000 ms a single
    // update carries the latest text.
    scheduler.advance(999);
    EXPECT_TRUE(actions.dispatched.isEmpty());
    scheduler.advance(1);
    EXPECT_EQ(actions.dispatched, QStringList{u"task.update"_s});
    EXPECT_EQ(stored(id)[u"notes"], u"bis Freitag"_s);

    // Escape within the pause still saves, once.
    detail.editNotes(u"bis Montag"_s);
    // Closing saves the pending text at once and drops the waiting timer. Otherwise the 2000 ms
    // that follow would bring a third action.
    detail.close();
    scheduler.advance(2000);
    EXPECT_EQ(actions.dispatched.size(), 2);
    EXPECT_EQ(stored(id)[u"notes"], u"bis Montag"_s);
}

TEST_F(TaskDetail, AProjectChangeMovesTheSubtasksAlongAsSeparateMutations)
{
    addProject();
    const QString id = addTask(1, u"Umzug planen"_s, {{u"assignee_id"_s, kUser}});
    addTask(2, u"Kartons"_s, {{u"parent_task_id"_s, id}});
    addTask(3, u"Transporter"_s, {{u"parent_task_id"_s, id}, {u"assignee_id"_s, kUser}});
    detail.open(id);
    ASSERT_EQ(detail.subtasks().size(), 2);

    ASSERT_TRUE(detail.setProject(kProject));
    // One update for the task and one for each of its two subtasks.
    EXPECT_EQ(actions.dispatched, QStringList(3, u"task.update"_s));
    for (int n : {1, 2, 3})
        EXPECT_EQ(stored(taskId(n))[u"project_id"], kProject) << n;
    // The assignee is cleared on the task and on the subtask that had one, because an assignment
    // does not carry over to another project.
    EXPECT_EQ(stored(taskId(1))[u"assignee_id"], QJsonValue());
    EXPECT_EQ(stored(taskId(3))[u"assignee_id"], QJsonValue());

    // With a project comes the assignee: the creator alone until the members are known.
    EXPECT_EQ(detail.assignees().size(), 1);
    EXPECT_EQ(detail.assignees().first().toMap()[u"name"_s], u"Ich"_s);

    // A subtask is added after the others and ticked.
    ASSERT_TRUE(detail.addSubtask(u"  Schlüssel  "_s));
    ASSERT_EQ(detail.subtasks().size(), 3);
    const QVariantMap last = detail.subtasks().last().toMap();
    EXPECT_EQ(last[u"title"_s], u"Schlüssel"_s);
    ASSERT_TRUE(detail.toggleSubtask(last[u"id"_s].toString()));
    // The first three entries belong to the project change and are skipped.
    EXPECT_EQ(actions.dispatched.mid(3), (QStringList{u"subtask.create"_s, u"task.complete"_s}));
    EXPECT_FALSE(detail.addSubtask(u"   "_s));
}

TEST_F(TaskDetail, TheHistoryIsReadAfterAPauseAndAgainAfterEachChange)
{
    const QString id = addTask(1, u"Angebot"_s);
    sync::ActionLogEntry update;
    update.action = u"task.update"_s;
    update.actor = u"ai"_s;
    // Only the names of the changed fields matter here, not their values. Date and time together
    // still give one line of text about the due date.
    update.payload = {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"due_date"_s, 1}, {u"due_time"_s, 1}}}};
    update.createdAt = u"2025-06-04T07:30:00Z"_s;
    update.undoneAt = u"2025-06-04T07:31:00Z"_s;
    sync::ActionLogEntry created;
    created.action = u"task.create"_s;
    created.actor = u"user"_s;
    created.createdAt = u"2025-06-03T16:00:00Z"_s;
    reads.entries = QList<sync::ActionLogEntry>{update, created};

    detail.open(id);
    EXPECT_EQ(detail.historyState(), u"loading"_s);
    scheduler.advance(299);
    EXPECT_EQ(reads.historyReads, 0);
    scheduler.advance(1);
    // The read is a coroutine, so its result may arrive in a later turn of the event loop.
    // Advancing the scheduler starts the read but need not finish it.
    ASSERT_TRUE(kelu::test::spinUntil([&] { return detail.historyState() == u"ready"_s; }));
    ASSERT_EQ(detail.history().size(), 2);
    const QVariantMap first = detail.history().first().toMap();
    EXPECT_EQ(first[u"text"_s], u"Fälligkeit geändert · per KI · rückgängig gemacht"_s);
    // The time of the action itself, 07:30 UTC shown as 09:30 in Berlin, and not the time of its
    // undo a minute later.
    EXPECT_EQ(first[u"time"_s], u"04.06.25, 09:30"_s);
    EXPECT_TRUE(first[u"undone"_s].toBool());

    // Each new state reads again; two changes close together give one read.
    reads.entries.reset();
    detail.setPriority(1);
    detail.setPriority(2);
    scheduler.advance(300);
    // One read came from opening and one from both changes together, as the second change fell
    // into the pause begun by the first.
    EXPECT_EQ(reads.historyReads, 2);
    ASSERT_TRUE(kelu::test::spinUntil([&] { return detail.historyState() == u"error"_s; }));
}

TEST_F(TaskDetail, TheRepeatSelectNeedsADateAndStoresThePresetsRule)
{
    const QString undated = addTask(1, u"Gießen"_s);
    detail.open(undated);
    EXPECT_FALSE(detail.repeatEnabled());
    EXPECT_FALSE(detail.setRepeat(u"daily"_s));

    // Wednesday 4 June 2025.
    const QString id = addTask(2, u"Müll"_s, {{u"due_date"_s, u"2025-06-04"_s}});
    detail.open(id);
    ASSERT_TRUE(detail.repeatEnabled());
    QStringList options;
    for (const QVariant& o : detail.repeatOptions())
        options << o.toMap()[u"name"_s].toString();
    // The weekly and monthly labels are worked out from the due date: a Wednesday and the 4th of
    // the month. This is why a task without a date has no repeat to choose.
    EXPECT_EQ(options, (QStringList{u"Keine"_s, u"Täglich"_s, u"Werktags (Mo–Fr)"_s, u"Wöchentlich am Mittwoch"_s,
                                    u"Monatlich am 4."_s}));
    EXPECT_EQ(detail.repeatValue(), u"none"_s);

    ASSERT_TRUE(detail.setRepeat(u"weekly"_s));
    EXPECT_EQ(detail.repeatValue(), u"weekly"_s);
    EXPECT_FALSE(detail.setRepeat(u"weekly"_s)) << "the same rule again";
    EXPECT_EQ(stored(id)[u"due_date"], u"2025-06-04"_s) << "a preset never moves the date";
    ASSERT_TRUE(detail.setRepeat(u"none"_s));
    EXPECT_EQ(stored(id)[u"recurrence_rule"], QJsonValue());

    // A rule of another kind shows as "Custom", which cannot be chosen.
    session->store().put(u"tasks"_s, [&] {
        // The rule is put into a copy of the stored row and written back directly, since the
        // select itself cannot produce it. Every third day matches none of the presets.
        QJsonObject row = stored(id);
        row.insert(u"recurrence_rule"_s, u"FREQ=DAILY;INTERVAL=3"_s);
        return row;
    }());
    service.rebuildSnapshot();
    EXPECT_EQ(detail.repeatValue(), u"custom"_s);
    // The extra entry stands at the end of the options to show the current state, but is disabled,
    // and setting it by value is refused too.
    EXPECT_FALSE(detail.repeatOptions().last().toMap()[u"enabled"_s].toBool());
    EXPECT_FALSE(detail.setRepeat(u"custom"_s));
}

} // namespace
} // namespace kelu::tasks
