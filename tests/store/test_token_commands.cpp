/*
 * Exercises the token commands through the command table against an in-memory credential store.
 * The fixture registers the commands on both objects, and each test then calls them by name, as a
 * client of the table would. Some tests also look into the store directly or make it fail, to tell
 * what was really stored from what a command reports.
 */
#include "store/CommandTable.h"
#include "store/MemoryCredentialStore.h"
#include "store/TokenCommands.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelu::store;
using kelu::test::await;

namespace
{

// The store is declared before the table, so it is built first and destroyed last, outliving the
// handlers registered to work on it.
class TokenCommands : public ::testing::Test
{
protected:
    TokenCommands() { registerTokenCommands(table, store); }

    // Blocks until the command has finished, so consecutive calls in a test never overlap.
    CommandResult call(const char* name, QJsonObject args = {}) { return await(table.call(name, args)); }

    MemoryCredentialStore store;
    CommandTable table;
};

TEST_F(TokenCommands, FirstStartHasNoTokenAndNoError)
{
    const auto r = call("auth_token_get");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value.isNull());
}

TEST_F(TokenCommands, SetReplacesAndGetReturnsTheNewest)
{
    ASSERT_TRUE(call("auth_token_set", {{"token", "first"}}).ok());
    ASSERT_TRUE(call("auth_token_set", {{"token", "second"}}).ok());
    EXPECT_EQ(call("auth_token_get").value, QJsonValue("second"));
    // Reads the entry directly, which fixes the key the token is stored under.
    EXPECT_EQ(store.entries.value("refresh-token"), "second");
}

TEST_F(TokenCommands, EmptyTokenIsRefusedAndKeepsThePreviousOne)
{
    ASSERT_TRUE(call("auth_token_set", {{"token", "kept"}}).ok());
    const auto r = call("auth_token_set", {{"token", ""}});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "leeres Token");
    EXPECT_EQ(call("auth_token_get").value, QJsonValue("kept"));
}

TEST_F(TokenCommands, ClearTwiceSucceedsBothTimes)
{
    ASSERT_TRUE(call("auth_token_set", {{"token", "t"}}).ok());
    EXPECT_TRUE(call("auth_token_clear").ok());
    // Nothing is left to delete the second time, and that still counts as success.
    EXPECT_TRUE(call("auth_token_clear").ok());
    EXPECT_TRUE(call("auth_token_get").value.isNull());
}

TEST_F(TokenCommands, StoreErrorsAreReportedNeverTurnedIntoNull)
{
    // A token is stored first so that the last line can show that neither the failed clear nor the
    // failed set touched it.
    ASSERT_TRUE(call("auth_token_set", {{"token", "t"}}).ok());
    store.setFailure("Secret Service nicht erreichbar");
    for (const char* name : {"auth_token_get", "auth_token_clear"}) {
        SCOPED_TRACE(name);
        const auto r = call(name);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, "Secret Service nicht erreichbar");
    }
    const auto set = call("auth_token_set", {{"token", "new"}});
    EXPECT_EQ(set.error, "Secret Service nicht erreichbar");
    // Lifts the failure; the read then finds "t", not "new" and not null.
    store.setFailure(std::nullopt);
    EXPECT_EQ(call("auth_token_get").value, QJsonValue("t"));
}

TEST_F(TokenCommands, MissingTokenArgumentIsNamed)
{
    const auto r = call("auth_token_set");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("token"));
    // The call fails without leaving an empty or partial entry behind.
    EXPECT_TRUE(store.entries.isEmpty());
}

} // namespace
