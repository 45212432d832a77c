#include "shell/DeepLinks.h"

#include <gtest/gtest.h>

using namespace kelu::shell;

namespace
{

TEST(DeepLinks, ClassifiedByPrefixSignInFirst)
{
    const struct {
        const char* url;
        DeepLinkKind kind;
    } cases[] = {
        {"kelu-widget://auth/callback?code=abc&state=1", DeepLinkKind::SignInCallback},
        {"kelu-widget://auth/callback", DeepLinkKind::SignInCallback},
        {"kelu-widget://invite?token=x", DeepLinkKind::Invitation},
        {"kelu-widget://invite/abc", DeepLinkKind::Invitation},
        {"kelu-widget://auth/other", DeepLinkKind::Ignored},
        {"kelu-widget://settings", DeepLinkKind::Ignored},
        {"https://kelu.app/invite", DeepLinkKind::Ignored},
        {"KELU-WIDGET://invite", DeepLinkKind::Ignored},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyDeepLink(c.url), c.kind) << c.url;
}

TEST(DeepLinks, FoundAmongLaunchArgumentsInOrder)
{
    const QStringList args{"/usr/bin/kelu-widget",     "--flag",
                           "kelu-widget://invite?x=1", "file.txt",
                           "https://example.org",      "kelu-widget://auth/callback?code=1"};
    EXPECT_EQ(deepLinksIn(args),
              (QStringList{"kelu-widget://invite?x=1", "kelu-widget://auth/callback?code=1"}));
}

} // namespace
