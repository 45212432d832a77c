#pragma once

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <memory>
#include <utility>

namespace kelu::sync
{

// Waits for the next emission of a signal without arguments; the waiting coroutine goes on
// from the event loop, never from inside the emission.
//
// QCoro's qCoro(object, &Class::signal) posts one queued call per emission to an awaiter
// that lives in the waiting coroutine's frame. When the signal comes twice before the first
// call is handled, the first call resumes the coroutine, which may end and free its frame,
// and the second call then writes into the freed frame and resumes a dangling handle. Here
// every call holds the shared state it reads, only the first one resumes, and a coroutine
// destroyed while it waits is forgotten.
template <typename Sender, typename Signal> QCoro::Task<> nextSignal(Sender* sender, Signal signal)
{
    struct State {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection connection;
    };
    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
        void await_resume() const noexcept {}
        ~Awaiter()
        {
            // Resumed or destroyed while waiting: either way nothing is to be resumed any more.
            state->waiting = {};
            QObject::disconnect(state->connection);
        }
    };

    auto state = std::make_shared<State>();
    state->connection = QObject::connect(
        sender, signal, sender,
        [state] {
            const std::coroutine_handle<> waiting = std::exchange(state->waiting, {});
            QObject::disconnect(state->connection);
            if (waiting)
                waiting.resume();
        },
        Qt::QueuedConnection);
    // Named rather than a temporary of the co_await: GCC 12 would destroy that one twice.
    Awaiter next{state};
    co_await next;
}

} // namespace kelu::sync
