/*
 * Checks the RandR monitor source against a test X server of its own. The monitor list is sorted
 * with the primary monitor first, each monitor's work area is cut from the desktop's work area,
 * and a display that cannot be reached gives no monitors. TQOMonitors reads through whichever
 * source is registered, so the first test registers this one for its own lifetime.
 */
#include "x11/randr_monitor_source.h"

#include "support/x11/test_desktop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qo {
namespace {

// Registers a source for the test's lifetime.
class SourceRegistration {
public:
    // SetMonitorSource answers the source it replaces, which the destructor puts back.
    explicit SourceRegistration(IMonitorSource& source) : previous_(SetMonitorSource(&source)) {}
    ~SourceRegistration() { SetMonitorSource(previous_); }

private:
    IMonitorSource* previous_;
};

std::vector<std::string> SortedIds(TQOMonitors& list) {
    // Refresh comes first because the desktop's monitors change between cases, and a list that is
    // not refreshed would keep the old ones.
    list.Refresh();
    std::vector<std::string> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list.GetItem(i)->Id());
    }
    return ids;
}

TEST(RandRMonitorSourceTest, ThreeMonitorsWithThePrimaryFirst) {
    test::TestDesktop desktop(3200, 1080);
    TRandRMonitorSource source(desktop.DisplayName());
    const SourceRegistration registration(source);
    TQOMonitors list;
    const TRect left{0, 0, 1280, 1080};
    const TRect middle{1280, 0, 2560, 1024};
    const TRect right{2560, 0, 3200, 1080};
    struct Case {
        const char* Name;
        int Primary; // index of the primary monitor; -1: none
        std::vector<std::string> Sorted;
    };
    const std::vector<Case> cases = {
        {"primary first", 0, {"LEFT", "MIDDLE", "RIGHT"}},
        {"primary in the middle", 1, {"MIDDLE", "LEFT", "RIGHT"}},
        {"no primary", -1, {"LEFT", "MIDDLE", "RIGHT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        desktop.SetMonitors(
            {{"LEFT", left, c.Primary == 0}, {"MIDDLE", middle, c.Primary == 1}, {"RIGHT", right, c.Primary == 2}});
        EXPECT_EQ(SortedIds(list), c.Sorted);
        const std::optional<TQOMonitor> primary = list.GetPrimary();
        EXPECT_EQ(primary.has_value(), c.Primary >= 0);
        // The middle monitor is item 0 when it is primary. Otherwise LEFT sorts before it, so it
        // is item 1.
        const std::optional<TQOMonitor> middleMonitor = list.GetItem(c.Primary == 1 ? 0 : 1);
        ASSERT_TRUE(middleMonitor);
        EXPECT_EQ(middleMonitor->MonitorRect(), middle);
        EXPECT_EQ(middleMonitor->WorkareaRect(), middle); // no window manager, no work area
        EXPECT_EQ(middleMonitor->IsPrimary(), c.Primary == 1);
    }
}

TEST(RandRMonitorSourceTest, WorkAreaIsWhatTheDesktopLeavesFreeOnEachMonitor) {
    test::TestDesktop desktop(3200, 1080);
    desktop.SetMonitors({{"LEFT", {0, 0, 1920, 1080}, true}, {"RIGHT", {1920, 0, 3200, 1024}, false}});
    desktop.SetWorkarea({0, 30, 3200, 1050});
    TRandRMonitorSource source(desktop.DisplayName());
    const std::vector<TMonitorInfo> monitors = source.EnumerateMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    for (const TMonitorInfo& monitor : monitors) {
        SCOPED_TRACE(monitor.Id);
        // The work area (0, 30, 3200, 1050) is cut to each monitor. LEFT gives (0, 30, 1920,
        // 1050). RIGHT ends at 1024, above 1050, so its bottom stays 1024.
        const TRect expected = monitor.Id == "LEFT" ? TRect{0, 30, 1920, 1050} : TRect{1920, 30, 3200, 1024};
        EXPECT_EQ(monitor.WorkareaRect, expected);
    }
}

TEST(RandRMonitorSourceTest, NoDisplayNoMonitors) {
    // A display name that cannot be opened gives an empty list rather than a failure.
    TRandRMonitorSource source(":99999");
    EXPECT_TRUE(source.EnumerateMonitors().empty());
}

} // namespace
} // namespace qo
