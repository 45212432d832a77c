/*
 * Runs the sign-in view on a real AuthStore, with links, clock and shell supplied by the test
 * world, and checks what a user would see. Calls on the view pass to the store, which opens a
 * browser link and waits for the callback, and the view's status and error key follow. The store
 * has to be started first, as the view stays at loading until then.
 */
#include "account/SignInView.h"

#include "AuthTestSupport.h"

#include <QSignalSpy>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using account::SignInView;

struct SignInViewTest : ::testing::Test, AuthWorld {
    ~SignInViewTest() override
    {
        // Runs before the members are destroyed, so the store still exists when it is stopped. If
        // no test step started it, stop is empty and must not be called.
        if (stop)
            stop();
    }

    account::AuthStore store{api, secrets, links, clock, scheduler, options()};
    QString language = u"de"_s;
    SignInView view{store, shell, u"https://sign.example/"_s, [this] { return language; }};
    std::function<void()> stop;
};

TEST_F(SignInViewTest, FollowsTheStoreAndSignsInInThePanelsLanguage)
{
    QSignalSpy changed(&view, &SignInView::changed);
    EXPECT_EQ(view.status(), u"loading"_s);
    EXPECT_EQ(view.host(), u"sign.example"_s);

    stop = store.start();
    drainEvents();
    EXPECT_EQ(view.status(), u"signedOut"_s);
    EXPECT_TRUE(view.errorKey().isEmpty());
    EXPECT_GE(changed.count(), 1);

    // The language is read when the button is pressed, not when the view was made.
    language = u"en"_s;
    view.signIn();
    EXPECT_EQ(view.status(), u"waiting"_s);
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_TRUE(links.opened.first().startsWith(u"https://sign.example/en/login?challenge="_s))
        << links.opened.first().toStdString();

    view.reopen();
    EXPECT_EQ(links.opened.size(), 2);
    view.cancel();
    EXPECT_EQ(view.status(), u"signedOut"_s);

    view.quit();
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(SignInViewTest, AFailedSignInNamesItsErrorText)
{
    stop = store.start();
    drainEvents();
    view.signIn();
    // Queued before the callback, because the callback sets off the token request that takes this
    // reply.
    transport.enqueue("POST", "/auth/v1/token",
                      sync::CannedReply::json(400, QJsonObject{{"error_code", "flow_state_expired"}}));
    links.callback(u"kelu-widget://auth/callback?code=c-1"_s);
    ASSERT_TRUE(spinUntil([&] { return view.status() == u"signedOut"; }));
    EXPECT_EQ(view.errorKey(), u"auth.error.expired"_s);

    // Trying again clears it.
    view.signIn();
    EXPECT_TRUE(view.errorKey().isEmpty());
}

} // namespace
} // namespace kelu::test
