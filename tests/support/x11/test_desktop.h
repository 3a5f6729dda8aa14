#pragma once

#include "common/form_geometry.h"
#include "devices/screen/cursor_rules.h"
#include "support/xvfb_server.h"
#include "x11/x11_display.h"

#include <memory>
#include <string>
#include <vector>

namespace qo::test {

struct TestMonitor {
    std::string Name;
    TRect Rect;
    bool Primary = false;
};

// A desktop on an X server of the test's own, seen and driven over a connection of the test's: monitors laid out
// with RandR, the work area of the window manager's property, and the pointer moved through the XTEST device as a
// mouse or a remote-desktop client moves it.
class TestDesktop {
public:
    // On an Xvfb of its own with a screen of the size given.
    TestDesktop(int width, int height, const std::vector<std::string>& serverOptions = {});
    // On a server that the test started (Xorg with input devices).
    explicit TestDesktop(const std::string& displayName);

    const std::string& DisplayName() const { return displayName_; }

    // Replaces the monitors set before by these, in this order; the first takes over the screen's own output, so
    // the server lists these and no other. Clients hear of it as of a change of outputs (RandR's screen-change
    // notice): the screen's output is made primary again.
    void SetMonitors(const std::vector<TestMonitor>& monitors);
    // _NET_WORKAREA of desktop 0, as a window manager with panels sets it.
    void SetWorkarea(const TRect& area);

    void WarpPointer(TPoint point);
    // One relative motion of the XTEST device, at any slant, as a user moves a mouse.
    void MovePointerBy(int dx, int dy);
    // One absolute motion of the XTEST device, as a remote-desktop client moves the pointer.
    void MovePointerTo(TPoint point);
    // A button of the XTEST device pressed and released where the pointer is.
    void Click(int button);
    // Where the server has the pointer once every request so far is handled.
    TPoint Pointer();

    // The connection's display, for what the helpers above do not cover.
    _XDisplay* Connection() const { return display_.get(); }

private:
    std::unique_ptr<XvfbServer> server_;
    std::string displayName_;
    TDisplayHandle display_;
    std::vector<std::string> monitorNames_;
};

} // namespace qo::test
