// Showing without activation, under a real window manager (openbox) on Xvfb: without
// one nothing takes the focus anyway and the test would prove nothing.
#include "X11TestSupport.h"
#include "platform/x11/X11Platform.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kelu;
namespace x11 = kelu::test::x11;

namespace
{

bool activeIs(const QWindow& w)
{
    return x11::activeWindow() == xcb_window_t(w.winId()) && w.isActive();
}

TEST(X11Focus, ShowWithoutActivatingLeavesTheFocusWhereItWas)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-desktop-session.sh --wm";
    if (!x11::windowManagerRunning())
        GTEST_SKIP() << "needs a window manager: install openbox";
    platform::X11Platform platform;

    QWindow focused;
    focused.setGeometry(100, 100, 300, 200);
    focused.show();
    const auto refocus = [&] {
        focused.requestActivate();
        return test::spinUntil([&] { return activeIs(focused); });
    };
    ASSERT_TRUE(refocus());

    QWindow quiet;
    quiet.setGeometry(600, 100, 300, 200);
    platform.showWithoutActivating(quiet);
    ASSERT_TRUE(test::spinUntil([&] { return x11::isViewable(quiet); }));
    // Give the window manager time to change its mind.
    QTest::qWait(1000);
    EXPECT_TRUE(activeIs(focused));
    EXPECT_FALSE(quiet.isActive());
    EXPECT_TRUE(x11::isViewable(quiet));

    // The control: this window manager does focus windows shown the plain way, so the
    // case above is not focus-less by accident. The same window, too: showing it without
    // activation once must not stick.
    quiet.hide();
    ASSERT_TRUE(test::spinUntil([&] { return !x11::isViewable(quiet); }));
    ASSERT_TRUE(refocus());
    quiet.show();
    EXPECT_TRUE(test::spinUntil([&] { return activeIs(quiet); }));
}

} // namespace
