/*
 * Checks the arithmetic that turns a monitor, the stored dock settings and a mode into window
 * rectangles. dockMode decides whether the dock shrinks to a tab, dockGeometry places the dock for
 * that mode, and panelGeometry places the panel against a given dock rectangle. The tests compare
 * the results with numbers worked out by hand and share no state. Sizes grow with the scale: the
 * 56 × 356 dock at 1 becomes 84 × 534 at 1.5.
 */
#include "shell/Placement.h"

#include <gtest/gtest.h>

using namespace kelu::shell;
using kelu::platform::Monitor;

namespace
{

// One rectangle fills both areas of the monitor, so these cases do not tell the two apart.
Monitor monitor(QRect workArea, double scale, QString name = "M")
{
    return {name, workArea, workArea, scale};
}

TEST(DockMode, TabOnlyWhileCollapsedOrHiddenAndPanelClosed)
{
    struct Case {
        bool collapsed, autoHide, peek, panelVisible, tab;
    };
    // The rows fit collapsed || (autoHide && !peek), with an open panel overriding a collapsed
    // dock. Peeking brings back an auto-hidden dock but not a collapsed one, as the last row
    // shows.
    for (const Case c : {Case{false, false, false, false, false}, Case{true, false, false, false, true},
                         Case{true, false, false, true, false}, Case{false, true, false, false, true},
                         Case{false, true, true, false, false}, Case{true, true, true, false, true}}) {
        DockStore store;
        store.collapsed = c.collapsed;
        store.autoHide = c.autoHide;
        EXPECT_EQ(dockMode(store, c.peek, c.panelVisible).tab, c.tab)
            << c.collapsed << c.autoHide << c.peek << c.panelVisible;
    }
}

struct DockCase {
    const char* name;
    Monitor m;
    DockSide side;
    bool tab;
    // Empty means no stored entry, which centres the dock; 0.0 is a real value and means the top.
    std::optional<double> position;
    QRect expected;

    // Found by GoogleTest through argument lookup, so a failure prints the case name instead of
    // raw bytes.
    friend void PrintTo(const DockCase& c, std::ostream* os) { *os << c.name; }
};

class DockPlacement : public ::testing::TestWithParam<DockCase>
{
};

TEST_P(DockPlacement, PlacesInPhysicalPixels)
{
    const DockCase& c = GetParam();
    DockStore store;
    store.side = c.side;
    if (c.position)
        store.positions.insert(monitorKey(c.m), *c.position);
    DockMode mode = dockMode(store, false, false);
    // Set by hand so that the geometry is tested apart from the rule that picks the tab.
    mode.tab = c.tab;
    EXPECT_EQ(dockGeometry(c.m, store, mode), c.expected);
}

// The top edge is the free height times the fraction: at 150 % that is (1620 - 534) × 0.5 = 543,
// and the tab then starts at 543 + 195 = 738. A fraction of 7.0 counts as 1.0 and gives 724.
INSTANTIATE_TEST_SUITE_P(
    Cases, DockPlacement,
    ::testing::Values(
        // 1080 - 356 = 724 free, centred: 362.
        DockCase{"right_centred_at_100",
                 monitor({0, 0, 1920, 1080}, 1),
                 DockSide::Right,
                 false,
                 {},
                 {1920 - 8 - 56, 362, 56, 356}},
        DockCase{"left_top", monitor({0, 0, 1920, 1080}, 1), DockSide::Left, false, 0.0, {8, 0, 56, 356}},
        // 150 %: 84 × 534, 12 from the edge; as a tab 9 × 144 flush, centred on the full dock.
        DockCase{"right_150",
                 monitor({0, 0, 2880, 1620}, 1.5),
                 DockSide::Right,
                 false,
                 0.5,
                 {2880 - 12 - 84, 543, 84, 534}},
        DockCase{"tab_150",
                 monitor({0, 0, 2880, 1620}, 1.5),
                 DockSide::Right,
                 true,
                 0.5,
                 {2880 - 9, 543 + (534 - 144) / 2, 9, 144}},
        // A work area shorter than the dock puts it at the top whatever the fraction.
        DockCase{"short_work_area",
                 monitor({100, 40, 800, 300}, 1),
                 DockSide::Right,
                 false,
                 1.0,
                 {100 + 800 - 8 - 56, 40, 56, 356}},
        DockCase{"fraction_clamped",
                 monitor({0, 0, 1920, 1080}, 1),
                 DockSide::Left,
                 false,
                 7.0,
                 {8, 724, 56, 356}},
        DockCase{"nan_fraction_is_centre",
                 monitor({0, 0, 1920, 1080}, 1),
                 DockSide::Left,
                 false,
                 std::nan(""),
                 {8, 362, 56, 356}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelPlacement, BesideTheDockWithGapMarginAndFocusWidth)
{
    const Monitor m = monitor({0, 0, 1920, 1080}, 1);
    const QRect rightDock(1920 - 8 - 56, 362, 56, 356);
    // The panel ends 8 before the dock: 1856 - 8 - 420 = 1428.
    const QRect panel = panelGeometry(m, rightDock, DockSide::Right, false);
    EXPECT_EQ(panel, QRect(rightDock.x() - 8 - 420, 16, 420, 1080 - 32));
    EXPECT_EQ(panelGeometry(m, rightDock, DockSide::Right, true).width(), 960);

    const QRect leftDock(8, 362, 56, 356);
    EXPECT_EQ(panelGeometry(m, leftDock, DockSide::Left, false), QRect(8 + 56 + 8, 16, 420, 1048));
}

TEST(PanelPlacement, NarrowMonitorShrinksToWhatFits)
{
    const Monitor m = monitor({0, 0, 400, 600}, 1);
    const QRect dock(400 - 8 - 56, 122, 56, 356);
    // Between the margin at 16 and the gap before the dock at 336 - 8 = 328 there is room for 312,
    // not 420.
    const QRect panel = panelGeometry(m, dock, DockSide::Right, false);
    EXPECT_EQ(panel.x(), 16);
    // QRect::right() is x + width - 1, hence the + 1.
    EXPECT_EQ(panel.right() + 1 + 8, dock.x());
    // The wide form shrinks as well: from 72 to 384 leaves 312 instead of 960.
    const QRect left = panelGeometry(m, QRect(8, 122, 56, 356), DockSide::Left, true);
    EXPECT_EQ(left.x() + left.width(), 400 - 16);
}

TEST(MonitorKey, NameElsePosition)
{
    EXPECT_EQ(monitorKey(monitor({0, 0, 10, 10}, 1, "DP-2")), "DP-2");
    // The second rectangle is empty, so the position in the key must come from the first.
    EXPECT_EQ(monitorKey({"", {-1920, 0, 1920, 1080}, {}, 1}), "-1920x0");
}

} // namespace
