/*
 * Checks a per-key queue that lets values out in the order they were enqueued, even when the
 * decisions on them come in another order. Each enqueue yields a ticket, and settle takes that
 * ticket with a verdict and returns whatever has become free to go.
 */
#include "realtime/OrderedRelease.h"

#include <gtest/gtest.h>

namespace kelu::backend
{
namespace
{

using namespace Qt::StringLiterals;

TEST(RealtimeOrderedRelease, ReleasesInQueueOrderWhateverOrderDecisionsArriveIn)
{
    OrderedRelease<int> release;
    const auto t1 = release.enqueue(u"ada"_s, 1);
    const auto t2 = release.enqueue(u"ada"_s, 2);
    const auto t3 = release.enqueue(u"ada"_s, 3);
    const auto t4 = release.enqueue(u"ada"_s, 4);

    EXPECT_TRUE(release.settle(u"ada"_s, t3, true).isEmpty()); // 1 and 2 still undecided
    EXPECT_TRUE(release.settle(u"ada"_s, t2, false).isEmpty());
    // Deciding 1 closes the last gap, so one call returns the whole decided run behind it, 1 and 3
    // together. 4 is still undecided and keeps the key pending.
    EXPECT_EQ(release.settle(u"ada"_s, t1, true), (QList<int>{1, 3})); // 2 withheld
    EXPECT_EQ(release.pendingKeys(), 1);
    EXPECT_EQ(release.settle(u"ada"_s, t4, true), QList<int>{4});
    EXPECT_EQ(release.pendingKeys(), 0);
}

TEST(RealtimeOrderedRelease, KeysDoNotWaitForEachOther)
{
    OrderedRelease<int> release;
    const auto ada = release.enqueue(u"ada"_s, 1);
    const auto bob = release.enqueue(u"bob"_s, 2);
    EXPECT_EQ(release.settle(u"bob"_s, bob, true), QList<int>{2});
    EXPECT_EQ(release.settle(u"ada"_s, ada, true), QList<int>{1});
}

TEST(RealtimeOrderedRelease, IgnoresDecisionsForUnknownTickets)
{
    OrderedRelease<int> release;
    const auto ada = release.enqueue(u"ada"_s, 1);
    EXPECT_TRUE(release.settle(u"bob"_s, ada, true).isEmpty());
    EXPECT_TRUE(release.settle(u"ada"_s, ada + 100, true).isEmpty());
    EXPECT_EQ(release.settle(u"ada"_s, ada, true), QList<int>{1});
}

} // namespace
} // namespace kelu::backend
