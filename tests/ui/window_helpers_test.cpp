/*
 * Checks the window helpers against Qt: dialog class names, the monitor count and one-based
 * monitor numbers built from the application's screens, placing a form in a monitor's work area,
 * and moving the stay-on-top mark onto a target window. Each test first makes its own application,
 * either a plain UI test one or an offscreen one given screen geometries, because the helpers read
 * screens and windows through it. The on-top tests show another window carrying the mark before
 * the call, so they can see whether the call took the mark away.
 */
#include "ui/window_helpers.h"

#include "core/settings/setting_options.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"
#include "support/ui/offscreen_application.h"
#include "ui/open_dialog_on_top.h"
#include "ui/qt_monitor_source.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <vector>

namespace qo {
namespace {

using test::UiTestApplication;

TEST(WindowHelpersTest, ClassNameIsTheProgramsOwn) {
    UiTestApplication application;
    QDialog plain;
    TOpenDialogOnTop own;
    EXPECT_EQ(GetWindowClassName(&plain), "QDialog");
    EXPECT_EQ(GetWindowClassName(&own), "TOpenDialogOnTop");
    // A null window gives an empty name.
    EXPECT_EQ(GetWindowClassName(nullptr), "");
}

TEST(WindowHelpersTest, SingleMonitorHasNoNumbers) {
    test::OffscreenApplication application({{0, 0, 1920, 1080}});
    EXPECT_EQ(GetMonitorCount(), 1);
    // One screen counts as a monitor, yet number 1 is refused: numbers only exist when there are
    // several monitors.
    EXPECT_FALSE(GetMonitorByNumber(1));
}

// The screens reach the monitor list through the application's source: ids are screen names, the primary screen
// (the first one here) comes first, the work area is the available geometry.
TEST(WindowHelpersTest, ScreensAreTheMonitorsPrimaryFirst) {
    struct Case {
        const char* Name;
        std::vector<test::ScreenGeometry> Screens;
    };
    const std::vector<Case> cases = {
        {"two screens", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}},
        {"three screens", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1024, 0, 1024, 768}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::OffscreenApplication application(c.Screens);
        const int count = static_cast<int>(c.Screens.size());
        ASSERT_EQ(GetMonitorCount(), count);
        const QList<QScreen*> expected = QGuiApplication::screens();
        // The loop maps number n to screens()[n - 1], which holds only because the offscreen
        // application makes the first screen primary.
        ASSERT_EQ(expected.front(), QGuiApplication::primaryScreen());
        for (int number = 1; number <= count; ++number) {
            const std::optional<TQOMonitor> monitor = GetMonitorByNumber(number);
            ASSERT_TRUE(monitor);
            QScreen* screen = expected.at(number - 1);
            EXPECT_EQ(ScreenOfMonitor(*monitor), screen);
            EXPECT_EQ(monitor->IsPrimary(), number == 1);
            const QRect geometry = screen->geometry();
            // TRect's right and bottom are exclusive while QRect's are inclusive, hence the +1. A
            // 1920-wide screen at x 0 has right() 1919 and TRect right 1920.
            EXPECT_EQ(monitor->MonitorRect(),
                      (TRect{geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1}));
            const QRect available = screen->availableGeometry();
            EXPECT_EQ(monitor->WorkareaRect(),
                      (TRect{available.left(), available.top(), available.right() + 1, available.bottom() + 1}));
        }
        // Valid numbers run from 1 to the count, so 0 and count + 1 are refused.
        EXPECT_FALSE(GetMonitorByNumber(0));
        EXPECT_FALSE(GetMonitorByNumber(count + 1));
    }
}

TEST(WindowHelpersTest, FormIsCentredOrSpreadOnTheMonitor) {
    test::OffscreenApplication application({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const std::optional<TQOMonitor> second = GetMonitorByNumber(2);
    ASSERT_TRUE(second);
    const QRect area = ScreenOfMonitor(*second)->availableGeometry();
    QDialog form;
    form.setGeometry(10, 10, 500, 301);
    SetFormRectInMonitor(&form, *second, false);
    // The form keeps its size and is centred in the work area. Integer division makes 301 / 2
    // equal 150. With an area of 1280 x 1024 at (1920, 0), the left edge is 1920 + 640 - 250 =
    // 2310.
    EXPECT_EQ(form.geometry(),
              QRect(area.left() + area.width() / 2 - 250, area.top() + area.height() / 2 - 150, 500, 301));
    // With the last argument true, the form fills the whole work area.
    SetFormRectInMonitor(&form, *second, true);
    EXPECT_EQ(form.geometry(), area);
}

TEST(WindowHelpersTest, OnTopTakesTheMarkFromTheOtherWindowsUnlessUnmanaged) {
    UiTestApplication application;
    QDialog other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    QDialog target;

    // With the first argument true, other windows keep their mark, and zpTop shows the target
    // without giving it the mark.
    PutWindowOnTop(true, &target, &target, zpTop);
    EXPECT_TRUE(target.isVisible());
    EXPECT_FALSE(StaysOnTop(&target));
    EXPECT_TRUE(StaysOnTop(&other)); // left alone when unmanaged

    // Managed with zpTopmost, the target gets the mark and the other window loses it but stays
    // shown.
    PutWindowOnTop(false, &target, &target, zpTopmost);
    EXPECT_TRUE(StaysOnTop(&target));
    EXPECT_FALSE(StaysOnTop(&other));
    EXPECT_TRUE(other.isVisible());
}

TEST(WindowHelpersTest, OnTopReadsWhetherTopmostWindowsAreUnmanaged) {
    UiTestApplication application;
    const test::TempDir dir;
    const std::string ini = dir.Folder() + "qoca_setting.ini";
    // The settings take TopMostUnmanaged from the [Expert] section of this ini file.
    test::WriteFileBytes(ini, "[Expert]\nTopMostUnmanaged=1\n");
    const TSettingOptions settings(nullptr, skIniFile, ini);
    QDialog other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    QDialog target;
    PutWindowOnTop(settings, &target, &target, zpTopmost);
    EXPECT_TRUE(StaysOnTop(&target));
    EXPECT_TRUE(StaysOnTop(&other));

    // The file is rewritten but the settings object is kept, so the next call only sees 0 if the
    // value is read again on each call.
    test::WriteFileBytes(ini, "[Expert]\nTopMostUnmanaged=0\n");
    PutWindowOnTop(settings, &target, &target, zpTopmost);
    EXPECT_FALSE(StaysOnTop(&other));
}

} // namespace
} // namespace qo
