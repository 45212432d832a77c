#include "core/Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kelu::core
{

void TimerHandle::reset()
{
    const std::shared_ptr<detail::TimerState> state = std::exchange(m_state, nullptr);
    if (!state || !state->pending)
        return;
    state->pending = false;
    if (auto withdraw = std::exchange(state->withdraw, nullptr))
        withdraw();
}

// ---------------------------------------------------------------------------------------
// Qt timers

TimerHandle QtScheduler::after(qint64 ms, std::function<void()> fn)
{
    auto state = std::make_shared<detail::TimerState>();
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    // Refresh times are minutes away and must not drift by the coarse timer's 5 %.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, fn = std::move(fn)] {
        // Marked done before running, so that a handle reset from inside `fn` does not
        // delete the timer whose signal is being delivered.
        state->pending = false;
        state->withdraw = nullptr;
        timer->deleteLater();
        fn();
    });
    QPointer<QTimer> guard(timer);
    state->withdraw = [guard] { delete guard.data(); };
    timer->start(std::chrono::milliseconds(std::max<qint64>(0, ms)));
    return TimerHandle(std::move(state));
}

// ---------------------------------------------------------------------------------------
// Manual timers

ManualScheduler::~ManualScheduler()
{
    // Handles may outlive the scheduler; they must not reach back into it.
    for (auto& [key, entry] : m_timers) {
        entry.state->pending = false;
        entry.state->withdraw = nullptr;
    }
}

TimerHandle ManualScheduler::after(qint64 ms, std::function<void()> fn)
{
    auto state = std::make_shared<detail::TimerState>();
    const Key key{m_clock.nowMs() + std::max<qint64>(0, ms), m_nextSeq++};
    m_timers.emplace(key, Entry{std::move(fn), state});
    state->withdraw = [this, key] { m_timers.erase(key); };
    return TimerHandle(std::move(state));
}

void ManualScheduler::advance(qint64 ms)
{
    const qint64 target = m_clock.nowMs() + std::max<qint64>(0, ms);
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        auto first = m_timers.begin();
        // Taken out before running: the call may schedule, cancel or replace timers,
        // its own handle among them.
        Entry entry = std::move(first->second);
        const qint64 due = first->first.due;
        m_timers.erase(first);
        entry.state->pending = false;
        entry.state->withdraw = nullptr;
        if (due > m_clock.nowMs())
            m_clock.set(due);
        entry.fn();
    }
    m_clock.set(std::max(target, m_clock.nowMs()));
}

std::optional<qint64> ManualScheduler::nextDueMs() const
{
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->first.due;
}

} // namespace kelu::core
