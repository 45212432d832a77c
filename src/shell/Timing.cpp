#include "shell/Timing.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

namespace kelu::shell
{

qint64 SystemTiming::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void SystemTiming::after(qint64 ms, const QObject* context, std::function<void()> fn)
{
    // A coarse timer may be 5 % late, which would blur the 120 ms focus check and the
    // follower's 100 ms rounds.
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, ms)), Qt::PreciseTimer, context,
                       std::move(fn));
}

} // namespace kelu::shell
