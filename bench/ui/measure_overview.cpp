// Measures the project overview and the running timer's bar on the real program with 10 000
// tasks in 200 projects: signs in through the browser against an in-process gateway whose user
// already has them and a running timer, then
//   - counts the frames the panel draws over 10 s while it only shows the running bar's clock
//     (the projects list, nothing else moving): at most one a second is the aim;
//   - in the wide panel's overview, a click on the "Portfolio" tab (coming from the board) to
//     the next drawn frame, over 20 switches.
// Usage (inside a desktop session, see measure-overview.sh): kelu-measure-overview PROGRAM [TASKS]

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"
#include "support/SignInFlow.h"
#include "support/TestSupport.h"
#include "Measuring.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace kelu::test;
using namespace Qt::StringLiterals;
using kelu::measure::frameTimes;
using kelu::measure::pause;
using kelu::measure::percentile;

namespace
{

constexpr int kProjects = 200;

int fail(const QString& why)
{
    return kelu::measure::fail("measure-overview", why);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const std::optional<kelu::measure::ToolArguments> args = kelu::measure::toolArguments(app.arguments(), 10000);
    if (!args)
        return fail(u"usage: kelu-measure-overview PROGRAM [TASKS]"_s);
    const int taskCount = args->count;

    BackendFixture backend;
    if (!backend.ok())
        return fail(backend.error());
    const kelu::measure::MeasuredUser person = kelu::measure::measuredUser(backend);
    const QString user = person.id;
    const QString today = person.today.toString(Qt::ISODate);
    // Targets spread over the next half year, so some fall inside the timeline and some not.
    backend.sql(u"insert into public.projects (id, owner_id, name, target_date) "
                "select ('0190a000-0000-7000-8000-' || lpad(n::text, 12, '0'))::uuid, '%1', 'Projekt ' || n, "
                "'%2'::date + n - 20 from generate_series(1, %3) as n"_s.arg(user, today).arg(kProjects));
    backend.sql(u"insert into public.milestones (id, project_id, title, due_date, sort_key) "
                "select gen_random_uuid(), ('0190a000-0000-7000-8000-' || lpad(n::text, 12, '0'))::uuid, "
                "'Meilenstein ' || n, '%1'::date + n, 'a0' from generate_series(1, %2) as n"_s.arg(today).arg(kProjects));
    backend.sql(u"insert into public.tasks (id, created_by, title, project_id, status, completed_at, due_date, sort_key) "
                "select gen_random_uuid(), '%1', 'Aufgabe ' || n, "
                "('0190a000-0000-7000-8000-' || lpad((n %% %4 + 1)::text, 12, '0'))::uuid, "
                "case when n %% 3 = 0 then 'done' when n %% 3 = 1 then 'doing' else 'todo' end, "
                "case when n %% 3 = 0 then now() end, '%2'::date + (n %% 9) - 4, 'a' || lpad(n::text, 5, '0') "
                "from generate_series(1, %3) as n"_s.arg(user, today)
                    .arg(taskCount)
                    .arg(kProjects)
                    .replace(u"%%"_s, u"%"_s));
    backend.sql(u"insert into public.time_entries (id, user_id, task_id, started_at) "
                "select gen_random_uuid(), '%1', id, now() - interval '5 minutes' from public.tasks limit 1"_s.arg(user));

    QTemporaryDir output;
    DesktopProgram program(args->program, output.path(),
                           {backend.baseUrl(), backend.publishableKey(), backend.baseUrl()});
    if (const QString failure = kelu::measure::startSignedIn(program, backend, person.email, taskCount, 120000);
        !failure.isEmpty())
        return fail(failure);

    if (!clickDockView(1))
        return fail(u"no projects button"_s);
    const auto panel = x11::findWindow(u"^panel$"_s, 10000);
    if (!panel)
        return fail(u"no panel"_s);
    x11::activate(*panel);
    pause(1500);

    // The idle list with the running bar: frames over 10 s.
    qsizetype from = program.log().size();
    pause(10000);
    const qsizetype idleFrames = frameTimes(program.log(), from).size();
    x11::shot(QDir::temp().filePath(u"kelu-measure-running-bar.png"_s));

    // "Übersicht" follows "+ Projekt".
    x11::key(u"Tab"_s);
    x11::key(u"Return"_s);
    pause(1500);
    const auto wide = x11::geometry(*panel);
    if (!wide)
        return fail(u"no wide panel"_s);
    QList<double> switchMs;
    QList<double> boardMs;
    for (int i = 0; i < 20; ++i) {
        from = program.log().size();
        const qint64 boardClicked = QDateTime::currentMSecsSinceEpoch();
        x11::click(wide->x + 120, wide->y + 173); // "Board", below the running bar
        spinUntil([&] { return !frameTimes(program.log(), from).isEmpty(); }, 3000);
        if (const QList<qint64> frames = frameTimes(program.log(), from); !frames.isEmpty())
            boardMs.append(double(frames.first() - boardClicked));
        pause(600);
        from = program.log().size();
        const qint64 clicked = QDateTime::currentMSecsSinceEpoch();
        x11::click(wide->x + 51, wide->y + 173); // "Portfolio"
        spinUntil([&] { return !frameTimes(program.log(), from).isEmpty(); }, 3000);
        if (const QList<qint64> frames = frameTimes(program.log(), from); !frames.isEmpty())
            switchMs.append(double(frames.first() - clicked));
        pause(600);
        if (i == 0)
            x11::shot(QDir::temp().filePath(u"kelu-measure-portfolio.png"_s));
    }

    // The same switch by keyboard: the tab row has the keyboard after a click on a tab.
    QList<double> keyMs;
    for (int i = 0; i < 20; ++i) {
        x11::key(u"Right"_s);
        x11::key(u"Return"_s); // the board
        pause(600);
        x11::key(u"Left"_s);
        pause(200);
        from = program.log().size();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        x11::key(u"Return"_s); // the portfolio
        spinUntil([&] { return !frameTimes(program.log(), from).isEmpty(); }, 3000);
        if (const QList<qint64> frames = frameTimes(program.log(), from); !frames.isEmpty())
            keyMs.append(double(frames.first() - pressed));
        pause(600);
    }

    std::printf("tasks:              %d in %d projects, one timer running\n", taskCount, kProjects);
    std::printf("idle with the bar:  %lld frames in 10 s\n", static_cast<long long>(idleFrames));
    std::printf("board tab:          median %.0f ms, p95 %.0f ms over %lld switches (click to drawn frame)\n",
                percentile(boardMs, 0.5), percentile(boardMs, 0.95), static_cast<long long>(boardMs.size()));
    std::printf("portfolio tab:      median %.0f ms, p95 %.0f ms over %lld switches (click to drawn frame)\n",
                percentile(switchMs, 0.5), percentile(switchMs, 0.95), static_cast<long long>(switchMs.size()));
    std::printf("portfolio by key:   median %.0f ms, p95 %.0f ms over %lld switches (Enter to drawn frame)\n",
                percentile(keyMs, 0.5), percentile(keyMs, 0.95), static_cast<long long>(keyMs.size()));
    return 0;
}
