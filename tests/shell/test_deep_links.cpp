/*
 * Checks how links handed to the program are classified, picked out of launch arguments and
 * routed. The first two tests call plain functions. The routing tests send links through a router
 * joined to the fixture's controller and a links service, then read back what the event recorder
 * heard: a known link shows the panel and then sends its own event with the URL, and other links
 * do neither.
 */
#include "DockFixture.h"
#include "shell/DeepLinks.h"
#include "shell/LinksService.h"

#include <gtest/gtest.h>

using namespace kelu::shell;
using kelu::services::PanelShow;

namespace
{

TEST(DeepLinks, ClassifiedByPrefixSignInFirst)
{
    // The host alone does not decide: auth/other is ignored although auth/callback is a sign-in.
    // Matching is case sensitive, so the upper-case scheme is ignored too.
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

// The router with the real controller and links service: what the pages hear of a delivery.
class DeepLinkRouting : public kelu::test::DockFixture
{
protected:
    // The constructor body runs after the members are built, so links exists here and is watched
    // before a test routes anything.
    DeepLinkRouting() { events.watch(links); }

    // The events that tell of the links: the shows and the links themselves.
    QStringList linkEvents() const
    {
        // Opening the panel also reports panel and dock state. Those events are dropped so that
        // the remaining order can be compared exactly.
        QStringList out;
        for (const QString& name : events.names())
            if (name != "panel:status" && name != "dock:mode")
                out << name;
        return out;
    }

    // Must stay above router: members are built in declaration order, and router's initializer
    // uses links.
    LinksService links;
    DeepLinkRouter router{controller, links};
};

TEST_F(DeepLinkRouting, EachLinkOpensThePanelBeforeItReachesThePages)
{
    const QString signIn = "kelu-widget://auth/callback?code=abc&state=xyz";
    const QString invite = "kelu-widget://invite?token=t1";
    // The ignored link in the middle must not stop the invitation after it.
    router.route({signIn, "kelu-widget://settings", invite});
    kelu::test::drainEvents();

    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(linkEvents(), (QStringList{"panel:show", "auth:callback", "panel:show", "invite:open"}))
        << "events of the dock and panel and of the links arrive in the order they were sent";
    EXPECT_EQ(payloadsOf<QString>("auth:callback"), QList<QString>{signIn})
        << "the whole URL, query included";
    EXPECT_EQ(payloadsOf<QString>("invite:open"), QList<QString>{invite});
    for (const PanelShow& show : payloadsOf<PanelShow>("panel:show")) {
        EXPECT_EQ(show.view, "home");
        EXPECT_EQ(show.intent, kelu::services::PanelIntent::None);
        EXPECT_EQ(show.source, kelu::services::PanelSource::Other);
    }
}

TEST_F(DeepLinkRouting, OtherLinksChangeNothing)
{
    router.route({"kelu-widget://unknown/path?x=1", "https://example.org/invite"});
    kelu::test::drainEvents();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
