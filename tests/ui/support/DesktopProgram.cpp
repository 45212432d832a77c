#include "support/DesktopProgram.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace kelu::test
{

using namespace Qt::StringLiterals;

namespace
{

// A file that cannot be opened reads as empty text, so polling may begin before the program or the
// browser script has written anything.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

DesktopProgram::DesktopProgram(QString program, QString outputDir, ProgramEndpoints endpoints)
    : m_program(std::move(program)), m_outputDir(std::move(outputDir)), m_endpoints(std::move(endpoints))
{
    QDir().mkpath(m_outputDir);
    // The browser of this desktop: it only writes the address down (xdg-open is what Qt asks).
    QDir(m_home.path()).mkpath(u"bin"_s);
    const QString browser = m_home.filePath(u"bin/xdg-open"_s);
    QFile script(browser);
    if (script.open(QIODevice::WriteOnly)) {
        // Appends the first argument as one line, so several openings add up in order. The path is
        // put in single quotes to keep the shell from splitting it.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n")
                         .arg(m_home.filePath(u"opened.txt"_s))
                         .toUtf8());
        script.close();
        // Without the execute permission the script could not be run as xdg-open.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

DesktopProgram::~DesktopProgram()
{
    stop();
}

// Builds on the system environment, which keeps settings such as the display, and then replaces
// what would tie the program to the user's own files.
QProcessEnvironment DesktopProgram::environment(const QStringList& extra) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    // The private bin directory goes first, so its xdg-open is found before the system's.
    env.insert(u"PATH"_s, home + u"/bin:"_s + env.value(u"PATH"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"KELU_BACKEND_URL"_s, m_endpoints.backendUrl);
    env.insert(u"KELU_PUBLISHABLE_KEY"_s, m_endpoints.publishableKey);
    env.insert(u"KELU_WEB_URL"_s, m_endpoints.webUrl);
    env.insert(u"QT_LOGGING_RULES"_s, u"kelu.*.info=true;kelu.events.debug=true"_s);
    // Applied last, so a test can override anything set above. The split is at the first equals
    // sign: "A=b=c" sets A to "b=c".
    for (const QString& assignment : extra)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return env;
}

// True means that a visible window named exactly "dock" appeared, not merely that the process
// started. After a false the process may still be running; stop() or the destructor ends it.
bool DesktopProgram::start(const QStringList& extraEnvironment)
{
    m_extraEnvironment = extraEnvironment;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment(extraEnvironment));
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, error output lands here too. Qt truncates the file on opening, so
    // a restart begins a new log and positions from the previous run no longer apply.
    m_process->setStandardOutputFile(m_outputDir + u"/kelu-widget.log"_s);
    m_process->start(m_program, {});
    if (!m_process->waitForStarted(10000))
        return false;
    return x11::findWindow(u"^dock$"_s, 30000).has_value();
}

// Asks first and forces later: up to 5 seconds for an orderly end, then a kill. Dropping the
// process object at the end makes a second call return at once, so a test may stop the program
// before the destructor does.
void DesktopProgram::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!spinUntil([this] { return m_process->state() == QProcess::NotRunning; }, 5000))
            m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

bool DesktopProgram::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Starts a second copy while the first may be running, with the same home and extra settings so
// that both see the same files. Success means that this copy ended by itself with code 0 within 20
// seconds; one that stays open counts as a failure.
bool DesktopProgram::launchAgain(const QStringList& arguments)
{
    QProcess second;
    second.setProcessEnvironment(environment(m_extraEnvironment));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_program, arguments);
    if (!second.waitForStarted(10000))
        return false;
    const bool ended = spinUntil([&] { return second.state() == QProcess::NotRunning; }, 20000);
    return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
}

QString DesktopProgram::log() const
{
    return readAll(m_outputDir + u"/kelu-widget.log"_s);
}

// `from` is a position in the log text. Taking log().size() before an action and passing it here
// waits for text written afterwards, not for an earlier match.
bool DesktopProgram::waitForLog(const QString& text, int timeoutMs, qsizetype from) const
{
    return spinUntil([&] { return log().indexOf(text, from) >= 0; }, timeoutMs);
}

QStringList DesktopProgram::openedUrls() const
{
    return readAll(m_home.filePath(u"opened.txt"_s)).split(u'\n', Qt::SkipEmptyParts);
}

