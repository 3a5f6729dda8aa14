#include "x11/x11_cursor_enforcer.h"

#include "common/program_log.h"
#include "common/scope_exit.h"
#include "devices/screen/monitors.h"
#include "devices/screen/mouse_hook.h"
#include "x11/pen_devices.h"
#include "x11/x11_requests.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unistd.h>

namespace qo {

namespace {

// Pointer barriers came with XFixes 5; touch classes with XInput 2.2.
constexpr int kBarrierMajor = 5;
// The ends of a barrier's line: barrier coordinates are 16-bit, so this spans any screen, and it runs on past the
// screen's origin as well, since the server lets a crossing near a barrier's first point through.
constexpr int kFar = 32767;
constexpr int kPenMajor = 2;
constexpr int kPenMinor = 2;
constexpr double kLeastScale = 1.0 / 16;
constexpr double kGreatestScale = 16;
// The property on each cover, holding the process id of the program that holds it: the enforcers of two copies of
// the program know each other's covers by it and leave them be.
constexpr const char* kCoverMark = "_QOCA_CURSOR_COVER";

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

// The RandR event base, or -1 without RandR.
int RandREventBase(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) ? eventBase : -1;
}

// What the pointer's raw button event is to the rules.
TMouseMessage ButtonMessage(int button, bool press) {
    switch (button) {
    case Button1:
        return press ? TMouseMessage::LeftDown : TMouseMessage::LeftUp;
    case Button3:
        return press ? TMouseMessage::RightDown : TMouseMessage::RightUp;
    case Button2:
        return press ? TMouseMessage::MiddleDown : TMouseMessage::MiddleUp;
    default:
        return TMouseMessage::Wheel;
    }
}

// The hierarchy changes after which a device may be free of a grab it had: the server drops a grab when it
// disables a device (on a VT switch, on suspend), and one enabled or attached again is not grabbed.
constexpr int kGrabLostFlags = XIDeviceEnabled | XIDeviceDisabled | XISlaveAttached | XISlaveAdded;

// What the covers select, of the master pointers: whatever lands on them, a warp's entry included.
constexpr int kCoverEvents[] = {XI_ButtonPress, XI_ButtonRelease, XI_Motion, XI_Enter};

bool IsCoverEvent(int evtype) {
    return std::find(std::begin(kCoverEvents), std::end(kCoverEvents), evtype) != std::end(kCoverEvents);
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

double UsableScale(double scale) {
    if (!(scale > 0)) {
        return 1.0;
    }
    return std::clamp(scale, kLeastScale, kGreatestScale);
}

int ToServerPixels(int coordinate, int monitorOrigin, double scale) {
    return monitorOrigin + static_cast<int>(std::lround((coordinate - monitorOrigin) * UsableScale(scale)));
}

int FromServerPixels(int pixel, int monitorOrigin, double scale) {
    scale = UsableScale(scale);
    // Rounding the pixels of a coordinate, and the division's own error, can put the first guess one off.
    int coordinate = monitorOrigin + static_cast<int>(std::floor((pixel - monitorOrigin) / scale));
    while (ToServerPixels(coordinate + 1, monitorOrigin, scale) <= pixel) {
        ++coordinate;
    }
    while (ToServerPixels(coordinate, monitorOrigin, scale) > pixel) {
        --coordinate;
    }
    return coordinate;
}

TX11CursorEnforcer::TX11CursorEnforcer(const std::string& displayName, double scale)
    : display_(OpenDisplay(displayName)), scale_(UsableScale(scale)) {
    if (display_) {
        KeepRunningWhenLost(display_.get());
    }
}

TX11CursorEnforcer::~TX11CursorEnforcer() {
    Uninstall();
}

bool TX11CursorEnforcer::Install(TLowLevelMouseHook& hook) {
    if (lost_) {
        return true; // nothing is held any more, as the log said when the connection went
    }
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
    randrEventBase_ = RandREventBase(display);
    coverMark_ = XInternAtom(display, kCoverMark, False);
    hook_ = &hook;
    installed_ = true;
    loggedHoldOff_ = false;
    {
        const TXErrorTrap trap(display);
        SelectEvents(true);
    }
    Connected();
    return true;
}

void TX11CursorEnforcer::Uninstall() noexcept {
    if (!installed_) {
        return;
    }
    installed_ = false;
    if (Connected()) {
        const TXErrorTrap trap(display_.get());
        HoldMouseIn(std::nullopt);
        HoldPens(false);
        SelectEvents(false);
    }
    hook_ = nullptr;
}

// Whether the connection is there. The first call after the server closed it lets the confinement go: what the
// server held for the connection went with it.
bool TX11CursorEnforcer::Connected() {
    if (lost_ || !display_) {
        return false;
    }
    if (!ConnectionLost(display_.get())) {
        return true;
    }
    lost_ = true;
    barriers_.clear();
    covers_.clear();
    stacking_.Clear();
    heldRect_.reset();
    holdingPens_ = false;
    grabbedPens_.clear();
    WriteLogLine("Cursor confinement: the connection to the X server was closed, the mouse is no longer confined");
    return false;
}

// Hierarchy changes of every device; raw motion and buttons of the master pointers, which reach a client that
// selects them on the root window whatever the grabs, the server's own warps excepted; RandR's notices.
void TX11CursorEnforcer::SelectEvents(bool select) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    if (xiOpcode_ >= 0) {
        unsigned char deviceBits[XIMaskLen(XI_LASTEVENT)] = {};
        unsigned char pointerBits[XIMaskLen(XI_LASTEVENT)] = {};
        if (select) {
            XISetMask(deviceBits, XI_HierarchyChanged);
            XISetMask(pointerBits, XI_RawMotion);
            XISetMask(pointerBits, XI_RawButtonPress);
            XISetMask(pointerBits, XI_RawButtonRelease);
        }
        XIEventMask masks[] = {{XIAllDevices, sizeof deviceBits, deviceBits},
                               {XIAllMasterDevices, sizeof pointerBits, pointerBits}};
        XISelectEvents(display, root, masks, 2);
    }
    if (randrEventBase_ >= 0) {
        XRRSelectInput(display, root,
                       select ? RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask : 0);
    }
}

void TX11CursorEnforcer::Apply(const TCursorConstraints* set, bool suspended) {
    if (!installed_ || !Connected()) {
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
    {
        TXErrorTrap trap(display_.get());
        HoldMouseIn(plan.MouseRect ? std::optional<TRect>(ToPixels(*plan.MouseRect)) : std::nullopt);
        HoldPens(plan.BlockPen);
        if (const int error = trap.Sync()) {
            WriteLogLine("Cursor confinement: the X server refused a request (error " + std::to_string(error) + ")");
        }
    }
    Connected();
}

void TX11CursorEnforcer::WarpPointer(int x, int y) {
    if (!Connected()) {
        return;
    }
    Display* display = display_.get();
    TPoint target = ToPixels(TPoint{x, y});
    if (heldRect_) {
        // Below a scale of 1 the last coordinate inside can share its pixel with the edge: the pointer goes on the
        // last pixel inside, which stands for a coordinate inside.
        target = NearestPointInside(*heldRect_, target);
    }
    {
        const TXErrorTrap trap(display);
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, target.X, target.Y);
    }
    Connected();
}

int TX11CursorEnforcer::ConnectionDescriptor() const {
    return display_ && !lost_ ? XConnectionNumber(display_.get()) : -1;
}

bool TX11CursorEnforcer::HasQueuedEvents() const {
    return display_ && !lost_ && XEventsQueued(display_.get(), QueuedAlready) > 0;
}

// One pass over what has arrived, so that a mouse in motion never holds the windows: what arrives meanwhile is
// left for the next call.
bool TX11CursorEnforcer::ProcessPendingEvents() {
    if (processing_ || !Connected()) {
        return false; // a handler's request read events meanwhile: the running pass or the next call takes them
    }
    processing_ = true;
    const ScopeExit done([this] { processing_ = false; });
    Display* display = display_.get();
    bool hierarchyChanged = false;
    bool monitorsChanged = false;
    std::optional<TMouseMessage> pointerEvent;
    std::vector<TMouseMessage> buttons;
    std::set<int> regrab;
    bool restacked = false;
    // What has arrived is taken as a whole: a burst of motion is one look at where the pointer is.
    for (int arrived = XEventsQueued(display, QueuedAfterFlush); arrived > 0; --arrived) {
        XEvent event;
        XNextEvent(display, &event);
        if (randrEventBase_ >= 0 &&
            (event.type == randrEventBase_ + RRScreenChangeNotify || event.type == randrEventBase_ + RRNotify)) {
            XRRUpdateConfiguration(&event);
            monitorsChanged = true;
            continue;
        }
        if (event.type != GenericEvent) {
            restacked = FollowStacking(event) || restacked;
            continue;
        }
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != xiOpcode_) {
            continue;
        }
        if (cookie.evtype == XI_RawMotion || IsCoverEvent(cookie.evtype)) {
            pointerEvent = TMouseMessage::Move;
        } else if ((cookie.evtype == XI_RawButtonPress || cookie.evtype == XI_RawButtonRelease) &&
                   XGetEventData(display, &cookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            buttons.push_back(ButtonMessage(raw->detail, cookie.evtype == XI_RawButtonPress));
            XFreeEventData(display, &cookie);
        } else if (cookie.evtype == XI_HierarchyChanged && XGetEventData(display, &cookie)) {
            const auto* change = static_cast<const XIHierarchyEvent*>(cookie.data);
            for (int i = 0; i < change->num_info; ++i) {
                if (change->info[i].flags & kGrabLostFlags) {
                    regrab.insert(change->info[i].deviceid);
                }
            }
            hierarchyChanged = true;
            XFreeEventData(display, &cookie);
        }
    }
    if (hierarchyChanged && holdingPens_) {
        const TXErrorTrap trap(display);
        // A grab the server kept through the change may no longer keep the device off the cursor: it is
        // let go and made anew.
        for (const int id : regrab) {
            if (grabbedPens_.erase(id) > 0) {
                XIUngrabDevice(display, id, CurrentTime);
            }
        }
        GrabNewPens();
    }
    if (stacking_.OutOfStep()) {
        ListStacking();
        restacked = true;
    }
    if (restacked || coversHeldDown_) {
        KeepCoversOnTop();
    }
    if (pointerEvent) {
        DeliverPointerEvent(*pointerEvent);
    }
    for (const TMouseMessage button : buttons) {
        DeliverPointerEvent(button);
    }
    if (monitorsChanged) {
        MonitorsChanged();
    }
    return Connected() && HasQueuedEvents();
}

// The rules see the event where the pointer is now, in the monitor list's units; a pointer they find outside is
// put back through WarpPointer. The X server has delivered the event already (to a cover, when it landed
// outside): this only brings the pointer in.
void TX11CursorEnforcer::DeliverPointerEvent(TMouseMessage message) {
    if (!hook_ || !heldRect_) {
        return;
    }
    const std::optional<TPoint> pointer = PointerPosition(display_.get());
    if (!pointer) {
        return;
    }
    TLowLevelMouseData data;
    data.Point = FromPixels(*pointer);
    hook_->Deliver(message, data);
}

void TX11CursorEnforcer::MonitorsChanged() {
    if (hook_) {
        hook_->MonitorsChanged();
    }
}

TPoint TX11CursorEnforcer::ToPixels(TPoint point) const {
    if (scale_ == 1.0) {
        return point;
    }
    const TPoint origin = OriginOfMonitorAt(point);
    return TPoint{ToServerPixels(point.X, origin.X, scale_), ToServerPixels(point.Y, origin.Y, scale_)};
}

// A pixel of the server in the monitor list's units, about the origin of the monitor whose pixels hold it.
TPoint TX11CursorEnforcer::FromPixels(TPoint pixel) const {
    if (scale_ == 1.0) {
        return pixel;
    }
    TQOMonitors& monitors = Monitors();
    monitors.Refresh();
    TPoint origin;
    for (int i = 0; i < monitors.Count(); ++i) {
        const TRect area = monitors.GetItem(i)->MonitorRect();
        if (Contains(ToPixels(area), pixel)) {
            origin = TPoint{area.Left, area.Top};
            break;
        }
    }
    return TPoint{FromServerPixels(pixel.X, origin.X, scale_), FromServerPixels(pixel.Y, origin.Y, scale_)};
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
        DestroyCovers();
        heldRect_ = rect;
        if (rect) {
            Display* display = display_.get();
            const Window root = DefaultRootWindow(display);
            const TRect& r = *rect;
            // A barrier lets the pointer pass in the directions given: each side lets it in and stops it going
            // out, on the last pixel inside (a barrier at x stops a move to the right at x - 1). Each is a whole
            // line across the screen: the server misjudges a slanted crossing near a segment's end.
            barriers_ = {
                XFixesCreatePointerBarrier(display, root, r.Left, -kFar, r.Left, kFar, BarrierPositiveX, 0, nullptr),
                XFixesCreatePointerBarrier(display, root, r.Right, -kFar, r.Right, kFar, BarrierNegativeX, 0, nullptr),
                XFixesCreatePointerBarrier(display, root, -kFar, r.Top, kFar, r.Top, BarrierPositiveY, 0, nullptr),
                XFixesCreatePointerBarrier(display, root, -kFar, r.Bottom, kFar, r.Bottom, BarrierNegativeY, 0,
                                           nullptr),
            };
            CoverOutside(r);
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

// Input-only windows, which draw nothing, over all that lies outside the rectangle: whatever press, release or
// motion lands there with its own position (an absolute move, a remote-desktop client's click, a click after a
// warp) reaches them and no other client's window. Like the barriers they run far past the screen, so they need
// no change when the screen grows. While they are there, the root window's notices tell how the windows are
// stacked. A press on a cover goes no further, to a desktop that listens on the root window neither.
void TX11CursorEnforcer::CoverOutside(const TRect& rect) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    const TRect bands[] = {{-kFar, -kFar, rect.Left, kFar},
                           {rect.Right, -kFar, kFar, kFar},
                           {rect.Left, -kFar, rect.Right, rect.Top},
                           {rect.Left, rect.Bottom, rect.Right, kFar}};
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const long pid = ::getpid();
    // XInput 2 events, not core ones: the server withholds core pointer events from a client that grabs another
    // pointer device, as the enforcer grabs pens.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const int type : kCoverEvents) {
        XISetMask(bits, type);
    }
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    for (const TRect& band : bands) {
        if (band.Width() > 0 && band.Height() > 0) {
            const Window cover =
                XCreateWindow(display, root, band.Left, band.Top, band.Width(), band.Height(), 0, 0, InputOnly,
                              CopyFromParent, CWOverrideRedirect | CWDontPropagate, &attributes);
            XChangeProperty(display, cover, coverMark_, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            if (xiOpcode_ >= 0) {
                XISelectEvents(display, cover, &mask, 1);
            }
            covers_.push_back(cover);
        }
    }
    for (const Window cover : covers_) {
        XMapWindow(display, cover);
    }
    ListStacking();
}

void TX11CursorEnforcer::DestroyCovers() {
    if (covers_.empty()) {
        return;
    }
    Display* display = display_.get();
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    for (const Window cover : covers_) {
        XDestroyWindow(display, cover);
    }
    covers_.clear();
    stacking_.Clear();
    coversHeldDown_ = false;
}

bool TX11CursorEnforcer::IsAnyonesCover(unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display_.get(), window, coverMark_, 0, 1, False, AnyPropertyType, &type,
                                         &format, &count, &after, &data) == Success;
    XFree(data);
    return read && type != None;
}

// The order as the server lists it now; the notices of the requests before the listing are in it already.
void TX11CursorEnforcer::ListStacking() {
    Display* display = display_.get();
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    stackingSerial_ = NextRequest(display);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        stacking_.Clear();
        return;
    }
    stacking_.Reset(std::vector<TStackingOrder::TWindow>(children, children + count));
    XFree(children);
}

