// Measures the tasks view of the real program with many tasks: signs in through the browser
// against an in-process gateway whose user already has N tasks due today, opens the panel on
// the tasks view and reports
//   - the time from the sign-in to the first load of all tasks,
//   - the time from Enter in the composer to the next drawn frame, which shows the new task's
//     row, median over several creations,
//   - the frames while the list scrolls by mouse wheel: intervals (median, 95th percentile,
//     longest) and frames per second,
//   - quick capture from another application: the key press (the X event's time, as the
//     program counts it) to the panel's first frame, the same from just before xdotool is
//     started, and Enter to the panel being gone, over 20 captures.
// Usage (inside a desktop session, see measure-tasks.sh): kelu-measure-tasks PROGRAM [TASKS]

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"
#include "support/SignInFlow.h"
#include "support/TestSupport.h"
#include "Measuring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>

using namespace kelu::test;
using namespace Qt::StringLiterals;
using kelu::measure::frameTimes;
using kelu::measure::percentile;

namespace
{

int fail(const QString& why)
{
    return kelu::measure::fail("measure-tasks", why);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const std::optional<kelu::measure::ToolArguments> args = kelu::measure::toolArguments(app.arguments(), 2000);
    if (!args)
        return fail(u"usage: kelu-measure-tasks PROGRAM [TASKS]"_s);
    const int taskCount = args->count;

    BackendFixture backend;
    if (!backend.ok())
        return fail(backend.error());
    const kelu::measure::MeasuredUser person = kelu::measure::measuredUser(backend);
    const QString email = person.email;
    const QString user = person.id;
    const QString today = person.today.toString(Qt::ISODate);
    backend.sql(u"insert into public.tasks (id, created_by, title, due_date, sort_key) "
                "select gen_random_uuid(), '%1', 'Aufgabe ' || n, '%2', 'a' || lpad(n::text, 5, '0') "
                "from generate_series(1, %3) as n"_s.arg(user, today)
                    .arg(taskCount));

    QTemporaryDir output;
    DesktopProgram program(args->program, output.path(),
                           {backend.baseUrl(), backend.publishableKey(), backend.baseUrl()});
    if (!program.start({u"QT_LOGGING_RULES=kelu.*.info=true;kelu.ui.frames.debug=true"_s}))
        return fail(u"the dock did not appear"_s);
    const qint64 signInStarted = QDateTime::currentMSecsSinceEpoch();
    if (const QString failure = signInThroughBrowser(program, backend, email); !failure.isEmpty())
        return fail(failure);
    const QString loaded = u"Neu geladen: %1 Tasks"_s.arg(taskCount);
    if (!program.waitForLog(loaded, 60000))
        return fail(u"the tasks never arrived"_s);
    const qint64 loadMs = QDateTime::currentMSecsSinceEpoch() - signInStarted;

    auto panel = x11::findWindow(u"^panel$"_s, 2000);
    if (!panel || !x11::isViewable(*panel))
        panel = openPanelOnTasks();
    if (!panel)
        return fail(u"no panel"_s);
    x11::activate(*panel);
    QThread::msleep(500);

    // Creations: Enter to the next drawn frame after the dispatch is logged.
    QList<double> createMs;
    for (int i = 0; i < 10; ++i) {
        x11::type(u"Neu %1"_s.arg(i));
        spinUntil([] { return false; }, 200);
        const qsizetype from = program.log().size();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        // Enter clears the title and inserts the row in one turn of the event loop, so the
        // first frame after it shows the new row.
        x11::key(u"Return"_s);
        spinUntil([&] { return !frameTimes(program.log(), from).isEmpty(); }, 3000);
        const QList<qint64> frames = frameTimes(program.log(), from);
        if (!frames.isEmpty())
            createMs.append(double(frames.first() - pressed));
        spinUntil([] { return false; }, 300);
    }

    // The creations' own echoes (realtime, reloads) settle before the scrolling is timed.
    // (Frames go on while the caret blinks, so they do not count as activity.)
    const auto activity = [&program] {
        return program.log().count(u'\n') - program.log().count(u"kelu.ui.frames"_s);
    };
    for (qsizetype lines = -1; lines != activity();) {
        lines = activity();
        spinUntil([] { return false; }, 1500);
    }

    // Scrolling: 60 wheel steps over the list, 20 ms apart.
    const auto rect = x11::geometry(*panel);
    x11::run(u"xdotool"_s, {u"mousemove"_s, QString::number(rect->x + rect->width / 2),
                            QString::number(rect->y + rect->height / 2)});
    spinUntil([] { return false; }, 300);
    const qsizetype scrollFrom = program.log().size();
    x11::run(u"xdotool"_s, {u"click"_s, u"--repeat"_s, u"60"_s, u"--delay"_s, u"20"_s, u"5"_s}, 30000);
    spinUntil([] { return false; }, 500);
    const QList<qint64> frames = frameTimes(program.log(), scrollFrom);
    QList<double> intervals;
    for (qsizetype i = 1; i < frames.size(); ++i)
        intervals.append(double(frames.at(i) - frames.at(i - 1)));
    const double spanMs = frames.size() > 1 ? double(frames.last() - frames.first()) : 0;
    x11::shot(QDir::temp().filePath(u"kelu-measure-tasks.png"_s));

    // Quick captures from another application: the hotkey to the panel's first frame, and
    // Enter to the panel being gone.
    x11::key(u"Escape"_s);
    QProcess other;
    other.start(u"xmessage"_s, {u"-name"_s, u"other"_s, u"-geometry"_s, u"400x120+200+200"_s, u"other"_s});
    const auto otherWindow = x11::findWindow(u"^other$"_s, 10000);
    QList<double> hotkeyMs;
    QList<double> fromXdotoolMs;
    QList<double> hideMs;
    static const QRegularExpression firstFrame(u"Panel: erstes Bild nach (\\d+) ms"_s);
    for (int i = 0; otherWindow && i < 20; ++i) {
        x11::activate(*otherWindow);
        spinUntil([] { return false; }, 300);
        const qsizetype from = program.log().size();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        x11::key(u"ctrl+alt+n"_s);
        if (!spinUntil(
                [&] {
                    return !frameTimes(program.log(), from).isEmpty() &&
                           program.log().indexOf(u"bereit nach"_s, from) >= 0 &&
                           firstFrame.match(program.log().mid(from)).hasMatch();
                },
                5000))
            continue;
        fromXdotoolMs.append(double(frameTimes(program.log(), from).first() - pressed));
        if (const auto m = firstFrame.match(program.log().mid(from)); m.hasMatch())
            hotkeyMs.append(m.captured(1).toDouble());
        x11::type(u"Erfasst %1"_s.arg(i));
        const qint64 entered = QDateTime::currentMSecsSinceEpoch();
        x11::key(u"Return"_s);
        if (spinUntil([&] { return !x11::isViewable(*panel); }, 5000))
            hideMs.append(double(QDateTime::currentMSecsSinceEpoch() - entered));
    }
    other.kill();
    other.waitForFinished(2000);

    std::printf("tasks:              %d due today\n", taskCount);
    std::printf("sign-in to loaded:  %lld ms\n", static_cast<long long>(loadMs));
    std::printf("create to drawn:    median %.0f ms, p95 %.0f ms over %lld creations\n",
                percentile(createMs, 0.5), percentile(createMs, 0.95),
                static_cast<long long>(createMs.size()));
    std::printf(
        "scroll frames:      %lld frames in %.0f ms (%.0f per second); interval median %.0f ms, p95 %.0f "
        "ms, longest %.0f ms\n",
        static_cast<long long>(frames.size()), spanMs,
        spanMs > 0 ? 1000.0 * double(frames.size() - 1) / spanMs : 0.0, percentile(intervals, 0.5),
        percentile(intervals, 0.95), percentile(intervals, 1.0));
    std::printf("hotkey to frame:    median %.0f ms, p95 %.0f ms over %lld captures (from the X event's "
                "time)\n",
                percentile(hotkeyMs, 0.5), percentile(hotkeyMs, 0.95),
                static_cast<long long>(hotkeyMs.size()));
    std::printf("xdotool to frame:   median %.0f ms, p95 %.0f ms over %lld captures (from just before "
                "xdotool starts)\n",
                percentile(fromXdotoolMs, 0.5), percentile(fromXdotoolMs, 0.95),
                static_cast<long long>(fromXdotoolMs.size()));
    std::printf("Enter to hidden:    median %.0f ms, p95 %.0f ms\n", percentile(hideMs, 0.5),
                percentile(hideMs, 0.95));
    return 0;
}
