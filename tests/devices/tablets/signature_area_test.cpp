/*
 * Checks how big a signature area the settings and the monitors give each tablet model, and how
 * AdjustToAspectRatio fits a width and height to a reference ratio. The first test runs a table of
 * cases: for each one it installs a fake monitor list, writes the auto-size, configured-size and
 * tablet-monitor settings into a fresh memory session, and reads the width and height twice, once
 * with the session and once with none. The other two tests call AdjustToAspectRatio directly on a
 * local pair. They check its return value and the pair it leaves behind, including a side as large
 * as an int can hold.
 */
#include "devices/tablets/signature_area.h"

#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "support/fake_monitor_source.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qo {
namespace {

// Builds a monitor record whose third rectangle is the monitor's own rectangle cut 40 pixels short
// at the bottom, so a 1920 x 1080 monitor gets one ending at 1040.
TMonitorInfo Monitor(std::string id, TRect rect, bool primary) {
    return TMonitorInfo{std::move(id), rect, TRect{rect.Left, rect.Top, rect.Right, rect.Bottom - 40}, primary};
}

TEST(SignatureAreaTest, TabletPCAreasFollowTheSettingsAndTheMonitors) {
    // One table row: the model and monitors, the four settings written before the read, and the
    // width and height expected back.
    struct Case {
        const char* name;
        TTabletModel model;
        std::vector<TMonitorInfo> monitors;
        bool autoSize;
        int configuredWidth;
        int configuredHeight;
        int tabletMonitor;
        int width;
        int height;
    };
    const TMonitorInfo fullHd = Monitor("P", {0, 0, 1920, 1080}, true);
    const TMonitorInfo xga = Monitor("P", {0, 0, 1024, 768}, true);
    const TMonitorInfo tabletScreen = Monitor("T", {1920, 0, 3200, 1000}, false);
    // The rows bear out an area that is the larger of half the primary monitor and the record's
    // own 600 x 360 area. On XGA, 1024 / 2 = 512 is raised to 600 while 768 / 2 = 384 stays. With
    // auto-size off, 500 x 300 is raised to 600 x 360 and 800 x 400 is kept. The pads keep their
    // fixed area whatever the settings are.
    const Case cases[] = {
        {"tablet PC on a full-HD primary monitor", tmGENERIC_TABLET_PC, {fullHd}, true, 0, 0, 0, 960, 540},
        {"tablet PC on an XGA primary monitor", tmGENERIC_TABLET_PC, {xga}, true, 0, 0, 0, 600, 384},
        {"halves truncated", tmGENERIC_TABLET_PC, {Monitor("P", {0, 0, 1401, 1001}, true)}, true, 0, 0, 0, 700, 500},
        {"no monitor flagged primary: the record's area",
         tmGENERIC_TABLET_PC,
         {Monitor("A", {0, 0, 1920, 1080}, false)},
         true,
         0,
         0,
         0,
         600,
         360},
        {"auto-size off, configured sizes below the area", tmGENERIC_TABLET_PC, {fullHd}, false, 500, 300, 0, 600, 360},
        {"auto-size off, configured sizes above the area", tmGENERIC_TABLET_PC, {fullHd}, false, 800, 400, 0, 800, 400},
        {"a pen display takes half its own screen", tmELCOM_SECURE_SIGN, {fullHd}, true, 0, 0, 0, 600, 384},
        {"a pen display sized from the tablet monitor",
         tmWACOM_DTU1141,
         {fullHd, tabletScreen},
         true,
         0,
         0,
         2,
         640,
         500},
        {"the tablet monitor missing: the record's screen", tmWACOM_DTU1141, {fullHd}, true, 0, 0, 2, 960, 540},
        {"a pad keeps its area", tmWACOM_STU520, {fullHd}, true, 0, 0, 0, 800, 480},
        {"a pad keeps its area whatever the settings", tmWACOM_STU300, {fullHd}, false, 900, 900, 0, 396, 100},
        {"the unknown model has none", tmUNKNOWN, {fullHd}, true, 0, 0, 0, 0, 0},
    };
    test::SettingsEnvironment environment;
    MonitorListStartUp(); // the settings bound the tablet monitor's number by the monitors there are
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each row's monitor list is in place before that row's session
        // and settings are read.
        test::FakeMonitorSource source(c.monitors);
        const auto session = TQoMemorySession::Create();
        TSettingOptions& settings = session->GetSettingOptions();
        settings.SetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE(c.autoSize);
        settings.SetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH(c.configuredWidth);
        settings.SetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT(c.configuredHeight);
        // Row values 0 and 2 go into the tablet monitor number. With only one monitor present, 2
        // falls back to the record's screen, as the missing-monitor row expects.
        settings.SetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(c.tabletMonitor);
        const TTabletModelInfo info = GetTabletModelInfo(c.model);
        EXPECT_EQ(GetSignatureAreaWidth(info, session.get()), c.width);
        EXPECT_EQ(GetSignatureAreaHeight(info, session.get()), c.height);
        // Without a session, a temporary one reads the same store.
        EXPECT_EQ(GetSignatureAreaWidth(info, nullptr), c.width);
        EXPECT_EQ(GetSignatureAreaHeight(info, nullptr), c.height);
    }
}

