#include "x11/x11_cursor_enforcer.h"

#include "common/program_log.h"
#include "devices/monitors.h"
#include "x11/pen_devices.h"
#include "x11/x11_requests.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <cmath>

namespace qo {

namespace {

// Pointer barriers came with XFixes 5; touch classes with XInput 2.2.
constexpr int kBarrierMajor = 5;
constexpr int kPenMajor = 2;
constexpr int kPenMinor = 2;

bool HasBarriers(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XFixesQueryExtension(display, &eventBase, &errorBase) && XFixesQueryVersion(display, &major, &minor) &&
           major >= kBarrierMajor;
}

// The XInput opcode, or -1 when the server lacks XInput 2.2.
int PenInputOpcode(Display* display) {
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
        return -1;
    }
    int major = kPenMajor;
    int minor = kPenMinor;
    return XIQueryVersion(display, &major, &minor) == Success &&
                   (major > kPenMajor || (major == kPenMajor && minor >= kPenMinor))
               ? opcode
               : -1;
}

void SelectHierarchyEvents(Display* display, bool select) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (select) {
        XISetMask(bits, XI_HierarchyChanged);
    }
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

// The top-left corner of the monitor that holds the point; the desktop's origin when none does.
TPoint OriginOfMonitorAt(TPoint point) {
    TQOMonitors& monitors = Monitors();
    monitors.Refresh();
    for (int i = 0; i < monitors.Count(); ++i) {
        const TRect area = monitors.GetItem(i)->MonitorRect();
        if (Contains(area, point)) {
            return TPoint{area.Left, area.Top};
        }
    }
    return TPoint{};
}

} // namespace

int ToServerPixels(int coordinate, int monitorOrigin, double scale) {
    return monitorOrigin + static_cast<int>(std::lround((coordinate - monitorOrigin) * scale));
}

TX11CursorEnforcer::TX11CursorEnforcer(const std::string& displayName, double scale)
    : display_(OpenDisplay(displayName)), scale_(scale > 0 ? scale : 1.0) {}

TX11CursorEnforcer::~TX11CursorEnforcer() {
    Uninstall();
}

bool TX11CursorEnforcer::Install(TLowLevelMouseHook&) {
    if (!display_) {
        WriteLogLine("Cursor confinement: the X display cannot be opened");
        return false;
    }
    Display* display = display_.get();
    if (!HasBarriers(display)) {
        WriteLogLine("Cursor confinement: the X server has no pointer barriers (XFixes 5)");
        return false;
    }
    if (!penInputChecked_) {
        penInputChecked_ = true;
        xiOpcode_ = PenInputOpcode(display);
        if (xiOpcode_ < 0) {
            WriteLogLine("Cursor confinement: the X server has no XInput 2.2, pen and touch devices are not held");
        }
    }
    if (xiOpcode_ >= 0) {
        const TXErrorTrap trap(display);
        SelectHierarchyEvents(display, true);
    }
    installed_ = true;
    return true;
}

void TX11CursorEnforcer::Uninstall() noexcept {
    if (!installed_) {
        return;
    }
    installed_ = false;
    const TXErrorTrap trap(display_.get());
    HoldMouseIn(std::nullopt);
    HoldPens(false);
    if (xiOpcode_ >= 0) {
        SelectHierarchyEvents(display_.get(), false);
    }
}

void TX11CursorEnforcer::Apply(const TCursorConstraints* set, bool suspended) {
    if (!installed_) {
        return;
    }
    const TCursorEnforcementPlan plan = set && !suspended ? PlanCursorEnforcement(*set) : TCursorEnforcementPlan{};
    if (plan.UnsupportedRules > 0 && !loggedUnsupported_) {
        // Said once: the same forms set the same rules every time.
        loggedUnsupported_ = true;
        WriteLogLine("Cursor confinement: " + std::to_string(plan.UnsupportedRules) + " rule(s) of \"" + set->Name +
                     "\" cannot be held by the X server (only every button of the mouse in a rectangle, and pens "
                     "kept off the cursor)");
    }
    TXErrorTrap trap(display_.get());
    HoldMouseIn(plan.MouseRect ? std::optional<TRect>(ToPixels(*plan.MouseRect)) : std::nullopt);
    HoldPens(plan.BlockPen);
    if (const int error = trap.Sync()) {
        WriteLogLine("Cursor confinement: the X server refused a request (error " + std::to_string(error) + ")");
    }
    ProcessPendingEvents(); // events read while waiting for the server wake no watcher of the connection
}

void TX11CursorEnforcer::WarpPointer(int x, int y) {
    if (!display_) {
        return;
    }
    Display* display = display_.get();
    const TPoint target = ToPixels(TPoint{x, y});
    const TXErrorTrap trap(display);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, target.X, target.Y);
}

