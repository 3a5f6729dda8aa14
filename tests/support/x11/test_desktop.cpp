/*
 * Drives a test desktop through a single connection to an X server. With the size constructor, the
 * object starts and owns an Xvfb; with a display name, it uses a server started elsewhere. Each
 * helper sends its requests and ends with XSync, so the server has handled them before the call
 * returns. monitorNames_ carries the RandR monitors set by one SetMonitors call to the next one,
 * which deletes them.
 */
#include "support/x11/test_desktop.h"

#include "x11/x11_requests.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <stdexcept>

namespace qo::test {

// Members start in declaration order: server_, then displayName_ taken from it, then display_
// opened on that name.
TestDesktop::TestDesktop(int width, int height, const std::vector<std::string>& serverOptions)
    : server_(std::make_unique<XvfbServer>(width, height, serverOptions)), displayName_(server_->DisplayName()),
      display_(OpenDisplay(displayName_)) {
    if (!display_) {
        throw std::runtime_error("cannot open the test display " + DisplayName());
    }
}

// server_ stays null, so the object neither owns nor stops this server.
TestDesktop::TestDesktop(const std::string& displayName)
    : displayName_(displayName), display_(OpenDisplay(displayName_)) {
    if (!display_) {
        throw std::runtime_error("cannot open the test display " + DisplayName());
    }
}

void TestDesktop::SetMonitors(const std::vector<TestMonitor>& monitors) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    // Only monitors this object set before are deleted, looked up by their names.
    for (const std::string& name : monitorNames_) {
        XRRDeleteMonitor(display, root, XInternAtom(display, name.c_str(), False));
    }
    monitorNames_.clear();
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    for (const TestMonitor& monitor : monitors) {
        const bool first = monitorNames_.empty();
        // Only the first monitor gets an output slot, and only when the screen lists an output;
        // later monitors get none.
        XRRMonitorInfo* info = XRRAllocateMonitor(display, first && resources->noutput > 0 ? 1 : 0);
        info->name = XInternAtom(display, monitor.Name.c_str(), False);
        info->primary = monitor.Primary;
        info->automatic = False;
        info->x = monitor.Rect.Left;
        info->y = monitor.Rect.Top;
        info->width = monitor.Rect.Width();
        info->height = monitor.Rect.Height();
        // Physical size in millimetres is a quarter of the pixel size: 1920 pixels become 480 mm.
        info->mwidth = monitor.Rect.Width() / 4;
        info->mheight = monitor.Rect.Height() / 4;
        if (info->noutput > 0) {
            info->outputs[0] = resources->outputs[0];
        }
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
        monitorNames_.push_back(monitor.Name);
    }
    // Setting monitors tells no client; a change of the primary output does, as xrandr's layout changes do.
    if (resources->noutput > 0) {
        // Clearing the primary and then setting it again changes it even when that output was
        // already primary, so clients get the notice.
        XRRSetOutputPrimary(display, root, None);
        XRRSetOutputPrimary(display, root, resources->outputs[0]);
    }
    XRRFreeScreenResources(resources);
    XSync(display, False);
}

void TestDesktop::SetWorkarea(const TRect& area) {
    Display* display = display_.get();
    // Format-32 property data is passed to Xlib as longs; the values are left, top, width and
    // height.
    const long values[4] = {area.Left, area.Top, area.Width(), area.Height()};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
    XSync(display, False);
}

void TestDesktop::WarpPointer(TPoint point) {
    Display* display = display_.get();
    // A source window of None moves the pointer unconditionally, to root coordinates.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, point.X, point.Y);
    XSync(display, False);
}

void TestDesktop::MovePointerBy(int dx, int dy) {
    Display* display = display_.get();
    XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
    XSync(display, False);
}

void TestDesktop::MovePointerTo(TPoint point) {
    Display* display = display_.get();
    XTestFakeMotionEvent(display, DefaultScreen(display), point.X, point.Y, CurrentTime);
    XSync(display, False);
}

void TestDesktop::Click(int button) {
    Display* display = display_.get();
    // Press and release are sent back to back, so the click lands wherever the pointer is at that
    // moment.
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

TPoint TestDesktop::Pointer() {
    // The XTEST extension handles fake input as its request arrives, so once the server has answered this
    // query every motion sent before is done.
    return PointerPosition(display_.get()).value_or(TPoint{-1, -1});
}

} // namespace qo::test
