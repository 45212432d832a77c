/*
 * Exercises a subscription registry by adding channels with change requests and comparing what
 * match returns, grouped by user and then by channel, with literal maps. The fixture gives each
 * test its own registry, so channels and ids never carry over from one test to the next.
 * Expectations are built from the ids that add returned, so they do not depend on the actual
 * numbers.
 */
#include "realtime/SubscriptionRegistry.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace kelu::backend
{

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SubscriptionRegistry and outside the unnamed one below. A target on channel 1 with ids 4 and 5
// prints as {channel 1, ids 4 5}.
void PrintTo(const SubscriptionRegistry::Target& target, std::ostream* os)
{
    *os << "{channel " << target.channel << ", ids";
    for (const qint64 id : target.subscriptionIds)
        *os << ' ' << id;
    *os << '}';
}
namespace
{

using namespace Qt::StringLiterals;
using Target = SubscriptionRegistry::Target;
using Matches = QHash<QString, QList<Target>>;

// Wrapping the first kind makes both | operators work on a ChangeKinds value.
constexpr ChangeKinds kAll = ChangeKinds(ChangeKind::Insert) | ChangeKind::Update | ChangeKind::Delete;
const QString kAda = u"ada"_s;
const QString kBob = u"bob"_s;

ChangeRequest everything(const QString& table)
{
    return {u"*"_s, table, kAll};
}

// Matches in a stable order, so expectations can be written as lists.
Matches sorted(Matches matches)
{
    // Only the channel order is made stable. The ids inside a target keep the registry's order, so
    // expectations with several ids rely on it.
    for (auto& targets : matches)
        std::sort(targets.begin(), targets.end(),
                  [](const Target& a, const Target& b) { return a.channel < b.channel; });
    return matches;
}

class RealtimeRegistry : public ::testing::Test
{
protected:
    Matches match(const QString& table, ChangeKind kind) const { return sorted(registry.match(table, kind)); }

    SubscriptionRegistry registry;
};

TEST_F(RealtimeRegistry, MatchesByTableAndKindGroupedByUser)
{
    // The ids come back in request order: ada1[0] is the request for tasks, ada1[1] the one for
    // deletes on lists.
    const auto ada1 =
        registry.add(1, kAda, {everything(u"tasks"_s), {u"DELETE"_s, u"lists"_s, ChangeKind::Delete}});
    const auto ada2 = registry.add(2, kAda, {{u"INSERT"_s, u"tasks"_s, ChangeKind::Insert}});
    const auto bob = registry.add(3, kBob, {everything(u"lists"_s)});

    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Insert), (Matches{{kAda, {{1, {ada1[0]}}, {2, {ada2[0]}}}}}));
    // Channel 2 asked for inserts only, so an update leaves channel 1 alone in the list.
    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Update), (Matches{{kAda, {{1, {ada1[0]}}}}}));
    EXPECT_EQ(match(u"lists"_s, ChangeKind::Delete),
              (Matches{{kAda, {{1, {ada1[1]}}}}, {kBob, {{3, {bob[0]}}}}}));
    EXPECT_EQ(match(u"lists"_s, ChangeKind::Update), (Matches{{kBob, {{3, {bob[0]}}}}}));
    EXPECT_TRUE(match(u"projects"_s, ChangeKind::Insert).isEmpty());
}

TEST_F(RealtimeRegistry, NamesEveryMatchingSubscriptionOfAChannel)
{
    const auto ids =
        registry.add(1, kAda, {everything(u"tasks"_s), {u"UPDATE"_s, u"tasks"_s, ChangeKind::Update}});
    // Both requests of channel 1 fit an update, so one target carries both ids instead of two
    // targets carrying one each.
    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Update), (Matches{{kAda, {{1, ids}}}}));
    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Insert), (Matches{{kAda, {{1, {ids[0]}}}}}));
}

TEST_F(RealtimeRegistry, IdsAreNeverReused)
{
    const auto first = registry.add(1, kAda, {everything(u"tasks"_s), everything(u"lists"_s)});
    registry.remove(1);
    const auto second = registry.add(1, kAda, {everything(u"tasks"_s)});
    const auto third = registry.add(2, kBob, {everything(u"tasks"_s)});
    QList<qint64> all = first + second + third;
    std::sort(all.begin(), all.end());
    // In sorted order equal ids would be neighbours, so finding no such pair proves that all four
    // ids differ, including those issued after the removal.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(RealtimeRegistry, RemovedAndReplacedChannelsStopMatching)
{
    registry.add(1, kAda, {everything(u"tasks"_s)});
    registry.add(2, kBob, {everything(u"tasks"_s)});
    registry.remove(1);
    EXPECT_FALSE(registry.contains(1));
    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Insert).keys(), QList<QString>{kBob});

    // Adding again under the same key replaces the earlier subscriptions entirely.
    const auto lists = registry.add(2, kBob, {everything(u"lists"_s)});
    // With its last match gone the user's key must vanish too; an empty list under it would fail
    // this check.
    EXPECT_TRUE(match(u"tasks"_s, ChangeKind::Insert).isEmpty());
    EXPECT_EQ(match(u"lists"_s, ChangeKind::Insert), (Matches{{kBob, {{2, lists}}}}));
    EXPECT_EQ(registry.channelCount(), 1);

    registry.remove(2);
    registry.remove(2); // twice is harmless
    EXPECT_TRUE(match(u"lists"_s, ChangeKind::Insert).isEmpty());
    EXPECT_EQ(registry.channelCount(), 0);
}

TEST_F(RealtimeRegistry, AChannelHandedAnotherUsersTokenMovesToThatUser)
{
    const auto ids = registry.add(1, kAda, {everything(u"tasks"_s)});
    registry.setUser(1, kBob);
    // The ids are those from before setUser: only the user they are grouped under changes.
    EXPECT_EQ(match(u"tasks"_s, ChangeKind::Delete), (Matches{{kBob, {{1, ids}}}}));
}

} // namespace
} // namespace kelu::backend
