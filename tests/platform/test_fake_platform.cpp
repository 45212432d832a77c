/*
 * Takes one scripted platform object through a single sequence of calls, in which later checks
 * build on earlier ones. Setters decide what the following calls answer, while a show counter and
 * lists of requests record what was asked of the object. The monitors have to be set before the
 * window is placed, because the monitor of a window is worked out from both.
 */
#include "platform/fake/FakePlatform.h"
#include "support/TestSupport.h"

#include <QVariant>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kelu::platform;

namespace
{

// What the shell's tests lean on: geometry lands on the window as well as in the record,
// the monitor follows the geometry, and scripted failures do not change the state.
TEST(FakePlatform, ScriptedServicesBehaveLikeAPlatform)
{
    FakePlatform fake;
    fake.setMonitors({{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                      {"right", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1.25}},
                     1);
    EXPECT_EQ(fake.primaryMonitor()->name, "right");

    QWindow window;
    fake.setWindowGeometry(window, QRect(1800, 100, 400, 300));
    EXPECT_EQ(window.geometry(), QRect(1800, 100, 400, 300));
    EXPECT_EQ(fake.windowGeometry(window), QRect(1800, 100, 400, 300));
    // The window spans x 1800 to 2199: 120 px lie on the left monitor and 280 on the right.
    EXPECT_EQ(fake.monitorOf(window)->name, "right");
    fake.showWithoutActivating(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(fake.showCount(window), 1);
    EXPECT_FALSE(window.property("_q_showWithoutActivating").isValid()) << "a later plain show activates";

    fake.setAutostartFailure("Zugriff verweigert");
    EXPECT_EQ(fake.setAutostartEnabled(true).error, "Zugriff verweigert");
    fake.setAutostartFailure({});
    EXPECT_FALSE(fake.autostartEnabled().value);
    // The refused request is in the record too, although the state stayed off.
    EXPECT_EQ(fake.autostartRequests(), QList<bool>{true});

    fake.setDownloadsError("kein Downloads-Ordner");
    EXPECT_EQ(fake.downloadsDir().error, "kein Downloads-Ordner");
    fake.setRevealResult(false);
    EXPECT_FALSE(kelu::test::await(fake.revealInFileManager("/d/x.csv")));
    EXPECT_EQ(fake.revealedFiles(), QStringList{"/d/x.csv"});

    fake.setMonitors({}, -1);
    EXPECT_FALSE(fake.primaryMonitor().has_value());
    EXPECT_FALSE(fake.monitorOf(window).has_value());
}

} // namespace
