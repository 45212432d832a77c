/*
 * Shows and controls the time of one task. derive() looks for the user's running entry on that
 * task and starts or stops the ticker; the clock and the sums are not stored but worked out from
 * snapshot and clock each time they are read. changed() and tick() tell when to read again.
 * start() and stop() dispatch a mutation and hand it to m_toast together with the message.
 */
#include "features/time/TaskTimeSection.h"

#include "features/tasks/TaskContext.h"
#include "features/time/TimeRules.h"
#include "i18n/Translate.h"

#include <QJsonArray>

namespace kelu::time
{

using namespace Qt::StringLiterals;

TaskTimeSection::TaskTimeSection(tasks::TasksViewActions& actions, const core::Clock& clock,
                                 core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock), m_ticker(clock, scheduler, [this] { emit tick(); })
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr& snapshot) { derive(snapshot); });
    derive(m_actions.getState());
}

TaskTimeSection::~TaskTimeSection()
{
    if (m_unsubscribe)
        m_unsubscribe();
}

void TaskTimeSection::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
    // The total and today texts are translated too, so they have to be read again as well.
    emit tick();
}

void TaskTimeSection::setTaskId(const QString& taskId)
{
    if (taskId == m_taskId)
        return;
    m_taskId = taskId;
    // The running entry depends on the task, so it is looked up again at once, without waiting for
    // the next snapshot.
    derive(m_actions.getState());
}

QString TaskTimeSection::text(const QString& key, const QVariantMap& values) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, key, values);
}

void TaskTimeSection::derive(const sync::SnapshotPtr& snapshot)
{
    m_snapshot = snapshot;
    // Cleared first, so that no entry of an earlier task or snapshot remains when the search finds
    // nothing.
    m_running.reset();
    if (!m_taskId.isEmpty() && snapshot && snapshot->profile) {
        for (const sync::TimeEntry& entry : runningEntries(snapshot->timeEntries, snapshot->profile->id)) {
            // A timer running on another task does not count: this section then offers to start.
            if (entry.taskId == m_taskId) {
                m_running = entry;
                break;
            }
        }
    }
    // If the start cannot be read, the ticks are counted from now.
    if (m_running)
        m_ticker.run(sync::parseInstantMs(m_running->startedAt).value_or(m_clock.nowMs()));
    else
        m_ticker.stop();
    emit changed();
    emit tick();
}

QString TaskTimeSection::title() const
{
    if (m_snapshot) {
        for (const sync::Task& task : m_snapshot->tasks) {
            if (task.id == m_taskId)
                return task.title;
        }
    }
    return {};
}

QString TaskTimeSection::buttonText() const
{
    return text(running() ? u"time.stop"_s : u"time.start"_s);
}

QString TaskTimeSection::buttonLabel() const
{
    return text(running() ? u"time.stopLabel"_s : u"time.startLabel"_s, {{u"title"_s, title()}});
}

QString TaskTimeSection::clockText() const
{
    return m_running ? formatClock(entryMs(*m_running, m_clock.nowMs())) : QString();
}

// Builds the context anew on each call, so that the day used for today's sum follows the clock
// past midnight. Answers nothing without a snapshot, a profile or a task, and both texts are then
// empty.
std::optional<TaskTime> TaskTimeSection::timeNow() const
{
    if (!m_snapshot || !m_snapshot->profile || m_taskId.isEmpty())
        return std::nullopt;
    const tasks::TaskContext context = tasks::makeTaskContext(*m_snapshot->profile, m_clock);
    return taskTime(m_snapshot->timeEntries, m_taskId, context.userId, context.today, context.zone, context.nowMs);
}

QString TaskTimeSection::totalText() const
{
    const std::optional<TaskTime> time = timeNow();
    return time ? text(u"time.total"_s, {{u"duration"_s, formatTotal(time->totalMs)}}) : QString();
}

QString TaskTimeSection::todayText() const
{
    const std::optional<TaskTime> time = timeNow();
    return time ? text(u"time.today"_s, {{u"duration"_s, formatTotal(time->todayMs)}}) : QString();
}

bool TaskTimeSection::start()
{
    const sync::SnapshotPtr snapshot = m_actions.getState();
    if (m_taskId.isEmpty() || !snapshot || !snapshot->profile)
        return false;
    QJsonObject payload{{u"task_id"_s, m_taskId}};
    QJsonArray stopIds;
    // The ids of all the user's running entries travel in the same mutation as the start. With a
    // timer running on task A, starting B sends B as task_id and A's entry in stop_ids.
    for (const sync::TimeEntry& entry : runningEntries(snapshot->timeEntries, snapshot->profile->id))
        stopIds.append(entry.id);
    if (!stopIds.isEmpty())
        payload.insert(u"stop_ids"_s, stopIds);
    // Read before the dispatch, which may bring a new snapshot and with it another title or none.
    const QString shown = title();
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(m_actions, u"time.start", payload);
    // A refused dispatch shows no toast, and the caller learns of it from the false answer.
    if (!mutation)
        return false;
    if (m_toast)
        m_toast(text(u"time.started"_s, {{u"title"_s, shown}}), std::move(mutation));
    return true;
}

bool TaskTimeSection::stop()
{
    if (!m_running)
        return false;
    // A copy is needed because the dispatch may lead to derive(), which resets m_running.
    const sync::TimeEntry entry = *m_running;
    const QString shown = title();
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(m_actions, u"time.stop", QJsonObject{{u"id"_s, entry.id}});
    if (!mutation)
        return false;
    // The duration as stored now: the stop never ends an entry before its start.
    qint64 ms = entryMs(entry, m_clock.nowMs());
    // The copy was taken while the entry was running and has no end yet, so the stored entry is
    // looked up by its id. If it is not found, the duration up to now stands.
    if (const sync::SnapshotPtr after = m_actions.getState()) {
        for (const sync::TimeEntry& stored : after->timeEntries) {
            if (stored.id == entry.id)
                ms = entryMs(stored, m_clock.nowMs());
        }
    }
    if (m_toast)
        m_toast(text(u"time.stopped"_s, {{u"title"_s, shown}, {u"duration"_s, formatDuration(ms)}}), std::move(mutation));
    return true;
}

} // namespace kelu::time