// `count` is the total since this object was created, not the number of new addresses: after one
// opening, waiting for the next means passing 2.
bool DesktopProgram::waitForOpenedUrl(int count, int timeoutMs) const
{
    return spinUntil([&] { return openedUrls().size() >= count; }, timeoutMs);
}

namespace x11
{

// Gives the tool's standard output, or nothing if it did not start, ran too long, crashed or
// returned a code other than 0. A tool that succeeds without printing yields an empty string
// inside the optional, so test has_value() for success, not the text.
std::optional<QString> run(const QString& tool, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> findWindow(const QString& namePattern, int timeoutMs)
{
    std::optional<QString> found;
    // A window vanishing while xdotool walks the tree makes that walk fail; ask again.
    spinUntil(
        [&] {
            const auto out = run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, namePattern});
            // Several windows may match, one id per line; "123\n456\n" gives "123".
            if (out && !out->trimmed().isEmpty())
                found = out->section(u'\n', 0, 0).trimmed();
            return found.has_value();
        },
        timeoutMs);
    return found;
}

bool isViewable(const QString& window)
{
    const auto info = run(u"xwininfo"_s, {u"-id"_s, window});
    return info && info->contains(u"Map State: IsViewable"_s);
}

std::optional<Rect> geometry(const QString& window)
{
    const auto info = run(u"xwininfo"_s, {u"-id"_s, window});
    if (!info)
        return std::nullopt;
    const auto number = [&](const QString& label) {
        // Reads the number behind a label, sign included, since a window may begin left of or
        // above the screen. Matching is case-sensitive, so "Width" does not pick up "Border
        // width". A label that is not found yields 0, as toInt() does for empty text.
        const QRegularExpression pattern(QRegularExpression::escape(label) + u":\\s*(-?\\d+)"_s);
        return pattern.match(*info).captured(1).toInt();
    };
    return Rect{number(u"Absolute upper-left X"_s), number(u"Absolute upper-left Y"_s), number(u"Width"_s),
                number(u"Height"_s)};
}

bool click(int x, int y)
{
    return run(u"xdotool"_s, {u"mousemove"_s, QString::number(x), QString::number(y), u"click"_s, u"1"_s})
        .has_value();
}

bool scroll(int x, int y, int steps)
{
    // X11 reports the wheel as buttons, 4 for up and 5 for down. A `steps` of -3 therefore clicks
    // button 4 three times.
    const QString button = steps > 0 ? u"5"_s : u"4"_s;
    return run(u"xdotool"_s, {u"mousemove"_s, QString::number(x), QString::number(y), u"click"_s, u"--repeat"_s,
                              QString::number(std::abs(steps)), u"--delay"_s, u"30"_s, button})
        .has_value();
}

// Presses at the first point, visits the others in order and releases at the last. A path with one
// point is a press and release in place; an empty one does nothing and returns false.
bool drag(const QList<QPoint>& path)
{
    if (path.isEmpty())
        return false;
    const auto move = [](const QPoint& p) {
        return run(u"xdotool"_s, {u"mousemove"_s, QString::number(p.x()), QString::number(p.y())})
            .has_value();
    };
    if (!move(path.first()) || !run(u"xdotool"_s, {u"mousedown"_s, u"1"_s}))
        return false;
    for (const QPoint& point : path.mid(1)) {
        // The condition is never true, so this is simply a pause of 80 ms before each move. With
        // the 200 ms rest at the end, four points take at least 3 * 80 + 200 = 440 ms.
        spinUntil([] { return false; }, 80);
        if (!move(point))
            return false;
    }
    spinUntil([] { return false; }, 200);
    return run(u"xdotool"_s, {u"mouseup"_s, u"1"_s}).has_value();
}

bool activate(const QString& window)
{
    // With --sync the tool returns once the window is active, so key() or type() can follow
    // directly.
    return run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window}).has_value();
}

bool key(const QString& keys)
{
    // Modifiers held down at that moment are lifted for the key press, so they do not mix into the
    // combination.
    return run(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys}).has_value();
}

bool type(const QString& text)
{
    return run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, text}).has_value();
}

// Tries up to three times with a pause after each failure. A missing picture ends in a warning, so
// it does not by itself fail the test.
void shot(const QString& file)
{
    for (int i = 0; i < 3; ++i) {
        if (run(u"import"_s, {u"-window"_s, u"root"_s, file}))
            return;
        QThread::msleep(200);
    }
    qWarning("no screenshot %s", qPrintable(file));
}

} // namespace x11

} // namespace kelu::test
