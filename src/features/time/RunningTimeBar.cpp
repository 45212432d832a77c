/*
 * Keeps the bar in step with the snapshots: derive() picks the running entry, sets the ticker to
 * its start and announces the change. Each tick leads to updateClock(), which has its own signal
 * so that the other texts are not read again every second. stopAll() works on the current state
 * instead of the entry shown, as more than one may be running.
 */
#include "features/time/RunningTimeBar.h"

#include "features/time/TimeRules.h"
#include "i18n/Translate.h"

namespace kelu::time
{

using namespace Qt::StringLiterals;

RunningTimeBar::RunningTimeBar(tasks::TasksViewActions& actions, const core::Clock& clock,
                               core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock), m_ticker(clock, scheduler, [this] { updateClock(); })
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr& snapshot) { derive(snapshot); });
    derive(m_actions.getState());
}

RunningTimeBar::~RunningTimeBar()
{
    if (m_unsubscribe)
        m_unsubscribe();
}

void RunningTimeBar::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    // The clock text does not depend on the language, so clockChanged() is not needed.
    emit changed();
}

void RunningTimeBar::derive(const sync::SnapshotPtr& snapshot)
{
    m_snapshot = snapshot;
    std::optional<sync::TimeEntry> running;
    // While the snapshot is not Ready, the bar stays hidden even if it holds running entries.
    if (snapshot && snapshot->status == sync::SnapshotStatus::Ready && snapshot->profile) {
        const QList<sync::TimeEntry> entries = runningEntries(snapshot->timeEntries, snapshot->profile->id);
        // Only the first entry is shown, so the bar relies on the order in which runningEntries()
        // returns them.
        if (!entries.isEmpty())
            running = entries.first();
    }
    m_running = running;
    if (m_running)
        m_ticker.run(sync::parseInstantMs(m_running->startedAt).value_or(m_clock.nowMs()));
    else
        m_ticker.stop();
    emit changed();
    // Also needed when nothing runs any more: the ticker has stopped, so no tick would empty the
    // old clock text.
    updateClock();
}

void RunningTimeBar::updateClock()
{
    const QString text = m_running ? formatClock(entryMs(*m_running, m_clock.nowMs())) : QString();
    if (text == m_clockText)
        return;
    m_clockText = text;
    emit clockChanged();
}

QString RunningTimeBar::title() const
{
    if (!m_running || !m_snapshot)
        return {};
    for (const sync::Task& task : m_snapshot->tasks) {
        if (task.id == m_running->taskId)
            return task.title;
    }
    // The entry can refer to a task that is not in the snapshot; the bar then shows a general
    // name.
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"time.bar.unknownTask"_s);
}

QString RunningTimeBar::label() const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"time.bar.label"_s, {{u"title"_s, title()}});
}

QString RunningTimeBar::runningText() const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"time.bar.running"_s, {{u"title"_s, title()}});
}

QString RunningTimeBar::stopLabel() const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"time.stopLabel"_s, {{u"title"_s, title()}});
}

int RunningTimeBar::stopAll()
{
    const sync::SnapshotPtr snapshot = m_actions.getState();
    if (!snapshot || !snapshot->profile)
        return 0;
    int stopped = 0;
    for (const sync::TimeEntry& entry : runningEntries(snapshot->timeEntries, snapshot->profile->id)) {
        // A refused dispatch is not counted and does not end the loop: with three running entries
        // and one refusal the answer is 2.
        if (tasks::tryDispatch(m_actions, u"time.stop", QJsonObject{{u"id"_s, entry.id}}))
            ++stopped;
    }
    return stopped;
}

} // namespace kelu::time
