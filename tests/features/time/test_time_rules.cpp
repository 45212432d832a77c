/*
 * Pins down the rules behind time tracking: the texts for durations, the length of an entry and
 * its share of a local day, the sums per task and project, people's names and the CSV report. The
 * current instant, the user id and the time zone are handed in as arguments, so the tests use
 * fixed values. Small builders make the entries and tasks, and tables of cases run under
 * SCOPED_TRACE, which names the failing case. Own entries and backend rows meet in projectTime,
 * where the user's time comes from the entries and other people's from the rows.
 */
#include "features/time/TimeRules.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace kelu::time
{
namespace
{

using namespace Qt::StringLiterals;

const QString kMe = u"me"_s;
const QString kProject = u"p1"_s;

// Turns an ISO instant into milliseconds since the epoch, the unit the rules take for now. The
// literals end in Z, so the result does not depend on the zone of the machine.
qint64 at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Without an end, endedAt stays unset, which is how a running entry is told from a finished one.
// The owner is kMe unless a test needs somebody else's entry.
sync::TimeEntry entry(const QString& id, const QString& task, const char* start, const char* end = nullptr,
                      const QString& user = kMe)
{
    sync::TimeEntry e;
    e.id = id;
    e.userId = user;
    e.taskId = task;
    e.startedAt = QString::fromLatin1(start);
    if (end)
        e.endedAt = QString::fromLatin1(end);
    return e;
}

// The project defaults to kProject, so a test names one just for a task that has to fall outside
// the project under test.
sync::Task task(const QString& id, const QString& title, const QString& project = kProject)
{
    sync::Task t;
    t.id = id;
    t.title = title;
    t.projectId = project;
    return t;
}

TEST(TimeTexts, DurationsRoundDownToWholeSecondsAndMinutes)
{
    // One length in its three forms: duration is h:mm, clock is h:mm:ss and total is h:mm followed
    // by the unit.
    struct Case {
        qint64 ms;
        const char* duration;
        const char* clock;
        const char* total;
    };
    // Nothing is rounded up: 59,999 ms is still 0:00 and 0:00:59. Hours are not carried into days,
    // so 100 hours and 61 seconds read 100:01:01. A negative length is shown as zero, without a
    // minus sign.
    const Case cases[] = {
        {0, "0:00", "0:00:00", "0:00 h"},
        {59'999, "0:00", "0:00:59", "0:00 h"},
        {5 * 60'000, "0:05", "0:05:00", "0:05 h"},
        {(12 * 3600 + 30 * 60) * 1000LL + 999, "12:30", "12:30:00", "12:30 h"},
        {(100 * 3600 + 61) * 1000LL, "100:01", "100:01:01", "100:01 h"},
        {-5000, "0:00", "0:00:00", "0:00 h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(formatDuration(c.ms), QString::fromLatin1(c.duration));
        EXPECT_EQ(formatClock(c.ms), QString::fromLatin1(c.clock));
        EXPECT_EQ(formatTotal(c.ms), QString::fromLatin1(c.total));
    }
}

TEST(TimeEntries, DurationAndRunningEntries)
{
    const qint64 now = at("2025-03-01T10:00:00Z");
    // A full hour with valid times that was deleted afterwards. It has to count 0 ms, so deletion
    // is tested before the times matter.
    sync::TimeEntry deleted = entry(u"d"_s, u"t"_s, "2025-03-01T08:00:00Z", "2025-03-01T09:00:00Z");
    deleted.deletedAt = u"2025-03-01T09:30:00Z"_s;
    // A finished entry is its end minus its start and ignores now. A running one is measured up to
    // now: 09:59 to 10:00 gives 60,000 ms. An end before the start, or a start after now, gives 0,
    // so such an entry cannot take time away from a sum.
    EXPECT_EQ(entryMs(entry(u"a"_s, u"t"_s, "2025-03-01T08:00:00Z", "2025-03-01T09:00:00Z"), now), 3'600'000);
    EXPECT_EQ(entryMs(entry(u"r"_s, u"t"_s, "2025-03-01T09:59:00Z"), now), 60'000);
    EXPECT_EQ(entryMs(entry(u"b"_s, u"t"_s, "2025-03-01T09:00:00Z", "2025-03-01T08:00:00Z"), now), 0);
    EXPECT_EQ(entryMs(entry(u"f"_s, u"t"_s, "2025-03-01T11:00:00Z"), now), 0); // started on a clock ahead
    EXPECT_EQ(entryMs(deleted, now), 0);

    // Two running entries (started on two devices while offline): newest first, others' and
    // deleted ones left out.
    sync::TimeEntry deletedRunning = entry(u"x"_s, u"t"_s, "2025-03-01T09:58:00Z");
    deletedRunning.deletedAt = u"2025-03-01T09:59:00Z"_s;
    const QList<sync::TimeEntry> entries{
        entry(u"old"_s, u"t1"_s, "2025-03-01T08:00:00Z"),
        entry(u"done"_s, u"t1"_s, "2025-03-01T08:00:00Z", "2025-03-01T08:30:00Z"),
        entry(u"new"_s, u"t2"_s, "2025-03-01T09:00:00Z"),
        entry(u"theirs"_s, u"t2"_s, "2025-03-01T09:30:00Z", nullptr, u"you"_s),
        deletedRunning,
    };
    // The ids are collected in the order returned, so the comparison checks the sorting as well as
    // the selection: 09:00 comes before 08:00.
    QStringList ids;
    for (const sync::TimeEntry& e : runningEntries(entries, kMe))
        ids << e.id;
    EXPECT_EQ(ids, (QStringList{u"new"_s, u"old"_s}));
}

TEST(TimeDays, AnEntryIsSplitAtEachLocalMidnight)
{
    // In January Berlin is one hour ahead of UTC, so local midnight is 23:00Z. The entry from
    // 22:30Z to 23:45Z therefore splits into 30 minutes on the 14th and 45 on the 15th, and the
    // parts add up to its 75 minutes.
    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        QDate date;
        qint64 expectedMinutes;
    };
    // The two long entries begin before the tested day and end after it, so the result is the
    // length of that day itself. A day taken as a fixed 24 hours would be one hour off in both
    // cases.
    const Case cases[] = {
        // 23:30 to 00:45 local: only the part after midnight is on the new day.
        {"across midnight, new day", "2025-01-14T22:30:00Z", "2025-01-14T23:45:00Z", QDate(2025, 1, 15), 45},
        {"across midnight, old day", "2025-01-14T22:30:00Z", "2025-01-14T23:45:00Z", QDate(2025, 1, 14), 30},
        {"another day", "2025-01-14T22:30:00Z", "2025-01-14T23:45:00Z", QDate(2025, 1, 16), 0},
        // The day the clocks go forward has 23 hours, the day they go back 25.
        {"spring day", "2025-03-29T12:00:00Z", "2025-03-31T12:00:00Z", QDate(2025, 3, 30), 23 * 60},
        {"autumn day", "2025-10-25T12:00:00Z", "2025-10-27T12:00:00Z", QDate(2025, 10, 26), 25 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sync::TimeEntry e = entry(u"e"_s, u"t"_s, c.start, c.end);
        // The entries all have an end, so a now that lies months later must not lengthen them.
        EXPECT_EQ(msOnDate(e, c.date, berlin, at("2026-01-01T00:00:00Z")), c.expectedMinutes * 60'000);
    }

    // A running entry begun yesterday evening: today counts from midnight to now.
    const qint64 now = at("2025-01-15T09:00:00Z"); // 10:00 in Berlin
    const QList<sync::TimeEntry> entries{
        entry(u"run"_s, u"t"_s, "2025-01-14T22:00:00Z"),                          // 23:00 yesterday
        entry(u"earlier"_s, u"t"_s, "2025-01-13T08:00:00Z", "2025-01-13T09:00:00Z"), // two days ago
        entry(u"other"_s, u"u"_s, "2025-01-15T08:00:00Z", "2025-01-15T08:30:00Z"),
    };
    // Today is midnight to 10:00, 10 hours. The total adds the hour before midnight and the
    // finished hour of two days ago: 11 + 1 = 12. The entry on task u is left out of both.
    const TaskTime time = taskTime(entries, u"t", kMe, QDate(2025, 1, 15), berlin, now);
    EXPECT_EQ(time.todayMs, 10 * 3'600'000);
    EXPECT_EQ(time.totalMs, 12 * 3'600'000);
    // ASSERT ends the test here if no entry is running, before the next line dereferences the
    // optional.
    ASSERT_TRUE(time.running);
    EXPECT_EQ(time.running->id, u"run"_s);
}

TEST(ProjectTimeRows, OwnTimeIsLocalAndOthersComeFromTheBackendOnly)
{
    const qint64 now = at("2025-03-01T10:00:00Z");
    // The subtask belongs to the project in its own right. Its time is listed under its own id and
    // is not folded into its parent t1.
    sync::Task sub = task(u"sub"_s, u"Sub"_s);
    sub.parentTaskId = u"t1"_s;
    sync::Task gone = task(u"gone"_s, u"Gone"_s);
    gone.deletedAt = u"2025-02-01T00:00:00Z"_s;
    const QList<sync::Task> tasks{task(u"t1"_s, u"Plan"_s), task(u"t2"_s, u"Build"_s), sub, gone,
                                  task(u"x"_s, u"Elsewhere"_s, u"p2"_s)};
    const QList<sync::TimeEntry> own{
        entry(u"a"_s, u"t1"_s, "2025-03-01T08:00:00Z", "2025-03-01T09:00:00Z"),
        entry(u"b"_s, u"t1"_s, "2025-03-01T09:50:00Z"), // running: 10 minutes so far
        entry(u"c"_s, u"sub"_s, "2025-03-01T07:00:00Z", "2025-03-01T07:30:00Z"),
        entry(u"d"_s, u"gone"_s, "2025-03-01T07:00:00Z", "2025-03-01T07:30:00Z"),
        entry(u"e"_s, u"x"_s, "2025-03-01T07:00:00Z", "2025-03-01T07:30:00Z"),
        entry(u"f"_s, u"t2"_s, "2025-03-01T07:00:00Z", "2025-03-01T07:00:00Z"), // no time
    };
    // The own row is far larger than the local sum, so a total that used it would be wrong by
    // hundreds of hours.
    const QList<TimeRow> backend{
        {u"t1"_s, kMe, 999'000'000}, // stale own sum: replaced by the local one
        {u"t1"_s, u"you"_s, 30 * 60'000},
        {u"t2"_s, u"you"_s, 3 * 3'600'000},
        {u"x"_s, u"you"_s, 60'000},     // another project's task
        {u"gone"_s, u"you"_s, 60'000},  // a deleted task
        {u"t2"_s, u"zed"_s, 0},         // no time
    };

    // The own time on t1 is 60 finished minutes plus 10 running ones. Rows with no time, of
    // deleted tasks or of another project disappear, and the rest is ordered by task id, then by
    // person.
    const ProjectTime online = projectTime(tasks, kProject, own, kMe, backend, now);
    EXPECT_EQ(online.rows, (QList<TimeRow>{{u"sub"_s, kMe, 30 * 60'000},
                                           {u"t1"_s, kMe, 70 * 60'000},
                                           {u"t1"_s, u"you"_s, 30 * 60'000},
                                           {u"t2"_s, u"you"_s, 3 * 3'600'000}}));
    // The sums per task join all people and put the largest first: t2 has 180 minutes, t1 has 70 +
    // 30 = 100, sub has 30. Together they make 310, of which 70 + 30 are the user's.
    EXPECT_EQ(online.perTask, (QList<TaskSum>{{u"t2"_s, 3 * 3'600'000}, {u"t1"_s, 100 * 60'000}, {u"sub"_s, 30 * 60'000}}));
    EXPECT_EQ(online.totalMs, (100 + 30 + 180) * 60'000);
    EXPECT_EQ(online.mineMs, 100 * 60'000);
    EXPECT_TRUE(online.othersHave);

    // A nullopt means there is no backend answer, as opposed to an answer without rows. What
    // remains is the user's own 100 minutes.
    const ProjectTime offline = projectTime(tasks, kProject, own, kMe, std::nullopt, now);
    EXPECT_EQ(offline.totalMs, 100 * 60'000);
    EXPECT_FALSE(offline.othersHave);

    // Only others' time: a total, and none of it the user's.
    const ProjectTime theirs = projectTime(tasks, kProject, {}, kMe, backend, now);
    // The 30 minutes on t1 and 180 on t2 from the other person. The stale own row must not come
    // back just because there are no local entries.
    EXPECT_EQ(theirs.totalMs, 210 * 60'000);
    EXPECT_EQ(theirs.mineMs, 0);
}

TEST(ProjectTimeRows, OnlyAddedOrEndedOwnEntriesAskForAFreshRead)
{
    const QList<sync::Task> tasks{task(u"t1"_s, u"Plan"_s), task(u"x"_s, u"Elsewhere"_s, u"p2"_s)};
    const sync::TimeEntry running = entry(u"a"_s, u"t1"_s, "2025-03-01T08:00:00Z");
    const sync::TimeEntry stopped = entry(u"a"_s, u"t1"_s, "2025-03-01T08:00:00Z", "2025-03-01T09:00:00Z");
    // Same id and still without an end, but with an earlier start. The local sum changes, yet this
    // does not count as a reason to read the backend again.
    sync::TimeEntry moved = running;
    moved.startedAt = u"2025-03-01T07:00:00Z"_s;
    const sync::TimeEntry elsewhere = entry(u"b"_s, u"x"_s, "2025-03-01T08:00:00Z");
    struct Case {
        const char* name;
        QList<sync::TimeEntry> before;
        QList<sync::TimeEntry> after;
        bool changed;
    };
    const Case cases[] = {
        {"started", {}, {running}, true},
        {"stopped", {running}, {stopped}, true},
        {"running on", {running}, {running}, false},
        {"start moved", {running}, {moved}, false},
        {"another project", {}, {elsewhere}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is true when an entry of this project is added or gains an end. The tasks are
        // passed along because an entry names its task, not its project.
        EXPECT_EQ(ownEntriesChanged(c.before, c.after, tasks, kProject), c.changed);
    }
}

TEST(ProjectTimeRows, PeopleAreNamedByProfileThenMembers)
{
    const QList<sync::ShareMember> members{{u"me"_s, u"owner"_s, u"Ada L."_s}, {u"you"_s, u"editor"_s, u"Bo"_s}};
    struct Case {
        const char* person;
        const char* displayName;
        QList<sync::ShareMember> members;
        const char* expected;
    };
    // The display name applies to the user alone, so "you" stays Bo although Ada is given. A blank
    // display name falls back to the members list. If that has no entry either, the user's name
    // stays empty, while an unlisted other person gets the fallback word.
    const Case cases[] = {
        {"me", "Ada", members, "Ada"},
        {"me", "  ", members, "Ada L."},
        {"me", "", {}, ""},
        {"you", "Ada", members, "Bo"},
        {"zed", "Ada", members, "Unbekannt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person);
        EXPECT_EQ(personName(QString::fromLatin1(c.person), kMe, QString::fromLatin1(c.displayName), c.members,
                             u"Unbekannt"_s),
                  QString::fromLatin1(c.expected));
    }
}

TEST(TimeCsv, CellsNeverBecomeFormulasAndQuoteWhatWouldSplitThem)
{
    struct Case {
        QString cell;
        QChar separator;
        QString written;
    };
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front, so that a
    // spreadsheet reads text. Quoting comes after that and encloses the apostrophe, as in the case
    // of =1;2. A separator forces quotes only if it is the one in use, and inner quotes are
    // doubled. In a=b the sign is not first, so nothing changes.
    const Case cases[] = {
        {u"Plan"_s, u';', u"Plan"_s},
        {u"A;B"_s, u';', u"\"A;B\""_s},
        {u"A;B"_s, u',', u"A;B"_s},
        {u"A,B"_s, u',', u"\"A,B\""_s},
        {u"Sag \"Hallo\""_s, u';', u"\"Sag \"\"Hallo\"\"\""_s},
        {u"Zeile\nzwei"_s, u';', u"\"Zeile\nzwei\""_s},
        {u"=SUMME(A1:A9)"_s, u';', u"'=SUMME(A1:A9)"_s},
        {u"+49 30"_s, u';', u"'+49 30"_s},
        {u"-5"_s, u';', u"'-5"_s},
        {u"@cmd"_s, u';', u"'@cmd"_s},
        {u"\tTab"_s, u';', u"'\tTab"_s},
        {u"\rx"_s, u';', u"\"'\rx\""_s},
        {u"=1;2"_s, u';', u"\"'=1;2\""_s},
        {u"a=b"_s, u';', u"a=b"_s},
        {QString(), u';', QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(csvCell(c.cell, c.separator), c.written);
    }
}

TEST(TimeCsv, TheReportInBothLanguages)
{
    // Given out of order on purpose: the report sorts by title, with Ä next to A and not after Z.
    // The leading = of a title does not keep it from being first.
    const QList<CsvRow> rows{
        {u"Zebra"_s, u"Bo"_s, 1800 * 1000},
        {u"A;B"_s, u"Anna"_s, 5400 * 1000},
        {u"Äpfel"_s, u"Bo"_s, 61 * 1000 + 600}, // 62 s
        {u"Äpfel"_s, u"Anna"_s, 100},            // rounds to 0 s: dropped
        {u"=Rechnung"_s, u"Anna"_s, 90 * 1000},
    };
    // 90 s round up to 2 minutes. The last line is computed from the seconds, not from the rounded
    // cells: 1800 + 5400 + 62 + 90 = 7352 s, which is 123 minutes and 2.04 hours, whereas the
    // hours column adds up to 2.05. The byte order mark at the front lets spreadsheets recognise
    // UTF-8.
    EXPECT_EQ(timeCsv(rows, i18n::Language::German),
              QString(QChar(0xFEFF)) +
                  u"Task;Person;Minuten;Stunden\r\n"
                  "'=Rechnung;Anna;2;0,03\r\n"
                  "\"A;B\";Anna;90;1,50\r\n"
                  "Äpfel;Bo;1;0,02\r\n"
                  "Zebra;Bo;30;0,50\r\n"
                  "Summe;;123;2,04\r\n"_s);
    EXPECT_EQ(timeCsv(rows, i18n::Language::English),
              QString(QChar(0xFEFF)) +
                  u"Task,Person,Minutes,Hours\r\n"
                  "'=Rechnung,Anna,2,0.03\r\n"
                  "A;B,Anna,90,1.50\r\n"
                  "Äpfel,Bo,1,0.02\r\n"
                  "Zebra,Bo,30,0.50\r\n"
                  "Total,,123,2.04\r\n"_s);
    // Without rows the header and a zero sum line are still written.
    EXPECT_EQ(timeCsv({}, i18n::Language::German), QString(QChar(0xFEFF)) + u"Task;Person;Minuten;Stunden\r\nSumme;;0;0,00\r\n"_s);

    EXPECT_EQ(timeCsvFileName(i18n::Language::English, QDate(2025, 3, 7)), u"time-tracking-2025-03-07.csv"_s);
    EXPECT_EQ(timeCsvFileName(i18n::Language::German, QDate(2025, 3, 7)), u"zeiterfassung-2025-03-07.csv"_s);
}

} // namespace
} // namespace kelu::time
