/*
 * Tests the monitor list over a fake monitor source. The list puts the primary monitor first and
 * the others in source order, numbering them from 1. Each held monitor answers its geometry and
 * primary flag from the source at the moment of asking. Count and numbers reflect the last
 * refresh, while the count and number look-ups re-read the source first. MonitorListStartUp links
 * the settings' monitor count to the live source.
 */
#include "devices/screen/monitors.h"

#include "core/settings/setting_links.h"
#include "support/fake_monitor_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qo {
namespace {

// The work area is the rectangle with 40 pixels cut from the bottom; for example, 0..1080 gives
// 0..1040.
TMonitorInfo Monitor(std::string id, TRect rect, bool primary = false) {
    return TMonitorInfo{std::move(id), rect, TRect{rect.Left, rect.Top, rect.Right, rect.Bottom - 40}, primary};
}

// Collects ids in list order, using the count from the last refresh.
std::vector<std::string> Ids(const TQOMonitors& list) {
    std::vector<std::string> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list.GetItem(i)->Id());
    }
    return ids;
}

TEST(MonitorsTest, PrimaryFirstThenEnumerationOrder) {
    struct Case {
        const char* Name;
        std::vector<TMonitorInfo> Monitors;
        std::vector<std::string> Sorted;
        std::optional<std::string> Primary;
    };
    // In "secondary, primary, secondary", P moves to the front while L and R keep their order;
    // without a primary, the source order stands.
    const std::vector<Case> cases = {
        {"no monitor", {}, {}, std::nullopt},
        {"one monitor", {Monitor("A", {0, 0, 1920, 1080}, true)}, {"A"}, "A"},
        {"secondary, primary, secondary",
         {Monitor("L", {-1280, 0, 0, 1024}), Monitor("P", {0, 0, 1920, 1080}, true),
          Monitor("R", {1920, 0, 3200, 1024})},
         {"P", "L", "R"},
         "P"},
        {"no primary",
         {Monitor("B", {1920, 0, 3200, 1024}), Monitor("A", {0, 0, 1920, 1080})},
         {"B", "A"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::FakeMonitorSource source(c.Monitors);
        TQOMonitors list;
        EXPECT_EQ(Ids(list), c.Sorted);
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.GetItem(i)->Number(), i + 1);
        }
        const std::optional<TQOMonitor> primary = list.GetPrimary();
        ASSERT_EQ(primary.has_value(), c.Primary.has_value());
        if (primary) {
            EXPECT_EQ(primary->Id(), *c.Primary);
            EXPECT_TRUE(primary->IsPrimary());
            // The primary monitor is number 1.
            EXPECT_EQ(primary->Number(), 1);
        }
    }
}

TEST(MonitorsTest, EachQuestionAsksTheSourceAfresh) {
    test::FakeMonitorSource source({Monitor("P", {0, 0, 1920, 1080}, true), Monitor("S", {-1280, -200, 0, 824})});
    TQOMonitors list;
    // Index 1 is S, which follows the primary monitor.
    const std::optional<TQOMonitor> second = list.GetItem(1);
    ASSERT_TRUE(second);
    // A monitor left of and above the primary one still has a positive size.
    EXPECT_EQ(second->MonitorRect(), (TRect{-1280, -200, 0, 824}));
    EXPECT_EQ(second->WorkareaRect(), (TRect{-1280, -200, 0, 784}));
    // Size comes from the rectangle: 0 - (-1280) = 1280 wide and 824 - (-200) = 1024 high.
    EXPECT_EQ(second->Width(), 1280);
    EXPECT_EQ(second->Height(), 1024);
    EXPECT_FALSE(second->IsPrimary());

    // The display changes: the monitor held answers what the source says now, and nothing once it is gone.
    source.Monitors[1].MonitorRect = TRect{1920, 0, 3840, 1200};
    source.Monitors[1].Primary = true;
    EXPECT_EQ(second->Width(), 1920);
    EXPECT_TRUE(second->IsPrimary());
    source.Monitors.pop_back();
    EXPECT_EQ(second->MonitorRect(), TRect{});
    EXPECT_EQ(second->WorkareaRect(), TRect{});
    EXPECT_EQ(second->Width(), 0);
    EXPECT_FALSE(second->IsPrimary());
    EXPECT_EQ(second->Number(), 2); // the list has not been refreshed
    // Refresh drops S from the list, so the held monitor then reports number 0.
    list.Refresh();
    EXPECT_EQ(second->Number(), 0);
}

TEST(MonitorsTest, ItemsOutsideTheListAndNumbersBelowTwoMonitorsAreNone) {
    test::FakeMonitorSource source({Monitor("P", {0, 0, 1920, 1080}, true)});
    TQOMonitors list;
    EXPECT_FALSE(list.GetItem(-1));
    EXPECT_FALSE(list.GetItem(1));
    EXPECT_EQ(list.GetMonitorCount(), 1);
    EXPECT_FALSE(list.GetMonitorByNumber(1)); // one monitor has no numbers

    // Count answers the last refresh; the count and the look-up by number refresh first.
    source.Monitors.insert(source.Monitors.begin(), Monitor("S", {1920, 0, 3200, 1024}));
    // Count still answers the last refresh, but the look-ups by number re-read the source. P is
    // numbered 1 as primary even though S now comes first in the source.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetMonitorByNumber(1)->Id(), "P");
    EXPECT_EQ(list.GetMonitorByNumber(2)->Id(), "S");
    // Numbers outside 1..count give none.
    EXPECT_FALSE(list.GetMonitorByNumber(0));
    EXPECT_FALSE(list.GetMonitorByNumber(3));
}

TEST(MonitorsTest, WithoutASourceTheListIsEmpty) {
    TQOMonitors list;
    // Without a source there are no monitors and no primary.
    EXPECT_EQ(list.GetMonitorCount(), 0);
    EXPECT_FALSE(list.GetPrimary());
}

TEST(MonitorsTest, StartUpLetsTheSettingsCountTheMonitors) {
    MonitorListStartUp();
    test::FakeMonitorSource source({Monitor("P", {0, 0, 1920, 1080}, true), Monitor("S", {1920, 0, 3200, 1024})});
    // After start-up, the settings' MonitorCount link reads the live source, so removing a monitor
    // changes its answer at once; the link is cleared at the end so later tests do not see it.
    ASSERT_TRUE(SettingLinks().MonitorCount);
    EXPECT_EQ(SettingLinks().MonitorCount(), 2);
    source.Monitors.pop_back();
    EXPECT_EQ(SettingLinks().MonitorCount(), 1);
    SettingLinks().MonitorCount = nullptr;
}

} // namespace
} // namespace qo
