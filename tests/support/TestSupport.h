#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kelu::test
{

// Runs the event loop until the task has finished and answers its value.
template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Processes events until `done` holds or the time is up; answers whether it held.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Suspends a coroutine for `ms` milliseconds of the event loop.
inline QCoro::Task<> delay(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}

// Lets queued deliveries (events on the bus) run.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kelu::test
