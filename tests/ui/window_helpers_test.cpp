#include "ui/window_helpers.h"

#include "core/settings/setting_options.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"
#include "ui/open_dialog_on_top.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QScreen>

namespace qo {
namespace {

using test::UiTestApplication;

TEST(WindowHelpersTest, ClassNameIsTheProgramsOwn) {
    UiTestApplication application;
    QDialog plain;
    TOpenDialogOnTop own;
    EXPECT_EQ(GetWindowClassName(&plain), "QDialog");
    EXPECT_EQ(GetWindowClassName(&own), "TOpenDialogOnTop");
    EXPECT_EQ(GetWindowClassName(nullptr), "");
}

TEST(WindowHelpersTest, SingleMonitorHasNoNumbers) {
    UiTestApplication application;
    EXPECT_EQ(GetMonitorCount(), 1);
    EXPECT_EQ(GetMonitorByNumber(1), nullptr);
}

TEST(WindowHelpersTest, MonitorsAreNumberedPrimaryFirst) {
    UiTestApplication application({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1024, 0, 1024, 768}});
    ASSERT_EQ(GetMonitorCount(), 3);
    QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(GetMonitorByNumber(1), primary);
    const QList<QScreen*> monitors = MonitorsPrimaryFirst();
    ASSERT_EQ(monitors.size(), 3);
    EXPECT_EQ(monitors.front(), primary);
    for (int number = 1; number <= 3; ++number) {
        EXPECT_EQ(GetMonitorByNumber(number), monitors.at(number - 1));
    }
    EXPECT_EQ(GetMonitorByNumber(0), nullptr);
    EXPECT_EQ(GetMonitorByNumber(4), nullptr);
}

TEST(WindowHelpersTest, FormIsCentredOrSpreadOnTheMonitor) {
    UiTestApplication application({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    QScreen* second = GetMonitorByNumber(2);
    ASSERT_NE(second, nullptr);
    const QRect area = second->availableGeometry();
    QDialog form;
    form.setGeometry(10, 10, 500, 301);
    SetFormRectInMonitor(&form, second, false);
    EXPECT_EQ(form.geometry(),
              QRect(area.left() + area.width() / 2 - 250, area.top() + area.height() / 2 - 150, 500, 301));
    SetFormRectInMonitor(&form, second, true);
    EXPECT_EQ(form.geometry(), area);
}

TEST(WindowHelpersTest, OnTopTakesTheMarkFromTheOtherWindowsUnlessUnmanaged) {
    UiTestApplication application;
    QDialog other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    QDialog target;

    PutWindowOnTop(true, &target, &target, zpTop);
    EXPECT_TRUE(target.isVisible());
    EXPECT_FALSE(StaysOnTop(&target));
    EXPECT_TRUE(StaysOnTop(&other)); // left alone when unmanaged

    PutWindowOnTop(false, &target, &target, zpTopmost);
    EXPECT_TRUE(StaysOnTop(&target));
    EXPECT_FALSE(StaysOnTop(&other));
    EXPECT_TRUE(other.isVisible());
}

TEST(WindowHelpersTest, OnTopReadsWhetherTopmostWindowsAreUnmanaged) {
    UiTestApplication application;
    const test::TempDir dir;
    const std::string ini = dir.Folder() + "qoca_setting.ini";
    test::WriteFileBytes(ini, "[Expert]\nTopMostUnmanaged=1\n");
    const TSettingOptions settings(nullptr, skIniFile, ini);
    QDialog other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    QDialog target;
    PutWindowOnTop(settings, &target, &target, zpTopmost);
    EXPECT_TRUE(StaysOnTop(&target));
    EXPECT_TRUE(StaysOnTop(&other));

    test::WriteFileBytes(ini, "[Expert]\nTopMostUnmanaged=0\n");
    PutWindowOnTop(settings, &target, &target, zpTopmost);
    EXPECT_FALSE(StaysOnTop(&other));
}

} // namespace
} // namespace qo
