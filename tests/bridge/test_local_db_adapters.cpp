#include "bridge/LocalDb.h"
#include "bridge/ShellBridge.h"
#include "bridge/StandaloneBridge.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelu;
using namespace kelu::bridge;
using kelu::test::await;

namespace
{

QJsonObject row(const char* id, const char* title)
{
    return {{"id", id}, {"title", title}};
}

TEST(MemoryLocalDb, KeepsInsertionOrderAndReplacesInPlace)
{
    MemoryLocalDb db;
    await(db.saveRows("tasks", {row("b", "1"), row("a", "2")}));
    // "b" is stored already, so it gets its new title and keeps its place, while "c" goes to the
    // end. With "a" deleted below, b and c remain in that order.
    await(db.saveRows("tasks", {row("c", "3"), row("b", "1-new")}));
    await(db.saveRows("lists", {row("l", "x")}));
    // An id that was never stored doesn't disturb the deletion of the others.
    await(db.deleteRows("tasks", {"a", "never-stored"}));
    const LoadResult r = await(db.load()).value();
    EXPECT_EQ(r.rows.value("tasks").toArray(), (QJsonArray{row("b", "1-new"), row("c", "3")}));
    EXPECT_EQ(r.rows.value("lists").toArray(), (QJsonArray{row("l", "x")}));
}

TEST(MemoryLocalDb, ReplaceOutboxCursorAndReset)
{
    MemoryLocalDb db;
    await(db.saveRows("tasks", {row("a", "1")}));
    await(db.replaceTable("tasks", {row("z", "9")}));
    await(db.saveOutbox({QJsonObject{{"client_id", "m1"}}}));
    await(db.setCursor(42));
    // The reset has to empty the rows and the outbox, and the cursor set after it must stick: 7 is
    // expected, not the earlier 42.
    await(db.reset(std::nullopt));
    await(db.setCursor(7));
    LoadResult r = await(db.load()).value();
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_TRUE(r.outbox.isEmpty());
    EXPECT_EQ(r.cursor, 7);

    await(db.saveRows("tasks", {row("a", "1")}));
    await(db.replaceTable("tasks", {}));
    // A reset for a user records the user's id and also drops the cursor of 7 that is still set
    // from above.
    await(db.reset(QString("user-1")));
    r = await(db.load()).value();
    EXPECT_EQ(r.userId, std::optional<QString>("user-1"));
    EXPECT_FALSE(r.cursor.has_value());
    EXPECT_TRUE(r.rows.isEmpty());
}

TEST(MemoryLocalDb, LoadIsACopy)
{
    MemoryLocalDb db;
    await(db.saveRows("tasks", {row("a", "1")}));
    LoadResult first = await(db.load()).value();
    // Emptying the table in the loaded result must not reach the database, so the second load
    // still finds one row.
    first.rows.insert("tasks", QJsonArray{});
    EXPECT_EQ(await(db.load()).value().rows.value("tasks").toArray().size(), 1);
}

TEST(LocalDbAdapter, ForwardsEachOperationUnderTheCommandsArgumentNames)
{
    store::CommandTable table;
    store::EventBus bus;
    QList<QPair<QString, QJsonObject>> calls;
    // `name` is captured by value because the handler runs long after the loop has moved on, while
    // `calls` is shared so that the commands end up in one list in call order.
    for (const char* name : {"local_db_save_rows", "local_db_delete_rows", "local_db_replace_table",
                             "local_db_save_outbox", "local_db_set_cursor", "local_db_reset"})
        table.addSync(name, [&calls, name](const store::Args& a) {
            calls.append({name, a.values()});
            return store::CommandResult::success();
        });
    table.addSync("local_db_load", [](const store::Args&) {
        return store::CommandResult::success(
            QJsonObject{{"rows", QJsonObject{}}, {"outbox", QJsonArray{}}, {"cursor", 12}, {"userId", "u"}});
    });
    ShellBridge bridge(table, bus);
    const auto db = makeLocalDb(bridge);

    await(db->saveRows("tasks", {row("a", "1")}));
    await(db->deleteRows("tasks", {"a"}));
    await(db->replaceTable("lists", {}));
    await(db->saveOutbox({}));
    // No cursor travels as an explicit null under its key, not as a missing argument.
    await(db->setCursor(std::nullopt));
    await(db->reset(QString("u")));
    const auto loaded = await(db->load());

    const QList<QPair<QString, QJsonObject>> expected{
        {"local_db_save_rows", {{"table", "tasks"}, {"rows", QJsonArray{row("a", "1")}}}},
        {"local_db_delete_rows", {{"table", "tasks"}, {"ids", QJsonArray{"a"}}}},
        {"local_db_replace_table", {{"table", "lists"}, {"rows", QJsonArray{}}}},
        {"local_db_save_outbox", {{"mutations", QJsonArray{}}}},
        {"local_db_set_cursor", {{"cursor", QJsonValue()}}},
        {"local_db_reset", {{"userId", "u"}}},
    };
    // Comparing the whole list also catches an extra argument, a repeated call or a changed order.
    EXPECT_EQ(calls, expected);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().cursor, 12);
    EXPECT_EQ(loaded.value().userId, std::optional<QString>("u"));
}

TEST(LocalDbAdapter, RejectsWithTheCommandsErrorText)
{
    store::CommandTable table;
    store::EventBus bus;
    table.addSync("local_db_save_rows",
                  [](const store::Args&) { return store::CommandResult::failure("unknown_table"); });
    ShellBridge bridge(table, bus);
    LocalDbAdapter db(bridge);
    EXPECT_EQ(await(db.saveRows("notes", {})).error(), "unknown_table");
    // local_db_load isn't registered in this table, and that has to come back as an error as well.
    EXPECT_FALSE(await(db.load()).ok());
}

TEST(LocalDbAdapter, WithoutAShellThePageKeepsItsDataInMemory)
{
    StandaloneBridge bridge;
    const auto db = makeLocalDb(bridge);
    // The cast succeeds only if makeLocalDb chose the in-memory form for a bridge without a shell.
    EXPECT_NE(dynamic_cast<MemoryLocalDb*>(db.get()), nullptr);
}

} // namespace
