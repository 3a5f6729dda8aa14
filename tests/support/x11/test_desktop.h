#pragma once

#include "common/form_geometry.h"
#include "devices/cursor_rules.h"
#include "support/xvfb_server.h"
#include "x11/x11_display.h"

#include <string>
#include <vector>

namespace qo::test {

struct TestMonitor {
    std::string Name;
    TRect Rect;
    bool Primary = false;
};

// A desktop on an Xvfb of the test's own, seen and driven over a connection of the test's: monitors laid out
// with RandR, the work area of the window manager's property, and the pointer moved through the XTEST device as a
// mouse moves it.
class TestDesktop {
public:
    TestDesktop(int width, int height, const std::vector<std::string>& serverOptions = {});

    const std::string& DisplayName() const { return server_.DisplayName(); }

    // Replaces the monitors set before by these, in this order; the first takes over the screen's own output, so
    // the server lists these and no other.
    void SetMonitors(const std::vector<TestMonitor>& monitors);
    // _NET_WORKAREA of desktop 0, as a window manager with panels sets it.
    void SetWorkarea(const TRect& area);

    void WarpPointer(TPoint point);
    // Moves the pointer by relative motion in straight steps of a few pixels, first along x, then along y.
    void MovePointerBy(int dx, int dy);
    // Where the server has the pointer once every request so far is handled.
    TPoint Pointer();

private:
    XvfbServer server_;
    TDisplayHandle display_;
    std::vector<std::string> monitorNames_;
};

} // namespace qo::test
