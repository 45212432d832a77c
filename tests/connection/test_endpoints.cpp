/*
 * Checks how the program's addresses and key are chosen: each compiled-in value holds unless its
 * own environment variable replaces it. The chosen values are then followed into the connection
 * options.
 */
#include "connection/Endpoints.h"

#include "kelu/buildconfig.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

TEST(Endpoints, TheEnvironmentReplacesEachCompiledInEndpointOnItsOwn)
{
    const connection::Endpoints built{QString::fromLatin1(build::kBackendUrl), QString::fromLatin1(build::kPublishableKey),
                                   QString::fromLatin1(build::kWebUrl)};
    // Starts empty instead of copying the process's environment, so variables set on the machine
    // can't change the result.
    QProcessEnvironment environment;
    auto none = connection::endpoints(environment);
    EXPECT_EQ(none.backendUrl, built.backendUrl);
    EXPECT_EQ(none.publishableKey, built.publishableKey);
    EXPECT_EQ(none.webUrl, built.webUrl);

    // A blank value counts as unset: an empty key would fail every request.
    environment.insert(u"KELU_BACKEND_URL"_s, u" http://127.0.0.1:6000 "_s);
    environment.insert(u"KELU_PUBLISHABLE_KEY"_s, u"  "_s);
    environment.insert(u"KELU_WEB_URL"_s, u"http://127.0.0.1:6001"_s);
    const auto set = connection::endpoints(environment);
    // The blanks around the address are trimmed off.
    EXPECT_EQ(set.backendUrl, u"http://127.0.0.1:6000"_s);
    // The blank key falls back to the built-in one while the two addresses beside it are replaced.
    EXPECT_EQ(set.publishableKey, built.publishableKey);
    EXPECT_EQ(set.webUrl, u"http://127.0.0.1:6001"_s);

    const auto options = connection::connectionOptions(set);
    EXPECT_EQ(options.backend.baseUrl, set.backendUrl);
    EXPECT_EQ(options.backend.publishableKey, set.publishableKey);
    EXPECT_EQ(options.auth.webUrl, set.webUrl);
}

} // namespace
} // namespace kelu::test
