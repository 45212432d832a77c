#pragma once

// What the measuring tools of the real program share: the drawn frames the program logs
// (with QT_LOGGING_RULES="kelu.ui.frames.debug=true"), percentiles, and the way a tool gives up.

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"
#include "support/SignInFlow.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace kelu::measure
{

// The times (ms since the epoch) of the frames drawn after `from` in the program's log.
inline QList<qint64> frameTimes(const QString& log, qsizetype from)
{
    QList<qint64> out;
    static const QRegularExpression frame(QStringLiteral("kelu\\.ui\\.frames: Bild (\\d+)"));
    auto it = frame.globalMatch(log.mid(from));
    while (it.hasNext())
        out.append(it.next().captured(1).toLongLong());
    return out;
}

// The value at fraction `p` of the sorted values (0 without any).
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// Says why on stderr, prefixed by the tool's name; answers the exit status.
inline int fail(const char* tool, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", tool, qPrintable(why));
    return 1;
}

// A tool's arguments, PROGRAM [COUNT]; nothing without a program.
struct ToolArguments {
    QString program;
    int count = 0;
};
inline std::optional<ToolArguments> toolArguments(const QStringList& args, int defaultCount)
{
    if (args.size() < 2)
        return std::nullopt;
    return ToolArguments{args.at(1), args.size() > 2 ? args.at(2).toInt() : defaultCount};
}

// The person the tools sign in as: done with onboarding, and today's date in their zone.
struct MeasuredUser {
    QString email;
    QString id;
    QDate today;
};

inline MeasuredUser measuredUser(test::BackendFixture& backend)
{
    MeasuredUser user{QStringLiteral("ada@example.org"), {}, {}};
    user.id = backend.createUser(user.email);
    backend.sql(QStringLiteral("update public.profiles set onboarding_done = true where id = '%1'").arg(user.id));
    const QString zone = backend.sql(QStringLiteral("select timezone from public.profiles where id = '%1'").arg(user.id));
    user.today = QDateTime::currentDateTime().toTimeZone(QTimeZone(zone.toUtf8())).date();
    return user;
}

// Lets the event loop run for `ms` (the gateway lives in the tool's process).
inline void pause(int ms)
{
    test::spinUntil([] { return false; }, ms);
}

// Starts the program with its frames logged, signs `email` in through the browser and waits
// until `tasks` tasks have arrived; "" or why not.
inline QString startSignedIn(test::DesktopProgram& program, test::BackendFixture& backend, const QString& email,
                             int tasks, int timeoutMs = 60000)
{
    if (!program.start({QStringLiteral("QT_LOGGING_RULES=kelu.*.info=true;kelu.ui.frames.debug=true")}))
        return QStringLiteral("the dock did not appear");
    if (const QString failure = test::signInThroughBrowser(program, backend, email); !failure.isEmpty())
        return failure;
    if (!program.waitForLog(QStringLiteral("Neu geladen: %1 Tasks").arg(tasks), timeoutMs))
        return QStringLiteral("the tasks never arrived");
    return {};
}

} // namespace kelu::measure
