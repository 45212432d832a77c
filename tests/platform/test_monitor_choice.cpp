#include "platform/Platform.h"

#include <gtest/gtest.h>

using kelu::platform::Monitor;
using kelu::platform::monitorWithLargestOverlap;

namespace
{

TEST(MonitorWithLargestOverlap, PicksTheMonitorShowingMostOfTheRectangle)
{
    // A 150 % laptop screen left of a 100 % monitor, both in physical pixels; the right
    // one starts lower.
    const QList<Monitor> monitors = {
        {"eDP-1", QRect(0, 0, 2880, 1800), QRect(0, 0, 2880, 1752), 1.5},
        {"DP-1", QRect(2880, 200, 1920, 1080), QRect(2880, 200, 1920, 1040), 1.0},
    };
    const struct {
        const char* what;
        QRect window;
        QString expected; // empty: none
    } cases[] = {
        {"inside the first", QRect(100, 100, 400, 300), "eDP-1"},
        {"inside the second", QRect(3000, 300, 400, 300), "DP-1"},
        {"mostly on the second", QRect(2780, 300, 400, 300), "DP-1"},
        {"mostly on the first", QRect(2580, 300, 400, 300), "eDP-1"},
        // 200 px wide on each side, but the second monitor starts at y=200: less of it
        // is covered.
        {"straddling, height decides", QRect(2680, 100, 400, 300), "eDP-1"},
        {"equal share goes to the first listed", QRect(2680, 300, 400, 300), "eDP-1"},
        {"in the gap above the second", QRect(3000, 0, 200, 150), ""},
        {"off every monitor", QRect(-500, -500, 100, 100), ""},
        {"empty rectangle", QRect(10, 10, 0, 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = monitorWithLargestOverlap(monitors, c.window);
        EXPECT_EQ(m ? m->name : QString(), c.expected);
    }
    EXPECT_FALSE(monitorWithLargestOverlap({}, QRect(0, 0, 10, 10)).has_value());
}

} // namespace
