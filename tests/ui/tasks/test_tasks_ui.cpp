// The tasks view of the real program against the real gateway and PostgreSQL: sign in the
// way a person does (the browser the program opened, the sign-in site, the mailed code, the
// callback handed back by a second launch), then work with tasks.

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"
#include "support/QtPrinters.h"
#include "support/SignInFlow.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

const QString kEmail = u"ada@example.org"_s;

QString programPath()
{
    return qEnvironmentVariable("KELU_PROGRAM");
}

QString outputDir()
{
    const QString dir = qEnvironmentVariable("KELU_UI_OUTPUT");
    return dir.isEmpty() ? QDir::temp().filePath(u"kelu-ui-tasks"_s) : dir;
}

// Waits while the event loop runs: the gateway of these tests lives in this process, so a
// plain sleep would stall the backend the program is talking to.
void settle(int ms)
{
    spinUntil([] { return false; }, ms);
}

class TasksUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(programPath().isEmpty()) << "KELU_PROGRAM names the program";
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
    }

    // Starts the program, signs in as a person does and shows the panel on the tasks view
    // with the keyboard; answers the panel's window.
    std::optional<QString> signedInOnTasks(const QStringList& environment = {})
    {
        if (!program.start(environment)) {
            ADD_FAILURE() << "the dock did not appear";
            return std::nullopt;
        }
        const QString failure = signInThroughBrowser(program, backend, kEmail);
        if (!failure.isEmpty() || !program.waitForLog(u"Neu geladen:"_s)) {
            ADD_FAILURE() << failure.toStdString() << "\n" << program.log().toStdString();
            return std::nullopt;
        }
        auto panel = x11::findWindow(u"^panel$"_s, 2000);
        if (!panel || !x11::isViewable(*panel))
            panel = openPanelOnTasks();
        if (panel)
            x11::activate(*panel);
        return panel;
    }

    BackendFixture backend;
    DesktopProgram program{
        programPath(), outputDir(), {backend.baseUrl(), backend.publishableKey(), backend.baseUrl()}};
};

