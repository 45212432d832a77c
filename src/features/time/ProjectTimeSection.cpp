/*
 * Works out what a project's time section shows and exports it as CSV. Two sources meet in
 * recount(): the latest snapshot with the user's own entries, and the rows read from the backend.
 * Snapshots, project changes, ticks and finished reads lead there, and the result is kept in
 * m_time, which the texts, the rows and the export draw on. The section's coroutines check after
 * each wait whether the object still lives and still shows the same project.
 */
#include "features/time/ProjectTimeSection.h"

#include "features/tasks/TaskContext.h"
#include "features/time/Logging.h"
#include "i18n/Translate.h"
#include "sync/wire/DetailReads.h"

#include <QHash>

namespace kelu::time
{

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QList<TimeRow>>> BackendProjectTimeReads::totals(QString projectId)
{
    QCoro::Task<std::optional<QList<sync::ProjectTimeRow>>> read =
        sync::readProjectTimeTotals(m_backend, std::move(projectId));
    const std::optional<QList<sync::ProjectTimeRow>> rows = co_await std::move(read);
    // Keeps a failed read apart from a project without any time, which answers with an empty list.
    if (!rows)
        co_return std::nullopt;
    QList<TimeRow> converted;
    // Seconds can carry a fraction, so they are rounded to milliseconds, not cut off: 2.9996 s
    // becomes 3000 ms.
    for (const sync::ProjectTimeRow& row : *rows)
        converted.append(TimeRow{row.taskId, row.userId, qRound64(row.seconds * 1000)});
    co_return converted;
}

QCoro::Task<QList<sync::ShareMember>> BackendProjectTimeReads::members(QString projectId)
{
    return m_sharing.members(std::move(projectId));
}

ProjectTimeSection::ProjectTimeSection(tasks::TasksViewActions& actions, ProjectTimeReads& reads,
                                       services::Exports& exports, const core::Clock& clock,
                                       core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_reads(reads), m_exports(exports), m_clock(clock),
      m_ticker(clock, scheduler, [this] { recount(); })
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr& snapshot) { snapshotChanged(snapshot); });
    m_snapshot = m_actions.getState();
    // Without a snapshot the section counts as online; only a snapshot that says otherwise makes
    // it offline.
    m_offline = m_snapshot && !m_snapshot->online;
}

// Clears the shared flag so that a coroutine still waiting returns without touching members. Each
// coroutine holds its own pointer to the flag, which therefore outlives the section.
ProjectTimeSection::~ProjectTimeSection()
{
    *m_alive = false;
    if (m_unsubscribe)
        m_unsubscribe();
}

void ProjectTimeSection::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    // The result line was translated when the export ended and is stored as finished text, so it
    // is dropped here instead of staying in the old language.
    if (!m_resultText.isEmpty()) {
        m_resultText.clear();
        emit exportChanged();
    }
    emit changed();
}

QString ProjectTimeSection::text(const QString& key, const QVariantMap& values) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, key, values);
}

void ProjectTimeSection::setProjectId(const QString& projectId)
{
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    // Makes waiting reads and exports of the previous project end without applying their answers.
    // Such an export no longer resets m_exporting itself, which is why that happens here.
    ++m_generation;
    m_backendRows.reset();
    m_resultText.clear();
    m_resultFailed = false;
    m_exporting = false;
    emit exportChanged();
    m_snapshot = m_actions.getState();
    m_offline = m_snapshot && !m_snapshot->online;
    // Shows the user's own time at once; the others' time joins when the read started next has
    // answered.
    recount();
    readTotals();
}

void ProjectTimeSection::snapshotChanged(const sync::SnapshotPtr& snapshot)
{
    const sync::SnapshotPtr before = m_snapshot;
    m_snapshot = snapshot;
    // With no project open the snapshot is still kept, but m_offline is not updated;
    // setProjectId() derives it afresh.
    if (m_projectId.isEmpty())
        return;
    const bool wasOffline = m_offline;
    m_offline = snapshot && !snapshot->online;
    // A first snapshot has nothing to be compared with and does not count as a change.
    const bool ownChanged = before && snapshot &&
                            ownEntriesChanged(before->timeEntries, snapshot->timeEntries, snapshot->tasks, m_projectId);
    recount();
    // Coming back online reads again too, since others may have added time in the meantime.
    if (ownChanged || (wasOffline && !m_offline))
        readTotals();
}

void ProjectTimeSection::recount()
{
    ProjectTime time;
    bool running = false;
    qint64 origin = 0;
    if (!m_projectId.isEmpty() && m_snapshot && m_snapshot->profile) {
        const QString& userId = m_snapshot->profile->id;
        // Backend rows are ignored while offline but not deleted, so they count again on
        // reconnecting until the new read answers.
        const std::optional<QList<TimeRow>> others = m_offline ? std::nullopt : m_backendRows;
        time = projectTime(m_snapshot->tasks, m_projectId, m_snapshot->timeEntries, userId, others, m_clock.nowMs());
        // The ticker is needed only while one of the user's running entries belongs to an
        // undeleted task of this project. The first such entry sets the origin of the ticks.
        for (const sync::TimeEntry& entry : runningEntries(m_snapshot->timeEntries, userId)) {
            for (const sync::Task& task : m_snapshot->tasks) {
                if (task.id == entry.taskId && !task.deletedAt && task.projectId == m_projectId) {
                    running = true;
                    // An unreadable start gives origin 0, so the ticker still runs, on the whole
                    // seconds of the epoch.
                    origin = sync::parseInstantMs(entry.startedAt).value_or(0);
                }
            }
            if (running)
                break;
        }
    }
    if (running)
        m_ticker.run(origin);
    else
        m_ticker.stop();
    m_time = time;
    emit changed();
}

