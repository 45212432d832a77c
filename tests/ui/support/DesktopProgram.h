#pragma once

// The real program in the test's desktop session (an X display with a window manager and a
// D-Bus session with a Secret Service): its own home folder, the endpoints of a test
// backend, a browser that only writes down the addresses it was asked to open, and its log in
// a file the test reads. The test's own event loop keeps running while it waits, so a
// gateway living in the test process goes on answering.

#include <QDir>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kelu::test
{

struct ProgramEndpoints {
    QString backendUrl;
    QString publishableKey;
    QString webUrl;
};

class DesktopProgram
{
public:
    // `program`: the kelu-widget executable; `outputDir`: where the log and screenshots go.
    DesktopProgram(QString program, QString outputDir, ProgramEndpoints endpoints);
    ~DesktopProgram();

    // Starts the program and waits until its dock is on the screen.
    bool start(const QStringList& extraEnvironment = {});
    // Ends it (and everything it started).
    void stop();
    bool running() const;

    // Launches the program a second time with these arguments, as a browser or the desktop
    // would, and waits for that launch to end.
    bool launchAgain(const QStringList& arguments);

    // The program's log so far.
    QString log() const;
    // Waits until the log holds `text` (counting from `from`, a length of the log).
    bool waitForLog(const QString& text, int timeoutMs = 20000, qsizetype from = 0) const;
    // The addresses the program asked the desktop to open, oldest first.
    QStringList openedUrls() const;
    bool waitForOpenedUrl(int count, int timeoutMs = 10000) const;

    QString outputDir() const { return m_outputDir; }
    QString home() const { return m_home.path(); }

private:
    QProcessEnvironment environment(const QStringList& extra) const;

    QString m_program;
    QString m_outputDir;
    ProgramEndpoints m_endpoints;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_process;
    QStringList m_extraEnvironment;
};

// X input and inspection through xdotool, xwininfo and import, each run without blocking the
// test's event loop.
namespace x11
{

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Runs a tool and answers its standard output, or nothing when it failed.
std::optional<QString> run(const QString& tool, const QStringList& arguments, int timeoutMs = 10000);

// The first visible window with a name matching the pattern, waiting for it.
std::optional<QString> findWindow(const QString& namePattern, int timeoutMs = 20000);
bool isViewable(const QString& window);
std::optional<Rect> geometry(const QString& window);

bool click(int x, int y);
// Turns the mouse wheel at the point by `steps` notches, down when positive.
bool scroll(int x, int y, int steps);
// Presses the first button at the first point, moves through the others and lets go at the
// last, with pauses a hand would make, so drag thresholds and drop targets see the moves.
bool drag(const QList<QPoint>& path);
// Gives the window the keyboard, as a click on its frame would.
bool activate(const QString& window);
// Keys in xdotool's names ("Return", "ctrl+z").
bool key(const QString& keys);
bool type(const QString& text);
// The whole screen as a PNG; a screenshot is for looking at, so failing only warns.
void shot(const QString& file);

} // namespace x11

} // namespace kelu::test
