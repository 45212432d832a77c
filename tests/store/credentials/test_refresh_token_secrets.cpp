/*
 * Checks how the sign-in token is kept in a credential store, using one that lives in memory. The
 * fixture's get, set and clear wait for the asynchronous calls of RefreshTokenSecrets, and the
 * tests then compare the answers with the store's own entries and call count. The main distinction
 * is between no token, which is a normal answer, and a store error, which has to reach the caller.
 */
#include "store/credentials/MemoryCredentialStore.h"
#include "store/credentials/RefreshTokenSecrets.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kelu::store;
using kelu::services::Result;
using kelu::test::await;

namespace
{

// The key of the one entry that the token occupies in the store.
const QString kUser = QStringLiteral("refresh-token");

class RefreshToken : public ::testing::Test
{
protected:
    // For reads that must succeed. An error would also come back as nullopt, but the EXPECT has
    // marked the test as failed by then; tests that expect an error await authTokenGet themselves.
    std::optional<QString> get()
    {
        const Result<std::optional<QString>> r = await(secrets.authTokenGet());
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.valueOr(std::nullopt);
    }
    Result<> set(const QString& token) { return await(secrets.authTokenSet(token)); }
    Result<> clear() { return await(secrets.authTokenClear()); }

    MemoryCredentialStore store;
    // Built on the store above, so it has to be declared after it.
    RefreshTokenSecrets secrets{store};
};

TEST_F(RefreshToken, FirstStartHasNoTokenAndNoError)
{
    EXPECT_EQ(get(), std::nullopt);
}

TEST_F(RefreshToken, SetReplacesAndGetReturnsTheNewest)
{
    ASSERT_TRUE(set("first").ok());
    ASSERT_TRUE(set("second").ok());
    EXPECT_EQ(get(), QStringLiteral("second"));
    // The whole map is compared: the second token replaced the first and left no other entry.
    EXPECT_EQ(store.entries, (QHash<QString, QString>{{kUser, "second"}}));
}

TEST_F(RefreshToken, EmptyTokenIsRefusedWithoutWritingAnything)
{
    ASSERT_TRUE(set("kept").ok());
    const int callsBefore = store.calls;
    const Result<> r = set("");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "leeres Token");
    // An unchanged count shows that the refusal came before the store was asked at all.
    EXPECT_EQ(store.calls, callsBefore);
    EXPECT_EQ(get(), QStringLiteral("kept"));
}

TEST_F(RefreshToken, ClearTwiceSucceedsBothTimes)
{
    ASSERT_TRUE(set("t").ok());
    EXPECT_TRUE(clear().ok());
    EXPECT_FALSE(store.entries.contains(kUser));
    // Nothing is left to delete, and that counts as success, so signing out can be repeated.
    EXPECT_TRUE(clear().ok());
    EXPECT_EQ(get(), std::nullopt);
}

// A store that cannot be reached must not look like a signed-out user (no token), and a
// store that refuses changes must not look like a change that happened.
TEST_F(RefreshToken, StoreErrorsAreReportedNeverTurnedIntoNoToken)
{
    ASSERT_TRUE(set("t").ok());
    const QString text = QStringLiteral("Secret Service nicht erreichbar");
    const struct {
        const char* what;
        // Switches the failure on with a text and off again with nullopt.
        std::function<void(MemoryCredentialStore&, std::optional<QString>)> refuse;
        bool readsFail;
    } cases[] = {
        {"unreachable", [](MemoryCredentialStore& s, std::optional<QString> t) { s.setFailure(t); }, true},
        {"refuses changes", [](MemoryCredentialStore& s, std::optional<QString> t) { s.setWriteFailure(t); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.refuse(store, text);
        const Result<std::optional<QString>> read = await(secrets.authTokenGet());
        // An unreachable store fails reads too; one that refuses changes still returns the token.
        if (c.readsFail) {
            EXPECT_FALSE(read.ok());
            EXPECT_EQ(read.error(), text);
        } else {
            EXPECT_TRUE(read.ok());
            EXPECT_EQ(read.valueOr(std::nullopt), QStringLiteral("t"));
        }
        // Both changes hand on the store's own text.
        EXPECT_EQ(set("new").error(), text);
        EXPECT_EQ(clear().error(), text);

        c.refuse(store, std::nullopt);
        // With the failure lifted the old token is still there, so neither the set nor the clear
        // took effect. It also leaves the starting state for the next case.
        EXPECT_EQ(get(), QStringLiteral("t"));
    }
}

} // namespace