// The root window's notices of its children, while covers exist; answers whether the stacking may have changed.
bool TX11CursorEnforcer::FollowStacking(const XEvent& event) {
    if (covers_.empty() || event.xany.serial < stackingSerial_) {
        return false;
    }
    switch (event.type) {
    case CreateNotify:
        return stacking_.Created(event.xcreatewindow.window);
    case DestroyNotify:
        return stacking_.Destroyed(event.xdestroywindow.window);
    case MapNotify:
        return stacking_.Mapped(event.xmap.window, true);
    case UnmapNotify:
        return stacking_.Mapped(event.xunmap.window, false);
    case ConfigureNotify:
        return stacking_.Restacked(event.xconfigure.window, event.xconfigure.above);
    case CirculateNotify:
        return stacking_.Circulated(event.xcirculate.window, event.xcirculate.place == PlaceOnTop);
    case ReparentNotify:
        return event.xreparent.parent == DefaultRootWindow(display_.get())
                   ? stacking_.Created(event.xreparent.window)
                   : stacking_.Destroyed(event.xreparent.window);
    default:
        return false;
    }
}

// A window shown above a cover would take the clicks there, whoever put it there or lowered the cover: the covers
// go on top again. Covers of another copy of the program are no reason, and a window that keeps coming back is
// let be for a while, so that two parties never raise for ever.
void TX11CursorEnforcer::KeepCoversOnTop() {
    Display* display = display_.get();
    std::optional<TXErrorTrap> trap; // a window asked about may be gone meanwhile
    const auto trapErrors = [&] {
        if (!trap) {
            trap.emplace(display);
        }
    };
    const TStackingOrder::TWindowFacts facts{[&](TStackingOrder::TWindow window) {
                                                 trapErrors();
                                                 XWindowAttributes attributes;
                                                 return XGetWindowAttributes(display, window, &attributes) != 0 &&
                                                        attributes.map_state != IsUnmapped;
                                             },
                                             [&](TStackingOrder::TWindow window) {
                                                 trapErrors();
                                                 return IsAnyonesCover(window);
                                             }};
    coversHeldDown_ = false;
    const std::optional<TStackingOrder::TWindow> above =
        stacking_.FirstShownAbove(std::set<TStackingOrder::TWindow>(covers_.begin(), covers_.end()), facts);
    if (!above) {
        return;
    }
    switch (raisePace_.Ask(TRaisePace::TClock::now())) {
    case TRaisePace::TDecision::Raise:
        trapErrors(); // on top before the server handles the next click
        for (const Window cover : covers_) {
            XRaiseWindow(display, cover);
        }
        return;
    case TRaisePace::TDecision::HoldOff:
        if (!loggedHoldOff_) {
            loggedHoldOff_ = true;
            std::ostringstream window;
            window << "0x" << std::hex << *above;
            WriteLogLine(
                "Cursor confinement: the window " + window.str() +
                " keeps coming back above the covers of the screen outside the rectangle; they are raised "
                "again in " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(TRaisePace::kHoldOff).count()) +
                " s, and a click on that window reaches it until then");
        }
        coversHeldDown_ = true;
        return;
    case TRaisePace::TDecision::HoldingOff:
        coversHeldDown_ = true;
        return;
    }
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
// it does reaches anyone. Devices already grabbed stay as they are (those the hierarchy says may have lost the
// grab were forgotten); those gone are forgotten.
void TX11CursorEnforcer::GrabNewPens() {
    Display* display = display_.get();
    std::set<int> present;
    for (const TPointerDeviceFacts& device : QueryPointerDevices(display)) {
        present.insert(device.Id);
        if (!IsPenOrTouchDevice(device) || !device.AttachedToMaster || !device.Enabled ||
            grabbedPens_.contains(device.Id)) {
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