void ProjectTimeSection::readTotals()
{
    if (m_projectId.isEmpty() || m_offline)
        return;
    // Gives this read the highest number so far. If read 4 starts while read 3 is waiting, the
    // answer to 3 is dropped, whichever arrives first.
    runTotalsRead(m_projectId, ++m_totalsRead);
}

QCoro::Task<> ProjectTimeSection::runTotalsRead(QString projectId, quint64 read)
{
    // Copied before the wait, because the section may be destroyed during it. Afterwards *alive
    // must be tested first, before any member is read.
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    QCoro::Task<std::optional<QList<TimeRow>>> task = m_reads.totals(projectId);
    std::optional<QList<TimeRow>> rows = co_await std::move(task);
    // An answer for a section closed or moved on since, or overtaken by a newer read, is dropped.
    if (!*alive || generation != m_generation || read != m_totalsRead)
        co_return;
    // A failed read leaves the earlier rows in place, and totalsRead() is emitted in either case.
    if (rows)
        m_backendRows = std::move(rows);
    else
        qCInfo(lcTime) << "Zeiten des Projekts nicht gelesen";
    recount();
    emit totalsRead();
}

QString ProjectTimeSection::totalText() const
{
    return text(u"time.project.total"_s, {{u"duration"_s, formatTotal(m_time.totalMs)}});
}

QString ProjectTimeSection::mineText() const
{
    if (m_time.mineMs <= 0 || !m_time.othersHave)
        return {};
    return text(u"time.project.mine"_s, {{u"duration"_s, formatTotal(m_time.mineMs)}});
}

QVariantList ProjectTimeSection::rows() const
{
    // Collects the titles once for all rows. A task that is not in the snapshot gets an empty
    // title.
    QHash<QString, QString> titles;
    if (m_snapshot) {
        for (const sync::Task& task : m_snapshot->tasks)
            titles.insert(task.id, task.title);
    }
    QVariantList rows;
    for (const TaskSum& sum : m_time.perTask) {
        rows.append(QVariantMap{{u"taskId"_s, sum.taskId},
                                {u"title"_s, titles.value(sum.taskId)},
                                {u"durationText"_s, formatTotal(sum.ms)}});
    }
    return rows;
}

void ProjectTimeSection::exportCsv()
{
    if (!canExport())
        return;
    // Set before the coroutine starts, so canExport() is false and a second call does nothing.
    // changed() follows as well because canExport is notified by it.
    m_exporting = true;
    emit exportChanged();
    emit changed();
    runExport(m_projectId, m_generation);
}

QCoro::Task<> ProjectTimeSection::runExport(QString projectId, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QList<sync::ShareMember>> membersRead = m_reads.members(projectId);
    // A failed members read arrives as an empty list and does not stop the export.
    const QList<sync::ShareMember> members = co_await std::move(membersRead);
    if (!*alive || generation != m_generation)
        co_return;

    // Time has passed while the members were read, so the sums are brought up to now before they
    // go into the file.
    recount();
    const sync::SnapshotPtr snapshot = m_snapshot;
    const tasks::TaskContext context =
        snapshot && snapshot->profile ? tasks::makeTaskContext(*snapshot->profile, m_clock) : tasks::TaskContext{};
    const QString displayName = snapshot && snapshot->profile ? snapshot->profile->displayName : QString();
    const QList<CsvRow> rows = csvRows(m_time, snapshot ? snapshot->tasks : QList<sync::Task>{}, context.userId,
                                       displayName, members, text(u"time.csv.unknownPerson"_s));
    const i18n::Language language = m_language;
    // The system's date stands in when the context has no valid day, as can happen without a
    // profile.
    const QString fileName = timeCsvFileName(language, context.today.isValid() ? context.today : QDate::currentDate());
    QCoro::Task<services::Result<QString>> save = m_exports.exportSave(fileName, timeCsv(rows, language));
    const services::Result<QString> saved = co_await std::move(save);
    if (!*alive || generation != m_generation)
        co_return;

    // Reset after success and failure alike, so that the export can be started again.
    m_exporting = false;
    m_resultFailed = !saved.ok();
    if (saved.ok()) {
        m_resultText = text(u"time.project.exported"_s, {{u"path"_s, saved.value()}});
        qCInfo(lcTime) << "Zeitbericht gespeichert:" << saved.value();
    } else {
        m_resultText = text(u"time.project.exportError"_s);
        qCWarning(lcTime) << "Zeitbericht nicht gespeichert:" << saved.error();
    }
    emit exportChanged();
    emit changed();
}

} // namespace kelu::time
