/*
 * Pins down the delivery rules of the event bus: send only queues, and handlers run later, when
 * the bus thread's event loop turns. Most tests subscribe handlers that log to a list, send, drain
 * the loop and compare the whole list, which checks order and recipients together. The last one
 * sends from a second thread and spins until everything has arrived.
 */
#include "store/EventBus.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace kelu::store;

namespace
{

struct Recorder {
    QStringList seen;
    EventBus::Handler as(const QString& who)
    {
        // The handler keeps a pointer to this recorder, so the recorder must stay in place while
        // events can still be delivered. toString gives an empty string for anything but text,
        // hence the string payloads.
        return [this, who](const QJsonValue& v) { seen << who + ":" + v.toString(); };
    }
};

TEST(EventBus, DeliversLaterInSendOrderToEverySubscriberOfTheName)
{
    EventBus bus;
    Recorder r;
    bus.subscribe("a:x", r.as("first"));
    bus.subscribe("a:x", r.as("second"));
    bus.subscribe("a:y", r.as("other"));

    bus.send("a:x", "1");
    bus.send("a:y", "2");
    bus.send("a:x", "3");
    EXPECT_TRUE(r.seen.isEmpty()) << "a sender never re-enters its subscribers";

    kelu::test::drainEvents();
    // Events keep their send order, and within one event the handlers run in the order they
    // subscribed.
    EXPECT_EQ(r.seen, (QStringList{"first:1", "second:1", "other:2", "first:3", "second:3"}));
}

TEST(EventBus, EndedSubscriptionsReceiveNothing)
{
    EventBus bus;
    Recorder r;
    const auto early = bus.subscribe("e", r.as("early"));
    bus.send("e", "queued-before-end");
    bus.unsubscribe(early); // ended while an event for it is still queued
    // Subscribed after the send and still served: recipients are determined at delivery, not when
    // the event is queued.
    bus.subscribe("e", r.as("kept"));
    kelu::test::drainEvents();
    EXPECT_EQ(r.seen, (QStringList{"kept:queued-before-end"}));
}

TEST(EventBus, HandlerMayEndItsOwnAndOthersSubscriptionDuringDelivery)
{
    EventBus bus;
    Recorder r;
    // Both ids exist before the first handler is made because it captures them by reference; they
    // get their real values before any event is delivered.
    EventBus::SubscriptionId second = 0;
    EventBus::SubscriptionId first = 0;
    first = bus.subscribe("e", [&](const QJsonValue& v) {
        r.seen << "first:" + v.toString();
        bus.unsubscribe(first);
        bus.unsubscribe(second);
    });
    second = bus.subscribe("e", r.as("second"));
    bus.subscribe("e", r.as("third"));
    bus.send("e", "1");
    bus.send("e", "2");
    kelu::test::drainEvents();
    // During event 1 the first handler removes itself and "second", which is then skipped although
    // its turn was still to come; "third" is unaffected and gets both events.
    EXPECT_EQ(r.seen, (QStringList{"first:1", "third:1", "third:2"}));
}

TEST(EventBus, EventsFromAnotherThreadArriveOnTheBusThreadInOrder)
{
    EventBus bus;
    QStringList seen;
    bool onBusThread = true;
    bus.subscribe("t", [&](const QJsonValue& v) {
        onBusThread = onBusThread && QThread::currentThread() == bus.thread();
        seen << v.toString();
    });
    std::unique_ptr<QThread> sender(QThread::create([&bus] {
        for (int i = 0; i < 50; ++i)
            bus.send("t", QString::number(i));
    }));
    sender->start();
    // Waiting blocks this thread without running its event loop, so deliveries to the bus thread
    // start only in the spin below.
    sender->wait();
    ASSERT_TRUE(kelu::test::spinUntil([&] { return seen.size() == 50; }));
    EXPECT_TRUE(onBusThread);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], QString::number(i));
}

} // namespace
