/*
 * Supplies the monitor list from RandR 1.5 monitors over a display connection of the source's own.
 * The constructor checks the extension and its version once. EnumerateMonitors returns nothing
 * unless that check passed. Otherwise it takes the active monitors of the default root window and
 * gives each the part of it that the current desktop's _NET_WORKAREA leaves free. DesktopWorkarea
 * reads _NET_CURRENT_DESKTOP first, then the work area at that desktop's offset.
 */
#include "x11/randr_monitor_source.h"

#include "common/program_log.h"
#include "x11/x11_requests.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace qo {

namespace {

// RandR 1.5 brought the monitors.
constexpr int kMonitorsMajor = 1;
constexpr int kMonitorsMinor = 5;

// The CARDINAL values of a property of the window; empty when it has none.
std::vector<long> CardinalProperty(Display* display, Window window, const char* name, long count) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // With only-if-exists set, a name no client has interned yields None and no property is read.
    const Atom property = XInternAtom(display, name, True);
    std::vector<long> values;
    // A property of another type or format is left unread and gives an empty result.
    if (property != None &&
        XGetWindowProperty(display, window, property, 0, count, False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* items32 = reinterpret_cast<const long*>(data);
        // The length asked is counted in 32-bit items, so at most count values come back.
        values.assign(items32, items32 + items);
    }
    if (data) {
        XFree(data);
    }
    return values;
}

TRect Intersection(const TRect& a, const TRect& b) {
    TRect common{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
    // Rectangles that only touch give the empty rectangle: {0,0,100,100} and {100,0,200,100} give
    // Left 100 and Right 100, and 100 < 100 fails.
    return common.Left < common.Right && common.Top < common.Bottom ? common : TRect{};
}

} // namespace

TRandRMonitorSource::TRandRMonitorSource(const std::string& displayName) : display_(OpenDisplay(displayName)) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // The short-circuit keeps a null display from being queried. Version 1.4 fails the check,
    // while 1.5 and 2.0 pass it.
    monitorsSupported_ = display_ && XRRQueryExtension(display_.get(), &eventBase, &errorBase) &&
                         XRRQueryVersion(display_.get(), &major, &minor) &&
                         (major > kMonitorsMajor || (major == kMonitorsMajor && minor >= kMonitorsMinor));
    if (!monitorsSupported_) {
        WriteLogLine("RandR monitors: " +
                     std::string(display_ ? "the X server has no RandR 1.5" : "the display cannot be opened") +
                     ", no monitors are listed");
    }
}

std::optional<TRect> TRandRMonitorSource::DesktopWorkarea() const {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    const std::vector<long> current = CardinalProperty(display, root, "_NET_CURRENT_DESKTOP", 1);
    // A missing or negative desktop number falls back to desktop 0.
    const long desktop = current.empty() ? 0 : std::max(0L, current.front());
    // Each desktop takes four values, so desktop 2 needs 12 of them and its area starts at offset
    // 8.
    const std::vector<long> areas = CardinalProperty(display, root, "_NET_WORKAREA", 4 * (desktop + 1));
    if (areas.size() < static_cast<std::size_t>(4 * (desktop + 1))) {
        return std::nullopt;
    }
    const long* area = areas.data() + 4 * desktop;
    // The property gives x, y, width and height, so {10,20,300,400} becomes the edges
    // {10,20,310,420}.
    return TRect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[0] + area[2]),
                 static_cast<int>(area[1] + area[3])};
}

std::vector<TMonitorInfo> TRandRMonitorSource::EnumerateMonitors() const {
    std::vector<TMonitorInfo> monitors;
    if (!monitorsSupported_) {
        return monitors;
    }
    Display* display = display_.get();
    int count = 0;
    // True asks for the active monitors only.
    XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    const std::optional<TRect> workarea = DesktopWorkarea();
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = infos[i];
        const TRect rect{info.x, info.y, info.x + info.width, info.y + info.height};
        // A work area that misses the monitor altogether tells nothing about it.
        const TRect free = workarea ? Intersection(rect, *workarea) : rect;
        monitors.push_back({AtomName(display, info.name), rect, free == TRect{} ? rect : free, info.primary != 0});
    }
    if (infos) {
        XRRFreeMonitors(infos);
    }
    return monitors;
}

} // namespace qo
