#pragma once

#include "shell/Timing.h"

#include <QPointer>
#include <algorithm>
#include <map>

namespace kelu::test
{

// A clock that moves only when the test says so, with the timers that fall due on the way.
class ManualTiming final : public shell::Timing
{
public:
    explicit ManualTiming(qint64 nowMs = 1'700'000'000'000) : m_now(nowMs) {}

    qint64 nowMs() const override { return m_now; }

    void after(qint64 ms, const QObject* context, std::function<void()> fn) override
    {
        m_timers.emplace(Key{m_now + std::max<qint64>(0, ms), m_nextSeq++},
                         Timer{const_cast<QObject*>(context), std::move(fn)});
    }

    // Moves the clock forward by `ms`, running every timer due on the way in the order of
    // its due time (then of scheduling), with the clock at that due time while it runs.
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        while (!m_timers.empty() && m_timers.begin()->first.due <= end) {
            auto node = m_timers.extract(m_timers.begin());
            m_now = node.key().due;
            if (node.mapped().context)
                node.mapped().fn();
        }
        m_now = end;
    }

private:
    struct Key {
        qint64 due;
        quint64 seq;
        friend bool operator<(const Key& a, const Key& b)
        {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        }
    };
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> fn;
    };

    qint64 m_now;
    std::map<Key, Timer> m_timers;
    quint64 m_nextSeq = 0;
};

} // namespace kelu::test
