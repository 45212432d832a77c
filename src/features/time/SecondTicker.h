#pragma once

#include "core/Scheduler.h"

#include <functional>

namespace kelu::time
{

// Calls a function at every whole second counted from an origin (a running entry's start), so
// a clock showing seconds changes exactly when its text would, and never more often.
class SecondTicker
{
public:
    SecondTicker(const core::Clock& clock, core::Scheduler& scheduler, std::function<void()> tick)
        : m_clock(clock), m_scheduler(scheduler), m_tick(std::move(tick))
    {
    }

    // Starts (or moves) the ticks; a running ticker with the same origin goes on unchanged.
    void run(qint64 originMs)
    {
        if (m_timer.pending() && originMs == m_originMs)
            return;
        m_originMs = originMs;
        schedule();
    }
    void stop() { m_timer.reset(); }
    bool running() const { return m_timer.pending(); }

private:
    void schedule()
    {
        const qint64 elapsed = m_clock.nowMs() - m_originMs;
        const qint64 intoSecond = ((elapsed % 1000) + 1000) % 1000;
        m_timer = m_scheduler.after(1000 - intoSecond, [this] {
            schedule();
            m_tick();
        });
    }

    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    std::function<void()> m_tick;
    qint64 m_originMs = 0;
    core::TimerHandle m_timer;
};

} // namespace kelu::time