// Worked rows: 1000 x 1000 against 600:360 keeps the width and takes 1000 x 360 / 600 = 600.
// Without shrink it keeps the height and takes 1000 x 600 / 360 = 1666.7, which rounds to 1667.
// Halves round to the even neighbour, so 4.5 gives 4 and 7.5 gives 8. In the 602 x 361 row, 602 x
// 360 / 600 = 361.2 counts as close.
TEST(SignatureAreaTest, AdjustToAspectRatioFitsAPairToTheReference) {
    struct Case {
        const char* name;
        int width;
        int height;
        int referenceWidth;
        int referenceHeight;
        bool shrink;
        bool force;
        bool changed;
        int newWidth;
        int newHeight;
    };
    // Rows with a 0 side in the reference are refused even when forced, and leave the pair as it
    // was. A 0 x 0 pair is only replaced by the reference when forced.
    const Case cases[] = {
        {"shrink steps the width down and computes the height", 1000, 1000, 600, 360, true, false, true, 1000, 600},
        {"shrink steps the taller side", 300, 1000, 600, 360, true, false, true, 300, 180},
        {"shrink of a tall pair into a wide reference", 100, 900, 16, 9, true, false, true, 100, 56},
        {"within 2 of the ratio is close", 602, 361, 600, 360, true, false, false, 602, 361},
        {"close, but forced", 602, 361, 600, 360, true, true, true, 602, 361},
        {"no shrink keeps the height", 1000, 1000, 600, 360, false, false, true, 1667, 1000},
        {"an exact half goes to the even neighbour", 100, 3, 3, 2, false, false, true, 4, 3},
        {"an exact half goes to the even neighbour upward", 100, 5, 3, 2, false, false, true, 8, 5},
        {"a height of 0 keeps the width", 900, 0, 600, 360, true, false, true, 900, 540},
        {"no side at all is close, unless forced", 0, 0, 600, 360, true, false, false, 0, 0},
        {"no side at all, forced, gives the reference", 0, 0, 600, 360, true, true, true, 600, 360},
        {"a reference of 0 x 0 has no ratio", 1000, 1000, 0, 0, true, false, false, 1000, 1000},
        {"a reference side of 0 has no ratio, even forced", 1000, 1000, 600, 0, false, true, false, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = c.width;
        int height = c.height;
        // The return is the row's changed flag, not a comparison of the numbers: the forced close
        // row returns true while the pair stays 602 x 361.
        EXPECT_EQ(AdjustToAspectRatio(width, height, c.referenceWidth, c.referenceHeight, c.shrink, c.force),
                  c.changed);
        EXPECT_EQ(width, c.newWidth);
        EXPECT_EQ(height, c.newHeight);
    }
}

// The expected 2 x 1 is the height of 1 bounding the pair, with 1 x 600 / 360 ≈ 1.67 coming out as
// 2.
TEST(SignatureAreaTest, ShrinkingHugeSidesTakesNoLongerThanSmallOnes) {
    // The largest fitting pair is searched, not stepped to: a host's canvas of 2^31 - 1 answers at once.
    int width = 2147483647;
    int height = 1;
    EXPECT_TRUE(AdjustToAspectRatio(width, height, 600, 360, true, false));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
}

} // namespace
} // namespace qo
