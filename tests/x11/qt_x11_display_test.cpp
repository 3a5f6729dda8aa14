#include "support/xvfb_server.h"
#include "ui/qo_application.h"
#include "x11/x11_cursor_enforcer.h"
#include "x11/x11_display.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qo {
namespace {

// Started with "-display", Qt's windows go to that display whatever $DISPLAY says, and so does the enforcer that
// the program makes from Qt's display.
TEST(QtX11DisplayTest, TheEnforcerGoesToTheDisplayOfQtsWindows) {
    test::XvfbServer windows(640, 480);
    test::XvfbServer elsewhere(640, 480);
    ::setenv("DISPLAY", elsewhere.DisplayName().c_str(), 1);
    std::string arguments[] = {"qoca", "-platform", "xcb", "-display", windows.DisplayName()};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    int argc = 5;
    QGuiApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    const std::string name = DisplayNameOf(QtX11Display());
    EXPECT_EQ(name, windows.DisplayName());
    TX11CursorEnforcer enforcer(name);
    EXPECT_GE(enforcer.ConnectionDescriptor(), 0);
}

} // namespace
} // namespace qo
