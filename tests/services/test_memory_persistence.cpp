// The memory persistence of the tests and the soak stands in for the process's local
// database across restarts of the data service, so it must keep rows as that database does.
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

QJsonObject row(const char* id, const char* title)
{
    return {{u"id"_s, QString::fromLatin1(id)}, {u"title"_s, QString::fromLatin1(title)}};
}

// Traces the order: the first save gives b, a; the second changes b where it stands and appends c,
// giving b, a, c; deleting a leaves b, c.
TEST(MemoryPersistence, KeepsTheOrderRowsCameInAndReplacesThemInPlace)
{
    MemoryPersistence db;
    await(db.saveRows(u"tasks"_s, {row("b", "1"), row("a", "2")}));
    await(db.saveRows(u"tasks"_s, {row("c", "3"), row("b", "1-new")}));
    await(db.saveRows(u"lists"_s, {row("l", "x")}));
    // An id that was not stored is passed along with a real one, so a delete must skip it and
    // still remove the other.
    await(db.deleteRows(u"tasks"_s, {u"a"_s, u"never-stored"_s}));
    await(db.deleteRows(u"lists"_s, {u"l"_s}));
    const std::optional<services::LocalCache> cache = await(db.load());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->rows.value(u"tasks"_s), (QJsonArray{row("b", "1-new"), row("c", "3")}));
    EXPECT_FALSE(cache->rows.contains(u"lists"_s)) << "a table without rows is not loaded";
}

TEST(MemoryPersistence, OutboxCursorAndResetForTheNextUser)
{
    MemoryPersistence db;
    await(db.saveRows(u"tasks"_s, {row("a", "1")}));
    await(db.saveOutbox({QJsonObject{{u"client_id"_s, u"m1"_s}}}));
    await(db.setCursor(42));
    // One cache object is reused for both loads, so the checks after the reset see what the second
    // load returned.
    std::optional<services::LocalCache> cache = await(db.load());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->outbox.size(), 1);
    EXPECT_EQ(cache->cursor, 42);

    await(db.reset(u"user-1"_s));
    cache = await(db.load());
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->rows.isEmpty());
    EXPECT_TRUE(cache->outbox.isEmpty());
    // After a reset the cursor is absent, not 0, so a fresh store can be told from one that has
    // synchronised up to some position.
    EXPECT_EQ(cache->cursor, std::nullopt);
    EXPECT_EQ(cache->userId, u"user-1"_s);
    EXPECT_EQ(db.calls, (QStringList{u"saveRows tasks"_s, u"saveOutbox"_s, u"setCursor 42"_s, u"load"_s,
                                     u"reset user-1"_s, u"load"_s}));
}

// While failure is set, a write answers with that text and load() gives no cache at all. Clearing
// it must bring back row a alone, which shows that neither the refused save of b nor the refused
// reset touched the rows.
TEST(MemoryPersistence, AFailingStoreKeepsWhatItHad)
{
    MemoryPersistence db;
    await(db.saveRows(u"tasks"_s, {row("a", "1")}));
    db.failure = u"Datenträger voll"_s;
    EXPECT_EQ(await(db.saveRows(u"tasks"_s, {row("b", "2")})), u"Datenträger voll"_s);
    EXPECT_EQ(await(db.reset(std::nullopt)), u"Datenträger voll"_s);
    EXPECT_EQ(await(db.load()), std::nullopt);
    db.failure.reset();
    EXPECT_EQ(await(db.load())->rows.value(u"tasks"_s), QJsonArray{row("a", "1")});
}

} // namespace
} // namespace kelu::test