// The road from a fresh start to a stored task: signed in, the panel on the tasks view with
// the keyboard in the composer, a title with a date word, Enter; the task reaches the
// backend. What the view does with its rows is tested over its models (tests/ui/pages).
TEST_F(TasksUi, SignInCreateAndEnglish)
{
    // The panel shows the tasks view with the composer's title ready for typing.
    const auto panel = signedInOnTasks();
    ASSERT_TRUE(panel);
    QThread::msleep(300);
    x11::shot(program.outputDir() + u"/tasks-empty.png"_s);

    // "@morgen" and a space become the date chip; Enter creates the task.
    ASSERT_TRUE(x11::type(u"Einkaufen @morgen "_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    const QString zone = backend.sql(u"select timezone from public.profiles limit 1"_s);
    const QDate tomorrow =
        QDateTime::currentDateTime().toTimeZone(QTimeZone(zone.toUtf8())).date().addDays(1);
    const auto stored = [&](const QString& field) {
        return backend.sql(u"select %1 from public.tasks where title = 'Einkaufen'"_s.arg(field));
    };
    ASSERT_TRUE(spinUntil([&] { return !stored(u"due_date"_s).isEmpty(); }, 15000))
        << program.log().toStdString();
    EXPECT_EQ(stored(u"due_date"_s), tomorrow.toString(Qt::ISODate)) << "zone " << zone.toStdString();
    QThread::msleep(300);
    x11::shot(program.outputDir() + u"/tasks-created.png"_s);

    // The profile's language, changed elsewhere, arrives with the next reload: profiles send
    // no realtime events, so a change to a task (as another device would make) brings it.
    const qsizetype before = program.log().size();
    backend.sql(u"update public.profiles set locale = 'en', onboarding_done = true"_s);
    backend.sql(u"update public.tasks set priority = 1 where title = 'Einkaufen'"_s);
    ASSERT_TRUE(program.waitForLog(u"Sprache des Panels: en"_s, 20000, before))
        << program.log().toStdString();
    QThread::msleep(500);
    x11::shot(program.outputDir() + u"/tasks-english.png"_s);
}

// The road of one quick capture: Ctrl+Alt+N in another application, a title, "Morgen" picked
// from the date suggestions, Enter; the task is stored, the panel goes 600 ms later and the other application
// has the keyboard again. Ctrl+Alt+Space toggles the panel.
TEST_F(TasksUi, QuickCaptureFromAnotherApplication)
{
    ASSERT_TRUE(program.start()) << "the dock did not appear";
    const QString failure = signInThroughBrowser(program, backend, kEmail);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString() << "\n" << program.log().toStdString();
    ASSERT_TRUE(program.waitForLog(u"Neu geladen:"_s)) << program.log().toStdString();
    if (const auto open = x11::findWindow(u"^panel$"_s, 1000); open && x11::isViewable(*open)) {
        ASSERT_TRUE(x11::key(u"Escape"_s));
    }

    QProcess other;
    other.start(u"xmessage"_s, {u"-name"_s, u"other"_s, u"-geometry"_s, u"400x120+200+200"_s, u"other"_s});
    const auto otherWindow = x11::findWindow(u"^other$"_s, 10000);
    ASSERT_TRUE(otherWindow);
    ASSERT_TRUE(x11::activate(*otherWindow));
    // The capture starts from another application with the panel gone; a panel still open
    // from the sign-in hides on the focus change.
    if (const auto open = x11::findWindow(u"^panel$"_s, 500)) {
        ASSERT_TRUE(spinUntil([&] { return !x11::isViewable(*open); }, 5000)) << "the panel stayed open";
    }

    const qsizetype before = program.log().size();
    ASSERT_TRUE(x11::key(u"ctrl+alt+n"_s));
    ASSERT_TRUE(program.waitForLog(u"Quick Capture: bereit nach"_s, 10000, before))
        << program.log().toStdString();
    const auto panel = x11::findWindow(u"^panel$"_s, 2000);
    ASSERT_TRUE(panel && x11::isViewable(*panel));
    x11::shot(program.outputDir() + u"/capture.png"_s);

    // "Morgen" picked from the suggestions that the token opens: Enter picks, Enter creates.
    ASSERT_TRUE(x11::type(u"Brot holen @mor"_s));
    spinUntil([] { return false; }, 300);
    x11::shot(program.outputDir() + u"/capture-suggestions.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s));
    spinUntil([] { return false; }, 300);
    x11::shot(program.outputDir() + u"/capture-chip.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s));
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    ASSERT_TRUE(spinUntil([&] { return !x11::isViewable(*panel); }, 5000)) << "the panel stayed";
    const qint64 hiddenAfter = sinceEnter.elapsed();
    EXPECT_GE(hiddenAfter, 500) << "the panel went before the confirmation could be read";
    const QString zone = backend.sql(u"select timezone from public.profiles limit 1"_s);
    const QDate tomorrow =
        QDateTime::currentDateTime().toTimeZone(QTimeZone(zone.toUtf8())).date().addDays(1);
    ASSERT_TRUE(spinUntil(
        [&] {
            return !backend.sql(u"select due_date from public.tasks where title = 'Brot holen'"_s).isEmpty();
        },
        15000));
    EXPECT_EQ(backend.sql(u"select due_date from public.tasks where title = 'Brot holen'"_s),
              tomorrow.toString(Qt::ISODate));
    // The keyboard is back in the other application.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto active = x11::run(u"xdotool"_s, {u"getactivewindow"_s});
            return active && active->trimmed() == *otherWindow;
        },
        3000))
        << "active window " << x11::run(u"xdotool"_s, {u"getactivewindow"_s}).value_or(u"?"_s).toStdString();

    // The panel hotkey shows the panel and hides it again.
    ASSERT_TRUE(x11::key(u"ctrl+alt+space"_s));
    ASSERT_TRUE(spinUntil([&] { return x11::isViewable(*panel); }, 5000));
    ASSERT_TRUE(x11::key(u"ctrl+alt+space"_s));
    ASSERT_TRUE(spinUntil([&] { return !x11::isViewable(*panel); }, 5000));
    other.kill();
    other.waitForFinished(2000);
}

// Invitations on the real program: another user's invitation shows as a notification at the
// top of the tasks view; a malformed invitation link gives the message line's "invalid" alert;
// the link from the mail makes the program accept, so the project's rows arrive.
TEST_F(TasksUi, InvitationsByNotificationAndByLink)
{
    ASSERT_TRUE(signedInOnTasks());

    const QString olga = backend.createUser(u"olga@example.org"_s);
    backend.sql(u"update public.profiles set display_name = 'Olga' where id = '%1'"_s.arg(olga));
    const QString project = backend
                                .sql(u"insert into public.projects (id, owner_id, name) values "
                                     "(gen_random_uuid(), '%1', 'Relaunch') returning id"_s.arg(olga))
                                .section(u'\n', 0, 0);
    backend.sql(u"insert into public.tasks (id, created_by, title, project_id) values "
                "(gen_random_uuid(), '%1', 'Texte schreiben', '%2')"_s.arg(olga, project));
    const QByteArray olgaToken = backend.accessTokenFor(olga, u"olga@example.org"_s);
    const HttpReply invited = backend.post(
        u"/functions/v1/project-invite"_s,
        R"({"project_id":")" + project.toLatin1() + R"(","email":"ada@example.org","role":"editor","locale":"de"})",
        olgaToken);
    ASSERT_EQ(invited.status, 200) << invited.body.toStdString();

    // A change of Ada's own brings a reload, and the reload the notification.
    const qsizetype before = program.log().size();
    backend.sql(u"insert into public.tasks (id, created_by, title) select gen_random_uuid(), id, 'Post' "
                "from auth.users where email = 'ada@example.org'"_s);
    ASSERT_TRUE(program.waitForLog(u"Neu geladen:"_s, 20000, before)) << program.log().toStdString();
    auto panel = x11::findWindow(u"^panel$"_s, 2000);
    if (!panel || !x11::isViewable(*panel))
        panel = openPanelOnTasks();
    ASSERT_TRUE(panel);
    QThread::msleep(500);
    x11::shot(program.outputDir() + u"/notifications.png"_s);

    ASSERT_TRUE(program.launchAgain({u"kelu-widget://invite?token=123"_s}));
    QThread::msleep(800);
    x11::shot(program.outputDir() + u"/invite-invalid.png"_s);

    const QString token = backend.invitationToken(u"ada@example.org"_s);
    ASSERT_EQ(token.size(), 64);
    const qsizetype beforeAccept = program.log().size();
    ASSERT_TRUE(program.launchAgain({u"kelu-widget://invite?token="_s + token}));
    const auto member = [&] {
        return backend.sql(u"select role from public.project_members m join auth.users u on u.id = m.user_id "
                           "where u.email = 'ada@example.org' and m.project_id = '%1'"_s.arg(project));
    };
    ASSERT_TRUE(spinUntil([&] { return member() == u"editor"_s; }, 15000)) << program.log().toStdString();
    // The acceptance ends with a reload that brings the project's task.
    ASSERT_TRUE(program.waitForLog(u"Neu geladen: 2 Tasks"_s, 20000, beforeAccept)) << program.log().toStdString();
    QThread::msleep(500);
    x11::shot(program.outputDir() + u"/invite-accepted.png"_s);
    EXPECT_TRUE(program.running());
}

// One road through the task detail on the real program: a task opens from its title; the
// title and the due date are edited by keyboard, a subtask is added; Escape goes back to the
// list, where Ctrl+Z undoes the last edit.
TEST_F(TasksUi, TaskDetailByKeyboardAndUndo)
{
    const auto panel = signedInOnTasks();
    ASSERT_TRUE(panel);
    QThread::msleep(300);
    ASSERT_TRUE(x11::type(u"Angebot"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    const auto field = [&](const QString& name) {
        return backend.sql(u"select %1 from public.tasks where parent_task_id is null"_s.arg(name));
    };
    ASSERT_TRUE(spinUntil([&] { return field(u"title"_s) == u"Angebot"_s; }, 15000)) << program.log().toStdString();
    QThread::msleep(500);

    // The first row's title, below the list header.
    const auto frame = x11::geometry(*panel);
    ASSERT_TRUE(frame);
    x11::shot(program.outputDir() + u"/list.png"_s);
    qsizetype before = program.log().size();
    ASSERT_TRUE(x11::click(frame->x + 80, frame->y + 240));
    ASSERT_TRUE(program.waitForLog(u"Detail geöffnet"_s, 5000, before)) << "no detail; see list.png";
    QThread::msleep(400);
    x11::shot(program.outputDir() + u"/detail.png"_s);

    // The title has the keyboard: a new title, Tab commits it.
    ASSERT_TRUE(x11::key(u"ctrl+a"_s));
    ASSERT_TRUE(x11::type(u"Angebot schreiben"_s));
    ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(spinUntil([&] { return field(u"title"_s) == u"Angebot schreiben"_s; }, 10000));

    // Tab goes on through the fields: past status and priority to the due button.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    QThread::msleep(300);
    x11::shot(program.outputDir() + u"/detail-tab.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s));
    QThread::msleep(400);
    x11::shot(program.outputDir() + u"/detail-picker.png"_s);
    const QString dueBefore = field(u"due_date"_s);
    ASSERT_TRUE(x11::key(u"Right"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(spinUntil([&] { return field(u"due_date"_s) != dueBefore; }, 10000));
    QThread::msleep(300);

    // The subtask input, by pointer (the picker leaves the keyboard with the view).
    ASSERT_TRUE(x11::click(frame->x + 207, frame->y + 679));
    ASSERT_TRUE(x11::type(u"Unterlagen"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    const auto subtasks = [&] {
        return backend.sql(u"select count(*) from public.tasks where parent_task_id is not null and deleted_at is null"_s);
    };
    ASSERT_TRUE(spinUntil([&] { return subtasks() == u"1"_s; }, 10000));
    QThread::msleep(400);
    x11::shot(program.outputDir() + u"/detail-edited.png"_s);

    before = program.log().size();
    ASSERT_TRUE(x11::key(u"Escape"_s));
    ASSERT_TRUE(program.waitForLog(u"Detail geschlossen"_s, 5000, before));
    QThread::msleep(300);
    ASSERT_TRUE(x11::key(u"ctrl+z"_s));
    ASSERT_TRUE(spinUntil([&] { return subtasks() == u"0"_s; }, 10000)) << "Ctrl+Z did not undo the subtask";
    EXPECT_EQ(field(u"title"_s), u"Angebot schreiben"_s) << "more than the last edit was undone";
    QThread::msleep(300);
    x11::shot(program.outputDir() + u"/detail-undone.png"_s);

    // The same detail in English.
    before = program.log().size();
    backend.sql(u"update public.profiles set locale = 'en', onboarding_done = true"_s);
    backend.sql(u"update public.tasks set priority = 2 where parent_task_id is null"_s);
    ASSERT_TRUE(program.waitForLog(u"Sprache des Panels: en"_s, 20000, before)) << program.log().toStdString();
    QThread::msleep(500);
    // The task is due tomorrow now: on the week's tab.
    ASSERT_TRUE(x11::click(frame->x + 117, frame->y + 85));
    QThread::msleep(400);
    x11::shot(program.outputDir() + u"/list-english.png"_s);
    before = program.log().size();
    ASSERT_TRUE(x11::click(frame->x + 80, frame->y + 240));
    if (program.waitForLog(u"Detail geöffnet"_s, 3000, before)) {
        QThread::msleep(600);
        x11::shot(program.outputDir() + u"/detail-english.png"_s);
    }
}

// Projects on the real program: from the dock to the create form, a project from a template
// by keyboard, its detail, back to the list; then the tasks view's matrix in focus mode.
TEST_F(TasksUi, ProjectFromTemplateAndTheMatrix)
{
    const auto panel = signedInOnTasks();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(clickDockView(1));
    settle(600);
    x11::shot(program.outputDir() + u"/projects-empty.png"_s);

    // "Projekt" has the keyboard: the form opens with the name focused.
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(400);
    ASSERT_TRUE(x11::type(u"Website"_s));
    // Past the six colours, the five target chips and the blank template: the client project.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"space"_s));
    settle(300);
    x11::shot(program.outputDir() + u"/project-create.png"_s);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    const auto count = [&](const QString& table) {
        return backend.sql(u"select count(*) from public.%1 where deleted_at is null"_s.arg(table));
    };
    ASSERT_TRUE(spinUntil([&] { return count(u"milestones"_s) == u"2"_s; }, 15000)) << "see project-create.png";
    EXPECT_EQ(count(u"tasks"_s), u"4"_s);
    EXPECT_EQ(backend.sql(u"select name || ' ' || template_key from public.projects"_s), u"Website client"_s);
    // Once the project has reached the backend, its members are read again: the owner.
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 1"_s, 10000)) << program.log().toStdString();
    settle(300);
    x11::shot(program.outputDir() + u"/project-detail.png"_s);
    // Someone else joins as a viewer, a third is invited, and the project gets a status page:
    // all of it shows when the detail is opened again.
    const QString bea = backend.createUser(u"bea@example.org"_s);
    backend.sql(u"update public.profiles set display_name = 'Bea' where id = '%1'"_s.arg(bea));
    const QString project = backend.sql(u"select id from public.projects"_s);
    backend.sql(u"insert into public.project_members (project_id, user_id, role) values ('%1', '%2', 'viewer')"_s
                    .arg(project, bea));
    backend.sql(u"insert into public.project_invites (project_id, email, role, invited_by) "
                "select id, 'cem@example.org', 'editor', owner_id from public.projects"_s);
    backend.sql(u"insert into public.share_links (entity_id, created_by) select id, owner_id from public.projects"_s);
    // Back to the list (the back button has the keyboard), and into the project again.
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(500);
    x11::shot(program.outputDir() + u"/projects-list.png"_s);
    const qsizetype reopened = program.log().size();
    // Past "Übersicht" and "+ Bereich" to the first card.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 2, Einladungen: 1"_s, 10000, reopened))
        << program.log().mid(reopened).toStdString();
    settle(500);
    x11::shot(program.outputDir() + u"/project-detail-again.png"_s);

    // The tasks view: a task due today, then the matrix, which asks for focus mode.
    ASSERT_TRUE(openPanelOnTasks());
    settle(500);
    ASSERT_TRUE(x11::type(u"Steuer heute"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(spinUntil([&] { return count(u"tasks"_s) == u"5"_s; }, 15000));
    const auto frame = x11::geometry(*panel);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(x11::click(frame->x + 324, frame->y + 200)); // "Matrix im Fokus-Modus"
    settle(800);
    const auto wide = x11::geometry(*panel);
    ASSERT_TRUE(wide);
    EXPECT_GT(wide->width, frame->width) << "focus mode did not widen the panel";
    x11::shot(program.outputDir() + u"/matrix.png"_s);

    // Both views in English.
    qsizetype before = program.log().size();
    backend.sql(u"update public.profiles set locale = 'en', onboarding_done = true"_s);
    // A changed task brings the profile along; this one becomes important and moves up.
    backend.sql(u"update public.tasks set priority = 2 where title = 'Steuer heute'"_s);
    ASSERT_TRUE(program.waitForLog(u"Sprache des Panels: en"_s, 20000, before)) << program.log().toStdString();
    settle(500);
    x11::shot(program.outputDir() + u"/matrix-english.png"_s);
    ASSERT_TRUE(clickDockView(1));
    settle(800);
    // Still in focus mode: the overview (its "Portfolio" tab has the keyboard). "Narrow" is two
    // steps back; then "+ Project" has the keyboard and the card follows "Overview" and "+ Area".
    x11::shot(program.outputDir() + u"/projects-english.png"_s);
    ASSERT_TRUE(x11::key(u"shift+Tab"_s));
    ASSERT_TRUE(x11::key(u"shift+Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(800);
    before = program.log().size();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 2"_s, 10000, before));
    settle(500);
    x11::shot(program.outputDir() + u"/project-detail-english.png"_s);
}

// Time tracking on the real program: a timer started in a task's detail, the bar over other
// views, stopped from the bar; the project's time with a colleague's hour from the backend,
// and its CSV report in Downloads.
TEST_F(TasksUi, TimerBarAndTheProjectsReport)
{
    const auto panel = signedInOnTasks();
    ASSERT_TRUE(panel);
    const QString ada = backend.sql(u"select id from auth.users where email = 'ada@example.org'"_s);
    const QString bea = backend.createUser(u"bea@example.org"_s);
    backend.sql(u"update public.profiles set display_name = 'Bea' where id = '%1'"_s.arg(bea));
    backend.sql(u"update public.profiles set display_name = 'Ada' where id = '%1'"_s.arg(ada));
    backend.sql(u"insert into public.projects (id, owner_id, name, color) values "
                "('0190c000-0000-7000-8000-000000000001', '%1', 'Umzug', '#5CCB8A')"_s.arg(ada));
    backend.sql(u"insert into public.project_members (project_id, user_id, role) values "
                "('0190c000-0000-7000-8000-000000000001', '%1', 'editor')"_s.arg(bea));
    backend.sql(u"insert into public.tasks (id, created_by, title, project_id, due_date, sort_key) values "
                "('0190c000-0000-7000-8000-000000000002', '%1', 'Kisten; packen', "
                "'0190c000-0000-7000-8000-000000000001', (now() at time zone 'Europe/Berlin')::date, 'a0'), "
                "('0190c000-0000-7000-8000-000000000003', '%1', '=Kartons', "
                "'0190c000-0000-7000-8000-000000000001', null, 'a1')"_s.arg(ada));
    backend.sql(u"insert into public.time_entries (id, user_id, task_id, started_at, ended_at) values "
                "(gen_random_uuid(), '%1', '0190c000-0000-7000-8000-000000000003', "
                "now() - interval '3 hours', now() - interval '2 hours')"_s.arg(bea));
    const auto frame = x11::geometry(*panel);
    ASSERT_TRUE(frame);
    settle(2500);
    x11::shot(program.outputDir() + u"/time-list.png"_s);

    // The task's detail, and its timer by keyboard: from the title past status, priority,
    // due, repeat, project, list, assignee, notes and the subtask input.
    qsizetype before = program.log().size();
    ASSERT_TRUE(x11::click(frame->x + 80, frame->y + 240));
    ASSERT_TRUE(program.waitForLog(u"Detail geöffnet"_s, 5000, before)) << "no detail; see time-list.png";
    settle(400);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    settle(300);
    x11::shot(program.outputDir() + u"/time-detail-tab.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s));
    const auto running = [&] {
        return backend.sql(u"select count(*) from public.time_entries where ended_at is null and deleted_at is null"_s);
    };
    ASSERT_TRUE(spinUntil([&] { return running() == u"1"_s; }, 10000)) << "no timer started";
    settle(2200);
    x11::shot(program.outputDir() + u"/time-detail.png"_s);

    // The bar stays over the other views.
    ASSERT_TRUE(clickDockView(1));
    settle(800);
    x11::shot(program.outputDir() + u"/time-bar-projects.png"_s);
    ASSERT_TRUE(clickDockView(0));
    settle(800);
    x11::shot(program.outputDir() + u"/time-bar-home.png"_s);
    ASSERT_TRUE(clickDockView(1));
    settle(600);
    // Stopped from the bar's button at its right end.
    ASSERT_TRUE(x11::click(frame->x + frame->width - 60, frame->y + 92));
    ASSERT_TRUE(spinUntil([&] { return running() == u"0"_s; }, 10000)) << "the bar did not stop the timer";
    // A finished hour of Ada's own on the same task, as if tracked earlier today.
    backend.sql(u"update public.time_entries set started_at = ended_at - interval '90 minutes' where user_id = '%1'"_s.arg(ada));
    settle(800);

    // The project's detail: everyone's time, and the report.
    before = program.log().size();
    // Past "Übersicht" and "+ Bereich" to the first card.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 2"_s, 10000, before)) << program.log().mid(before).toStdString();
    settle(600);
    ASSERT_TRUE(x11::scroll(frame->x + frame->width / 2, frame->y + 500, 30));
    settle(500);
    x11::shot(program.outputDir() + u"/time-project.png"_s);

    // "CSV exportieren" at the end of the detail (which fits the panel with this project): the
    // report lands in Downloads.
    before = program.log().size();
    ASSERT_TRUE(x11::click(frame->x + 73, frame->y + 917));
    ASSERT_TRUE(program.waitForLog(u"Zeitbericht gespeichert:"_s, 10000, before))
        << "see time-project.png\n" << program.log().mid(before).toStdString();
    const QDate today = QDateTime::currentDateTime().toTimeZone(QTimeZone("Europe/Berlin")).date();
    QFile report(program.home() + u"/Downloads/zeiterfassung-"_s + today.toString(u"yyyy-MM-dd") + u".csv"_s);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << report.fileName().toStdString();
    const QByteArray bytes = report.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), u"Task;Person;Minuten;Stunden\r\n"
                                                      "'=Kartons;Bea;60;1,00\r\n"
                                                      "\"Kisten; packen\";Ada;90;1,50\r\n"
                                                      "Summe;;150;2,50\r\n"_s);
    settle(300);
    x11::shot(program.outputDir() + u"/time-exported.png"_s);

    // In English, with a timer running again.
    before = program.log().size();
    backend.sql(u"update public.profiles set locale = 'en', onboarding_done = true"_s);
    backend.sql(u"insert into public.time_entries (id, user_id, task_id, started_at) values (gen_random_uuid(), "
                "'%1', '0190c000-0000-7000-8000-000000000003', now() - interval '5 minutes')"_s.arg(ada));
    ASSERT_TRUE(program.waitForLog(u"Sprache des Panels: en"_s, 20000, before)) << program.log().toStdString();
    settle(1500);
    x11::shot(program.outputDir() + u"/time-project-english.png"_s);
}

// The overview on the real program: the portfolio of three projects across the year's end,
// one project on the board with a card moved (and held a moment), back to the narrow list and
// into an area; then in English.
TEST_F(TasksUi, OverviewBoardAndAnArea)
{
    const auto panel = signedInOnTasks();
    ASSERT_TRUE(panel);
    const QString ada = backend.sql(u"select id from auth.users where email = 'ada@example.org'"_s);
    const QString today = u"(now() at time zone 'Europe/Berlin')::date"_s;
    backend.sql(u"insert into public.clients (id, owner_id, name, color, sort_key, notes) values "
                "('0190d000-0000-7000-8000-0000000000c1', '%1', 'Arbeit', '#F0B44C', 'a0', 'Ansprechpartnerin: Lena')"_s.arg(ada));
    backend.sql(u"insert into public.projects (id, owner_id, name, color, target_date, client_id) values "
                "('0190d000-0000-7000-8000-000000000001', '%1', 'Umzug', '#5CCB8A', %2 + 59, null), "
                "('0190d000-0000-7000-8000-000000000002', '%1', 'Website', '#8FA8FF', %2 + 13, "
                "'0190d000-0000-7000-8000-0000000000c1'), "
                "('0190d000-0000-7000-8000-000000000003', '%1', 'Steuer', '#E46F8E', null, null)"_s.arg(ada, today));
    backend.sql(u"insert into public.milestones (id, project_id, title, due_date, sort_key) values "
                "(gen_random_uuid(), '0190d000-0000-7000-8000-000000000001', 'Übergabe', %1 + 33, 'a0')"_s.arg(today));
    backend.sql(u"insert into public.tasks (id, created_by, title, project_id, due_date, status, completed_at, sort_key) values "
                "(gen_random_uuid(), '%1', 'Kisten packen', '0190d000-0000-7000-8000-000000000001', %2 - 4, 'todo', null, 'a0'), "
                "(gen_random_uuid(), '%1', 'Möbel verkaufen', '0190d000-0000-7000-8000-000000000001', %2, 'todo', null, 'a1'), "
                "(gen_random_uuid(), '%1', 'Makler anrufen', '0190d000-0000-7000-8000-000000000001', null, 'doing', null, 'a2'), "
                "(gen_random_uuid(), '%1', 'Kartons kaufen', '0190d000-0000-7000-8000-000000000001', null, 'done', now(), 'a3'), "
                "(gen_random_uuid(), '%1', 'Texte', '0190d000-0000-7000-8000-000000000002', %2 + 5, 'todo', null, 'a0'), "
                "(gen_random_uuid(), '%1', 'Belege', '0190d000-0000-7000-8000-000000000003', null, 'todo', null, 'a0')"_s
                    .arg(ada, today));
    settle(1500);
    ASSERT_TRUE(clickDockView(1));
    settle(800);
    x11::shot(program.outputDir() + u"/projects-areas.png"_s);

    // "Übersicht" follows "+ Projekt": the wide panel opens on the portfolio.
    ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(1000);
    const auto wide = x11::geometry(*panel);
    ASSERT_TRUE(wide);
    x11::shot(program.outputDir() + u"/overview-portfolio.png"_s);

    // The table by keyboard: past "Board" into the rows, down to the second, Enter.
    ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Down"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(600);
    x11::shot(program.outputDir() + u"/overview-board.png"_s);

    // "Umzug" on the board; its first open card dragged to "In Arbeit": it stays a moment
    // where it was, then moves.
    ASSERT_TRUE(x11::click(wide->x + 55, wide->y + 164));
    settle(500);
    const auto status = [&](const QString& title) {
        return backend.sql(u"select status from public.tasks where title = '%1'"_s.arg(title));
    };
    ASSERT_TRUE(x11::drag({QPoint(wide->x + 167, wide->y + 247), QPoint(wide->x + 250, wide->y + 300),
                           QPoint(wide->x + 477, wide->y + 383)}));
    settle(300);
    x11::shot(program.outputDir() + u"/overview-board-held.png"_s);
    ASSERT_TRUE(spinUntil([&] { return status(u"Kisten packen"_s) == u"doing"_s; }, 10000))
        << "the drag moved nothing; see overview-board-held.png";
    settle(900);
    x11::shot(program.outputDir() + u"/overview-board-moved.png"_s);

    // "Schmal": the list again; its first area opens.
    ASSERT_TRUE(x11::click(wide->x + 823, wide->y + 86));
    settle(800);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(x11::key(u"Tab"_s));
    qsizetype before = program.log().size();
    ASSERT_TRUE(x11::key(u"Return"_s));
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 1"_s, 10000, before)) << program.log().mid(before).toStdString();
    settle(500);
    x11::shot(program.outputDir() + u"/area-detail.png"_s);

    // Both in English.
    before = program.log().size();
    backend.sql(u"update public.profiles set locale = 'en', onboarding_done = true"_s);
    backend.sql(u"update public.tasks set priority = 2 where title = 'Belege'"_s);
    ASSERT_TRUE(program.waitForLog(u"Sprache des Panels: en"_s, 20000, before)) << program.log().toStdString();
    settle(800);
    x11::shot(program.outputDir() + u"/area-detail-english.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s)); // the back button has the keyboard
    settle(500);
    ASSERT_TRUE(x11::key(u"Tab"_s));
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(1000);
    x11::shot(program.outputDir() + u"/overview-portfolio-english.png"_s);
}

// The projects view at 1.5 scale: the list and a new project's detail.
TEST_F(TasksUi, ProjectsAtOneAndAHalfScale)
{
    ASSERT_TRUE(signedInOnTasks({u"QT_SCREEN_SCALE_FACTORS=1.5"_s}));
    ASSERT_TRUE(clickDockView(1));
    settle(600);
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(400);
    ASSERT_TRUE(x11::type(u"Umzug"_s));
    x11::shot(program.outputDir() + u"/project-create-15.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s)); // Enter in the name creates
    ASSERT_TRUE(spinUntil([&] { return backend.sql(u"select name from public.projects"_s) == u"Umzug"_s; }, 15000));
    ASSERT_TRUE(program.waitForLog(u"Mitglieder gelesen: 1"_s, 10000));
    settle(300);
    x11::shot(program.outputDir() + u"/project-detail-15.png"_s);
    ASSERT_TRUE(x11::key(u"Return"_s));
    settle(500);
    x11::shot(program.outputDir() + u"/projects-15.png"_s);
}

} // namespace
} // namespace kelu::test