int TX11CursorEnforcer::ConnectionDescriptor() const {
    return display_ ? XConnectionNumber(display_.get()) : -1;
}

void TX11CursorEnforcer::ProcessPendingEvents() {
    if (!display_) {
        return;
    }
    Display* display = display_.get();
    bool hierarchyChanged = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == xiOpcode_ && cookie.evtype == XI_HierarchyChanged) {
            hierarchyChanged = true;
        }
    }
    if (hierarchyChanged && holdingPens_) {
        const TXErrorTrap trap(display);
        GrabNewPens();
    }
}

TPoint TX11CursorEnforcer::ToPixels(TPoint point) const {
    if (scale_ == 1.0) {
        return point;
    }
    const TPoint origin = OriginOfMonitorAt(point);
    return TPoint{ToServerPixels(point.X, origin.X, scale_), ToServerPixels(point.Y, origin.Y, scale_)};
}

// The rectangle scales with the monitor that holds its top-left corner, right and bottom edges included.
TRect TX11CursorEnforcer::ToPixels(const TRect& rect) const {
    if (scale_ == 1.0) {
        return rect;
    }
    const TPoint origin = OriginOfMonitorAt(TPoint{rect.Left, rect.Top});
    return TRect{ToServerPixels(rect.Left, origin.X, scale_), ToServerPixels(rect.Top, origin.Y, scale_),
                 ToServerPixels(rect.Right, origin.X, scale_), ToServerPixels(rect.Bottom, origin.Y, scale_)};
}

void TX11CursorEnforcer::HoldMouseIn(const std::optional<TRect>& rect) {
    if (rect != heldRect_) {
        DestroyBarriers();
        heldRect_ = rect;
        if (rect) {
            Display* display = display_.get();
            const Window root = DefaultRootWindow(display);
            const TRect& r = *rect;
            // A barrier lets the pointer pass in the directions given: each edge lets it in and stops it going
            // out, on the last pixel inside (a barrier at x stops a move to the right at x - 1).
            barriers_ = {
                XFixesCreatePointerBarrier(display, root, r.Left, r.Top, r.Left, r.Bottom, BarrierPositiveX, 0,
                                           nullptr),
                XFixesCreatePointerBarrier(display, root, r.Right, r.Top, r.Right, r.Bottom, BarrierNegativeX, 0,
                                           nullptr),
                XFixesCreatePointerBarrier(display, root, r.Left, r.Top, r.Right, r.Top, BarrierPositiveY, 0, nullptr),
                XFixesCreatePointerBarrier(display, root, r.Left, r.Bottom, r.Right, r.Bottom, BarrierNegativeY, 0,
                                           nullptr),
            };
        }
    }
    if (rect) {
        BringPointerInside(*rect);
    }
}

void TX11CursorEnforcer::DestroyBarriers() {
    for (const unsigned long barrier : barriers_) {
        XFixesDestroyPointerBarrier(display_.get(), barrier);
    }
    barriers_.clear();
}

// Barriers stop the pointer only on its way out; one already outside is put on the nearest point inside, as
// the rules do with an event outside.
void TX11CursorEnforcer::BringPointerInside(const TRect& rect) {
    Display* display = display_.get();
    const std::optional<TPoint> pointer = PointerPosition(display);
    if (!pointer) {
        return; // on another screen of the display
    }
    if (!Contains(rect, *pointer)) {
        const TPoint inside = NearestPointInside(rect, *pointer);
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, inside.X, inside.Y);
    }
}

void TX11CursorEnforcer::HoldPens(bool hold) {
    holdingPens_ = hold && xiOpcode_ >= 0;
    if (holdingPens_) {
        GrabNewPens();
        return;
    }
    for (const int id : grabbedPens_) {
        XIUngrabDevice(display_.get(), id, CurrentTime);
    }
    grabbedPens_.clear();
}

// A grabbed device is taken off its master pointer until it is let go, and with an empty event mask nothing
// it does reaches anyone. Devices already grabbed stay as they are; those gone are forgotten.
void TX11CursorEnforcer::GrabNewPens() {
    Display* display = display_.get();
    std::set<int> present;
    for (const TPointerDeviceFacts& device : QueryPointerDevices(display)) {
        present.insert(device.Id);
        if (!IsPenOrTouchDevice(device) || !device.AttachedToMaster || grabbedPens_.contains(device.Id)) {
            continue;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{device.Id, sizeof bits, bits};
        if (XIGrabDevice(display, device.Id, DefaultRootWindow(display), CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask) == GrabSuccess) {
            grabbedPens_.insert(device.Id);
        } else {
            WriteLogLine("Cursor confinement: the pen or touch device " + std::to_string(device.Id) +
                         " cannot be held");
        }
    }
    std::erase_if(grabbedPens_, [&](int id) { return !present.contains(id); });
}

} // namespace qo
