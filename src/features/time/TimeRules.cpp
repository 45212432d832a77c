/*
 * Turns time entries into durations, sums and a CSV report. Nothing is stored here: the current
 * instant, the zone and the ids come in as arguments, so the same input gives the same result. A
 * single reading of an entry's start and end underlies both its whole duration and its share of
 * one day, and the task and project sums build on those. For the report, the rows of projectTime
 * go through csvRows, which puts names in place of ids, and then into timeCsv, which rounds, sorts
 * and writes them.
 */
#include "features/time/TimeRules.h"

#include "features/tasks/TaskContext.h"
#include "i18n/Formatting.h"
#include "i18n/Translate.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace kelu::time
{

using namespace Qt::StringLiterals;

namespace
{

constexpr qint64 kSecondMs = 1000;

// Start and end of an entry that counts (not deleted, readable), the end being now while it
// runs.
std::optional<std::pair<qint64, qint64>> span(const sync::TimeEntry& entry, qint64 nowMs)
{
    if (entry.deletedAt)
        return std::nullopt;
    const std::optional<qint64> start = sync::parseInstantMs(entry.startedAt);
    // Only a missing end means "still running". An end that is present but unreadable stays empty
    // here, so the entry is dropped below instead of growing with the clock.
    const std::optional<qint64> end = entry.endedAt ? sync::parseInstantMs(*entry.endedAt) : std::optional(nowMs);
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

QString twoDigits(qint64 value)
{
    // Pads but never cuts: 5 becomes "05", while a value of three digits would keep all three.
    return QString::number(value).rightJustified(2, u'0');
}

bool isProjectTask(const sync::Task& task, QStringView projectId)
{
    return !task.deletedAt && task.projectId && *task.projectId == projectId;
}

QSet<QString> projectTaskIds(const QList<sync::Task>& tasks, QStringView projectId)
{
    QSet<QString> ids;
    for (const sync::Task& task : tasks) {
        if (isProjectTask(task, projectId))
            ids.insert(task.id);
    }
    return ids;
}

} // namespace

qint64 entryMs(const sync::TimeEntry& entry, qint64 nowMs)
{
    const auto counted = span(entry, nowMs);
    // An entry that starts after its end, or after `nowMs` while it runs, would give a negative
    // span; it counts as 0 so that it can't reduce a sum.
    return counted ? std::max<qint64>(0, counted->second - counted->first) : 0;
}

bool isRunning(const sync::TimeEntry& entry)
{
    return !entry.deletedAt && !entry.endedAt;
}

QString formatDuration(qint64 ms)
{
    // Hours are not wrapped at a day: 3,930,000 ms are 3930 s, so 65 minutes and "1:05", and 25
    // hours give "25:00".
    const qint64 minutes = std::max<qint64>(0, ms) / kSecondMs / 60;
    return QString::number(minutes / 60) + u':' + twoDigits(minutes % 60);
}

QString formatClock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / kSecondMs;
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

QString formatTotal(qint64 ms)
{
    return formatDuration(ms) + u" h"_s;
}

QList<sync::TimeEntry> runningEntries(const QList<sync::TimeEntry>& entries, QStringView userId)
{
    QList<sync::TimeEntry> running;
    for (const sync::TimeEntry& entry : entries) {
        if (isRunning(entry) && entry.userId == userId)
            running.append(entry);
    }
    // An unreadable start counts as 0 and so sorts behind every start after 1970. Equal starts
    // fall back to the id, which keeps the order independent of the order of the input.
    std::stable_sort(running.begin(), running.end(), [](const sync::TimeEntry& a, const sync::TimeEntry& b) {
        const qint64 sa = sync::parseInstantMs(a.startedAt).value_or(0);
        const qint64 sb = sync::parseInstantMs(b.startedAt).value_or(0);
        if (sa != sb)
            return sa > sb;
        return a.id < b.id;
    });
    return running;
}

qint64 dayStartMs(QDate date, const QTimeZone& zone)
{
    // Noon of the day before always exists; the day begins at the first instant after it
    // that lies on the next date.
    const qint64 noonBefore = QDateTime(date.addDays(-1), QTime(12, 0), zone).toMSecsSinceEpoch();
    return noonBefore + tasks::msUntilNextDay(zone, noonBefore);
}

qint64 msOnDate(const sync::TimeEntry& entry, QDate date, const QTimeZone& zone, qint64 nowMs)
{
    const auto counted = span(entry, nowMs);
    if (!counted)
        return 0;
    // Cuts the entry to the day. Work from 22:00 to 01:30 gives 2 h to the first date and 1.5 h to
    // the next. The day's end is the start of the next date, not 24 hours later, so days of 23 or
    // 25 hours come out right. An entry wholly outside the day leaves `to` before `from`, which
    // becomes 0.
    const qint64 from = std::max(counted->first, dayStartMs(date, zone));
    const qint64 to = std::min(counted->second, dayStartMs(date.addDays(1), zone));
    return std::max<qint64>(0, to - from);
}

TaskTime taskTime(const QList<sync::TimeEntry>& entries, QStringView taskId, QStringView userId, QDate today,
                  const QTimeZone& zone, qint64 nowMs)
{
    TaskTime time;
    for (const sync::TimeEntry& entry : entries) {
        if (entry.deletedAt || entry.taskId != taskId || entry.userId != userId)
            continue;
        time.totalMs += entryMs(entry, nowMs);
        time.todayMs += msOnDate(entry, today, zone, nowMs);
    }
    // The list is sorted newest first, so the first entry on this task is its newest running one.
    // Running entries on other tasks are skipped.
    const QList<sync::TimeEntry> running = runningEntries(entries, userId);
    for (const sync::TimeEntry& entry : running) {
        if (entry.taskId == taskId) {
            time.running = entry;
            break;
        }
    }
    return time;
}

ProjectTime projectTime(const QList<sync::Task>& tasks, QStringView projectId,
                        const QList<sync::TimeEntry>& ownEntries, QStringView userId,
                        const std::optional<QList<TimeRow>>& backendRows, qint64 nowMs)
{
    const QSet<QString> taskIds = projectTaskIds(tasks, projectId);
    ProjectTime time;

    // A QHash has no dependable order, so the task ids are kept beside it and sorted before the
    // rows are made.
    QList<QString> ownOrder;
    QHash<QString, qint64> own;
    for (const sync::TimeEntry& entry : ownEntries) {
        if (entry.userId != userId || !taskIds.contains(entry.taskId))
            continue;
        // Deleted or unreadable entries need no check of their own: they add 0 here, and a task
        // whose sum stays 0 gets no row below.
        const qint64 ms = entryMs(entry, nowMs);
        if (!own.contains(entry.taskId))
            ownOrder.append(entry.taskId);
        own[entry.taskId] += ms;
    }
    std::sort(ownOrder.begin(), ownOrder.end());
    for (const QString& taskId : ownOrder) {
        if (own.value(taskId) > 0)
            time.rows.append(TimeRow{taskId, userId.toString(), own.value(taskId)});
    }
    if (backendRows) {
        for (const TimeRow& row : *backendRows) {
            // The user's own backend rows must be left out, as the local sums already hold that
            // time. With 30 min summed locally and backend rows of 25 min for the user and 60 min
            // for someone else, the total is 90 min, not 115.
            if (row.userId == userId || !taskIds.contains(row.taskId) || row.ms <= 0)
                continue;
            time.rows.append(row);
            time.othersHave = true;
        }
    }

    // All sums come from the finished rows, so the total, the user's share and the sums per task
    // always agree with what `rows` lists.
    QHash<QString, qint64> perTask;
    for (const TimeRow& row : std::as_const(time.rows)) {
        time.totalMs += row.ms;
        if (row.userId == userId)
            time.mineMs += row.ms;
        perTask[row.taskId] += row.ms;
    }
    for (auto it = perTask.cbegin(); it != perTask.cend(); ++it)
        time.perTask.append(TaskSum{it.key(), it.value()});
    // The ids break ties because the hash hands out its tasks in no fixed order; without them,
    // equal sums could swap places between calls.
    std::sort(time.perTask.begin(), time.perTask.end(), [](const TaskSum& a, const TaskSum& b) {
        if (a.ms != b.ms)
            return a.ms > b.ms;
        return a.taskId < b.taskId;
    });
    return time;
}

bool ownEntriesChanged(const QList<sync::TimeEntry>& before, const QList<sync::TimeEntry>& after,
                       const QList<sync::Task>& tasks, QStringView projectId)
{
    const QSet<QString> taskIds = projectTaskIds(tasks, projectId);
    const auto ends = [&taskIds](const QList<sync::TimeEntry>& entries) {
        // Keyed by entry id, so the order of the lists plays no part. Stopping a timer turns an
        // empty end into a text and counts as a change; an entry deleted or moved off the project
        // is missing from one map. No user is checked here, so both lists must hold only the
        // user's entries.
        QHash<QString, std::optional<QString>> map;
        for (const sync::TimeEntry& entry : entries) {
            if (!entry.deletedAt && taskIds.contains(entry.taskId))
                map.insert(entry.id, entry.endedAt);
        }
        return map;
    };
    return ends(before) != ends(after);
}

QString personName(QStringView personId, QStringView userId, const QString& displayName,
                   const QList<sync::ShareMember>& members, const QString& unknown)
{
    QString memberName;
    for (const sync::ShareMember& member : members) {
        // With several members of the same id, the last one gives the name.
        if (member.userId == personId)
            memberName = member.name;
    }
    if (personId == userId)
        return !displayName.trimmed().isEmpty() ? displayName : memberName;
    return !memberName.isEmpty() ? memberName : unknown;
}

QList<CsvRow> csvRows(const ProjectTime& time, const QList<sync::Task>& tasks, QStringView userId,
                      const QString& displayName, const QList<sync::ShareMember>& members, const QString& unknown)
{
    QHash<QString, QString> titles;
    for (const sync::Task& task : tasks)
        titles.insert(task.id, task.title);
    QList<CsvRow> rows;
    for (const TimeRow& row : time.rows)
        rows.append(CsvRow{titles.value(row.taskId), personName(row.userId, userId, displayName, members, unknown), row.ms});
    return rows;
}

QString csvCell(const QString& text, QChar separator)
{
    QString cell = text;
    if (!cell.isEmpty()) {
        // The apostrophe goes in before the quoting so that it ends up inside the quotes: with ";"
        // as separator, =A;B is written as "'=A;B".
        const QChar first = cell.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            cell.prepend(u'\'');
    }
    if (cell.contains(u'"') || cell.contains(u'\r') || cell.contains(u'\n') || cell.contains(separator)) {
        // Inner quotes are doubled before the outer ones are added; the other way round, the
        // enclosing quotes would be doubled too.
        cell.replace(u"\""_s, u"\"\""_s);
        cell = u'"' + cell + u'"';
    }
    return cell;
}

namespace
{

QString csvText(i18n::Language language, const QString& key)
{
    return i18n::translate(i18n::TextTables::builtIn(), language, u"time.csv."_s + key);
}

} // namespace

QString timeCsv(QList<CsvRow> rows, i18n::Language language)
{
    const bool german = language == i18n::Language::German;
    const QChar separator = german ? u';' : u',';
    const QChar decimal = german ? u',' : u'.';
    const auto hours = [decimal](qint64 seconds) {
        // Rounds to the nearest hundredth of an hour in whole numbers, 1800 being half the
        // divisor: 5400 s give 541800 / 3600 = 150, written as 1,50 or 1.50.
        const qint64 hundredths = (seconds * 100 + 1800) / 3600;
        return QString::number(hundredths / 100) + decimal + twoDigits(hundredths % 100);
    };
    const auto minutes = [](qint64 seconds) { return QString::number((seconds + 30) / 60); };
    const auto line = [separator](const QStringList& cells) {
        QStringList written;
        for (const QString& cell : cells)
            written.append(csvCell(cell, separator));
        return written.join(separator) + u"\r\n"_s;
    };

    struct Data {
        QString task;
        QString person;
        qint64 seconds;
    };
    QList<Data> data;
    for (const CsvRow& row : rows) {
        // Rounds to whole seconds, half up, so a row under 500 ms becomes 0 and is left out.
        const qint64 seconds = (row.ms + kSecondMs / 2) / kSecondMs;
        if (seconds > 0)
            data.append(Data{row.task, row.person, seconds});
    }
    // Compares by the report's language and not by the system's, so the order is the same on every
    // machine set to that language.
    const QCollator collator{i18n::localeOf(language)};
    std::stable_sort(data.begin(), data.end(), [&collator](const Data& a, const Data& b) {
        if (const int byTask = collator.compare(a.task, b.task); byTask != 0)
            return byTask < 0;
        return collator.compare(a.person, b.person) < 0;
    });

    // The byte-order mark has to be the very first character, ahead of the header, for a reader to
    // take it as a mark and not as text.
    QString csv = QString(QChar(0xFEFF));
    csv += line({csvText(language, u"task"_s), csvText(language, u"person"_s), csvText(language, u"minutes"_s),
                 csvText(language, u"hours"_s)});
    qint64 total = 0;
    for (const Data& row : std::as_const(data)) {
        // The total adds seconds, not the rounded minutes shown. Two rows of 40 s each show 1
        // minute, and their total of 80 s shows 1 as well, so the column need not add up.
        total += row.seconds;
        csv += line({row.task, row.person, minutes(row.seconds), hours(row.seconds)});
    }
    csv += line({csvText(language, u"total"_s), QString(), minutes(total), hours(total)});
    return csv;
}

QString timeCsvFileName(i18n::Language language, QDate date)
{
    const QString stem = language == i18n::Language::German ? u"zeiterfassung"_s : u"time-tracking"_s;
    return stem + u'-' + date.toString(u"yyyy-MM-dd") + u".csv"_s;
}

} // namespace kelu::time
