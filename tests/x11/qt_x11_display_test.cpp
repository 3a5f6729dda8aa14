#include "support/locale_environment.h"
#include "support/x11/test_desktop.h"
#include "ui/qo_application.h"
#include "x11/x11_cursor_enforcer.h"
#include "x11/x11_display.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

// Started with "-display", Qt's windows go to that display whatever $DISPLAY says, and so does the enforcer that
// the program makes from Qt's display: the pointer it moves is that display's.
TEST(QtX11DisplayTest, TheEnforcerGoesToTheDisplayOfQtsWindows) {
    test::TestDesktop windows(640, 480);
    test::TestDesktop elsewhere(640, 480);
    const test::ScopedEnvVar display("DISPLAY", elsewhere.DisplayName());
    std::string arguments[] = {"qoca", "-platform", "xcb", "-display", windows.DisplayName()};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    int argc = 5;
    QGuiApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    const std::string name = DisplayNameOf(QtX11Display());
    EXPECT_EQ(name, windows.DisplayName());
    windows.WarpPointer({10, 10});
    elsewhere.WarpPointer({10, 10});
    TX11CursorEnforcer enforcer(name);
    enforcer.WarpPointer(200, 100);
    EXPECT_EQ(windows.Pointer(), (TPoint{200, 100}));
    EXPECT_EQ(elsewhere.Pointer(), (TPoint{10, 10}));
}

} // namespace
} // namespace qo
