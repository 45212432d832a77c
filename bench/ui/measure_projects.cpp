// Measures opening a project's detail and a task's detail on the real program with 2 000
// tasks in 50 projects: signs in through the browser against an in-process gateway whose user
// already has them, then
//   - in the projects view, Enter on a project's card to the next drawn frame (the detail
//     with its figures, milestones and task groups), back to the list, over 20 openings;
//   - in the tasks view, a click on a row's title to the next drawn frame after the detail
//     was opened, Escape back to the list, over 20 openings.
// Usage (inside a desktop session, see measure-projects.sh): kelu-measure-projects PROGRAM [TASKS]

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"
#include "support/SignInFlow.h"
#include "support/TestSupport.h"
#include "Measuring.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>

using namespace kelu::test;
using namespace Qt::StringLiterals;
using kelu::measure::frameTimes;
using kelu::measure::pause;
using kelu::measure::percentile;

namespace
{

int fail(const QString& why)
{
    return kelu::measure::fail("measure-projects", why);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const std::optional<kelu::measure::ToolArguments> args = kelu::measure::toolArguments(app.arguments(), 2000);
    if (!args)
        return fail(u"usage: kelu-measure-projects PROGRAM [TASKS]"_s);
    const int taskCount = args->count;

    BackendFixture backend;
    if (!backend.ok())
        return fail(backend.error());
    const kelu::measure::MeasuredUser person = kelu::measure::measuredUser(backend);
    const QString email = person.email;
    const QString user = person.id;
    const QDate today = person.today;
    backend.sql(u"insert into public.projects (id, owner_id, name, target_date) "
                "select ('0190a000-0000-7000-8000-' || lpad(n::text, 12, '0'))::uuid, '%1', 'Projekt ' || n, "
                "'%2'::date + n from generate_series(1, 50) as n"_s.arg(user, today.toString(Qt::ISODate)));
    // A third done, the rest spread over the days around today.
    backend.sql(u"insert into public.tasks (id, created_by, title, project_id, status, completed_at, due_date, sort_key) "
                "select gen_random_uuid(), '%1', 'Aufgabe ' || n, "
                "('0190a000-0000-7000-8000-' || lpad((n %% 50 + 1)::text, 12, '0'))::uuid, "
                "case when n %% 3 = 0 then 'done' else 'todo' end, case when n %% 3 = 0 then now() end, "
                "'%2'::date + (n %% 7) - 3, 'a' || lpad(n::text, 5, '0') "
                "from generate_series(1, %3) as n"_s.arg(user, today.toString(Qt::ISODate))
                    .arg(taskCount)
                    .replace(u"%%"_s, u"%"_s));

    QTemporaryDir output;
    DesktopProgram program(args->program, output.path(),
                           {backend.baseUrl(), backend.publishableKey(), backend.baseUrl()});
    if (const QString failure = kelu::measure::startSignedIn(program, backend, email, taskCount); !failure.isEmpty())
        return fail(failure);

    // Project details: "Projekt" has the keyboard in the list, the first card is next.
    if (!clickDockView(1))
        return fail(u"no projects button"_s);
    const auto panel = x11::findWindow(u"^panel$"_s, 10000);
    if (!panel)
        return fail(u"no panel"_s);
    x11::activate(*panel);
    pause(800);
    QList<double> projectMs;
    for (int i = 0; i < 20; ++i) {
        x11::key(u"Tab"_s);
        pause(200);
        const qsizetype from = program.log().size();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        x11::key(u"Return"_s);
        spinUntil([&] { return !frameTimes(program.log(), from).isEmpty(); }, 3000);
        if (const QList<qint64> frames = frameTimes(program.log(), from); !frames.isEmpty())
            projectMs.append(double(frames.first() - pressed));
        pause(400);
        if (i == 0)
            x11::shot(QDir::temp().filePath(u"kelu-measure-project-detail.png"_s));
        x11::key(u"Return"_s); // the back button has the keyboard in the detail
        pause(400);
    }

    // Task details: the first row of today's list, by pointer.
    if (!openPanelOnTasks())
        return fail(u"no tasks view"_s);
    pause(800);
    const auto frame = x11::geometry(*panel);
    QList<double> taskMs;
    for (int i = 0; frame && i < 20; ++i) {
        const qsizetype from = program.log().size();
        const qint64 clicked = QDateTime::currentMSecsSinceEpoch();
        x11::click(frame->x + 80, frame->y + 240);
        if (!program.waitForLog(u"Detail geöffnet"_s, 3000, from))
            continue;
        spinUntil([&] { return !frameTimes(program.log(), program.log().indexOf(u"Detail geöffnet"_s, from)).isEmpty(); },
                  3000);
        if (const QList<qint64> frames = frameTimes(program.log(), program.log().indexOf(u"Detail geöffnet"_s, from));
            !frames.isEmpty())
            taskMs.append(double(frames.first() - clicked));
        pause(400);
        if (i == 0)
            x11::shot(QDir::temp().filePath(u"kelu-measure-task-detail.png"_s));
        x11::key(u"Escape"_s);
        program.waitForLog(u"Detail geschlossen"_s, 3000, from);
        pause(400);
    }

    std::printf("tasks:              %d in 50 projects\n", taskCount);
    std::printf("project detail:     median %.0f ms, p95 %.0f ms over %lld openings (Enter to drawn frame)\n",
                percentile(projectMs, 0.5), percentile(projectMs, 0.95), static_cast<long long>(projectMs.size()));
    std::printf("task detail:        median %.0f ms, p95 %.0f ms over %lld openings (click to drawn frame)\n",
                percentile(taskMs, 0.5), percentile(taskMs, 0.95), static_cast<long long>(taskMs.size()));
    return 0;
}
