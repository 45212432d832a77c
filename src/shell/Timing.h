#pragma once

#include <QDateTime>
#include <QObject>
#include <QtGlobal>
#include <functional>

namespace kelu::shell
{

// Where the process side reads the time and waits: the blur check and the monitor follower
// run on Qt timers in the program and on a hand-driven clock in tests. The data layer has
// its own clock and scheduler; the process side does not depend on it, so it keeps this
// smaller seam of its own.
class Timing
{
public:
    virtual ~Timing() = default;

    // Milliseconds since 1970-01-01T00:00:00Z.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

    // Calls `fn` once, `ms` milliseconds from now, on the calling thread's event loop,
    // unless `context` (which must be given) has been destroyed by then.
    virtual void after(qint64 ms, const QObject* context, std::function<void()> fn) = 0;
};

// The system clock and precise single-shot Qt timers.
class SystemTiming final : public Timing
{
public:
    qint64 nowMs() const override;
    void after(qint64 ms, const QObject* context, std::function<void()> fn) override;
};

} // namespace kelu::shell
