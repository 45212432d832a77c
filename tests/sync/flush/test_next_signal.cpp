// Waiting for a signal from a coroutine: what the data layer uses to wait for its writes and
// flushes to settle.

#include "sync/engine/NextSignal.h"

#include "support/TestSupport.h"

#include <QCoroTask>
#include <QObject>

#include <gtest/gtest.h>


using kelu::test::drainEvents;
using kelu::test::spinUntil;

namespace
{

class Emitter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done();
};

QCoro::Task<> waitOnce(Emitter* emitter, int* resumed)
{
    QCoro::Task<> next = kelu::sync::nextSignal(emitter, &Emitter::done);
    co_await std::move(next);
    ++*resumed;
}

} // namespace

TEST(NextSignal, GoesOnFromTheEventLoopOnceForAnyNumberOfEmissions)
{
    Emitter emitter;
    int resumed = 0;
    {
        QCoro::Task<> waiting = waitOnce(&emitter, &resumed);
        Q_EMIT emitter.done();
        EXPECT_EQ(resumed, 0) << "not from inside the emission";
        // A second and third emission before the first is handled: the waiting coroutine has
        // ended by the time their calls arrive.
        Q_EMIT emitter.done();
        Q_EMIT emitter.done();
        ASSERT_TRUE(spinUntil([&] { return resumed > 0; }));
        drainEvents();
    }
    EXPECT_EQ(resumed, 1);

    // Waiting again waits for a new emission.
    QCoro::Task<> again = waitOnce(&emitter, &resumed);
    drainEvents();
    EXPECT_EQ(resumed, 1);
    Q_EMIT emitter.done();
    ASSERT_TRUE(spinUntil([&] { return resumed == 2; }));
}

#include "test_next_signal.moc"
