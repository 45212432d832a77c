#pragma once

// Time tracking without its drawing: durations and their texts, the running entries, the
// split of an entry into local days, the time rows of a project, and the CSV report.

#include "i18n/Language.h"
#include "sync/domain/Records.h"
#include "sync/engine/Sharing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <optional>

namespace kelu::time
{

// -- Durations

// An entry's duration at `nowMs`: 0 when deleted; else its end (or now while running) minus
// its start, never below 0. A start that cannot be read counts as no time.
qint64 entryMs(const sync::TimeEntry& entry, qint64 nowMs);
bool isRunning(const sync::TimeEntry& entry);

// Hours, a colon and two-digit minutes, from whole seconds rounded down ("0:05", "12:30").
QString formatDuration(qint64 ms);
// With two-digit seconds, for running clocks ("1:02:03").
QString formatClock(qint64 ms);
// A total: the duration with " h" ("1:05 h").
QString formatTotal(qint64 ms);

// The user's running entries (not deleted, no end), newest start first.
QList<sync::TimeEntry> runningEntries(const QList<sync::TimeEntry>& entries, QStringView userId);

// -- Days

// The first instant of `date` in `zone` (the day may begin later than 00:00 when the clocks
// jump there).
qint64 dayStartMs(QDate date, const QTimeZone& zone);
// The part of the entry that lies on `date` in `zone`, at `nowMs`.
qint64 msOnDate(const sync::TimeEntry& entry, QDate date, const QTimeZone& zone, qint64 nowMs);

// The time section of one task: all the user's time on it, today's part, and the newest of
// its running entries.
struct TaskTime {
    qint64 totalMs = 0;
    qint64 todayMs = 0;
    std::optional<sync::TimeEntry> running;
};
TaskTime taskTime(const QList<sync::TimeEntry>& entries, QStringView taskId, QStringView userId, QDate today,
                  const QTimeZone& zone, qint64 nowMs);

// -- A project's time

// Per task and person: the time (from the backend as summed seconds, or own entries summed).
struct TimeRow {
    QString taskId;
    QString userId;
    qint64 ms = 0;
    bool operator==(const TimeRow&) const = default;
};

struct TaskSum {
    QString taskId;
    qint64 ms = 0;
    bool operator==(const TaskSum&) const = default;
};

struct ProjectTime {
    QList<TimeRow> rows;     // own rows first (by task), then others' in the backend's order
    QList<TaskSum> perTask;  // by time, largest first (then task id)
    qint64 totalMs = 0;
    qint64 mineMs = 0;
    bool othersHave = false; // someone else has time on the project
};

// The rows of project `projectId`: the user's own entries on the project's tasks (not
// deleted, subtasks included) summed per task up to now, and — when the backend's rows are
// given — everyone else's rows from there (the user's rows there are replaced by the local
// sums). Rows on other tasks or with no time are dropped.
ProjectTime projectTime(const QList<sync::Task>& tasks, QStringView projectId,
                        const QList<sync::TimeEntry>& ownEntries, QStringView userId,
                        const std::optional<QList<TimeRow>>& backendRows, qint64 nowMs);

// Whether the user's entries on the project differ between two states in a way that asks for a
// fresh read of everyone's totals: an entry added or gone, or its end changed.
bool ownEntriesChanged(const QList<sync::TimeEntry>& before, const QList<sync::TimeEntry>& after,
                       const QList<sync::Task>& tasks, QStringView projectId);

// The name a row is shown and exported under: for the user their profile's display name,
// else their name among the members, else empty; for anyone else their name among the
// members, else `unknown`.
QString personName(QStringView personId, QStringView userId, const QString& displayName,
                   const QList<sync::ShareMember>& members, const QString& unknown);

// -- The CSV report

struct CsvRow {
    QString task;
    QString person;
    qint64 ms = 0;
};

// The report's rows: each row of the project's time with its task's title and its person's
// name (personName above).
QList<CsvRow> csvRows(const ProjectTime& time, const QList<sync::Task>& tasks, QStringView userId,
                      const QString& displayName, const QList<sync::ShareMember>& members, const QString& unknown);

// One cell as written: a leading =, +, -, @, tab or carriage return gets an apostrophe in
// front (so a spreadsheet never reads a formula); a cell holding a double quote, a line
// break or the separator is enclosed in double quotes with inner quotes doubled.
QString csvCell(const QString& text, QChar separator);

// The whole file: byte-order mark, header, one line per row with time (sorted by task, then
// person, in the language's collation), a total line; ";" and a decimal comma in German, ","
// and a decimal point in English; every line ends with CR LF.
QString timeCsv(QList<CsvRow> rows, i18n::Language language);

// "zeiterfassung-YYYY-MM-DD.csv" in German, "time-tracking-YYYY-MM-DD.csv" otherwise.
QString timeCsvFileName(i18n::Language language, QDate date);

} // namespace kelu::time
