#pragma once

// Timers behind a seam, so that everything that waits (token refresh, back-off, reloads)
// runs on Qt timers in the program and on a hand-driven clock in tests.

#include "core/Clock.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kelu::core
{

namespace detail
{
// Shared between a handle and its scheduler: whether the timer may still fire, and how the
// scheduler withdraws it.
struct TimerState {
    bool pending = true;
    std::function<void()> withdraw;
};
} // namespace detail

// Owns one scheduled call: destroying or resetting the handle cancels it. Move-only; an
// empty handle owns nothing.
class TimerHandle
{
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : m_state(std::move(state)) {}
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { reset(); }

    // Cancels the call unless it has already run.
    void reset();
    // True while the call is scheduled and has neither run nor been cancelled.
    bool pending() const { return m_state && m_state->pending; }

private:
    std::shared_ptr<detail::TimerState> m_state;
};

class Scheduler
{
public:
    virtual ~Scheduler() = default;
    // Calls `fn` once, `ms` milliseconds from now (negative counts as 0), on this
    // scheduler's thread, unless the handle is gone by then.
    [[nodiscard]] virtual TimerHandle after(qint64 ms, std::function<void()> fn) = 0;
};

// Precise single-shot Qt timers on the calling thread's event loop.
class QtScheduler final : public Scheduler
{
public:
    [[nodiscard]] TimerHandle after(qint64 ms, std::function<void()> fn) override;
};

// Timers on a ManualClock that run only when the test moves the clock with `advance`.
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(ManualClock& clock) : m_clock(clock) {}
    ~ManualScheduler() override;
    ManualScheduler(const ManualScheduler&) = delete;
    ManualScheduler& operator=(const ManualScheduler&) = delete;

    [[nodiscard]] TimerHandle after(qint64 ms, std::function<void()> fn) override;

    // Moves the clock forward by `ms`, running every timer that falls due on the way in the
    // order of its due time (then of scheduling), with the clock set to that due time while
    // it runs. Timers scheduled by a running timer take part when they fall due in time.
    void advance(qint64 ms);
    // Runs the timers due now (those scheduled with 0, among them).
    void runDue() { advance(0); }

    // How many timers wait, and when the earliest falls due (ms since the epoch).
    std::size_t pendingCount() const { return m_timers.size(); }
    std::optional<qint64> nextDueMs() const;

private:
    struct Key {
        qint64 due;
        quint64 seq;
        friend bool operator<(const Key& a, const Key& b)
        {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        }
    };
    struct Entry {
        std::function<void()> fn;
        std::shared_ptr<detail::TimerState> state;
    };

    ManualClock& m_clock;
    std::map<Key, Entry> m_timers;
    quint64 m_nextSeq = 0;
};

} // namespace kelu::core
