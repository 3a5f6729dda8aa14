#pragma once

#include "devices/screen/cursor_enforcer.h"
#include "devices/screen/cursor_rules.h"
#include "x11/cover_stacking.h"
#include "x11/x11_display.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

union _XEvent; // Xlib's XEvent

namespace qo {

// The scales the enforcer takes: Qt's device pixel ratio is positive and finite, and desktops use 0.5 to 4. One
// outside 1/16 to 16 is taken as the nearest of the two (a scale that is no positive number as 1), so that a
// coordinate times the scale stays a pixel of the X server's 16-bit range.
double UsableScale(double scale);
// A coordinate of the monitor list in the server's pixels. The list speaks the toolkit's units: a monitor keeps
// its top-left corner and its size is divided by the scale, so a coordinate scales about the origin of the
// monitor that holds it. The scale is taken as UsableScale makes it.
int ToServerPixels(int coordinate, int monitorOrigin, double scale);
// The coordinate of the monitor list that holds a server pixel: the last one whose pixels, as ToServerPixels lays
// them out, start at or before it. So a monitor's last pixel column and row are its last coordinate, never the
// one past its edge. From a scale of 1 up a coordinate comes back from its own pixels unchanged; below 1 a pixel
// holds several coordinates and stands for the last of them, so the enforcer puts a pointer that the rules bring
// back on the last pixel inside, where the last coordinate inside may share its pixel with the edge.
int FromServerPixels(int pixel, int monitorOrigin, double scale);

// The cursor confinement done by the X server, over a connection of its own. Four pointer barriers, whole lines
// along the rectangle's sides and each open inward, stop the mouse on its way out at any slant. What barriers do
// not stop (an absolute move, a remote-desktop pointer, another client's warp) lands on input-only windows of the
// enforcer that cover everything outside the rectangle, kept above every other window: a press, release or
// motion there reaches no other client (nor a desktop listening on the root window), and the enforcer puts the
// pointer back inside. A cover that another client lowers rises again; covers of another copy of the program are
// left where they are, and a window that keeps coming back above them is let be for a while. As a backstop it
// watches the pointer's raw motion and buttons (which come whatever the grabs, XTEST's included) and hands each to
// the hook, whose rules put a pointer found outside back on the nearest point inside. Pen and touch screens are
// grabbed through XInput 2 so that they stop driving the cursor, and grabbed again when devices come, go, are
// enabled or attached again. The server holds barriers, covers and grabs, so while the GUI thread is busy the
// mouse still stops at the edges, no click lands outside and no pen drives the cursor; only bringing the pointer
// back inside after an absolute move or a warp waits for the event loop. Closing the connection, a crash
// included, frees them all; when the server closes it (xkill, a window manager), the confinement is let go, the
// log says so, and the program goes on. Suspended, nothing is held.
class TX11CursorEnforcer : public ICursorEnforcer {
public:
    // The display the program's windows are on (an empty name opens $DISPLAY). The scale turns the monitor
    // list's coordinates into the server's pixels.
    explicit TX11CursorEnforcer(const std::string& displayName = "", double scale = 1.0);
    ~TX11CursorEnforcer() override;
    TX11CursorEnforcer(const TX11CursorEnforcer&) = delete;
    TX11CursorEnforcer& operator=(const TX11CursorEnforcer&) = delete;

    // The hook gets the pointer's events from ProcessPendingEvents, and hears of changed monitors. Fails without
    // a display or without XFixes 5 (pointer barriers).
    bool Install(TLowLevelMouseHook& hook) override;
    void Uninstall() noexcept override;
    void Apply(const TCursorConstraints* set, bool suspended) override;
    void WarpPointer(int x, int y) override;

    // The connection's descriptor for the event loop to watch (-1 without a connection, and once it is lost: the
    // event loop stops watching it then), and the handler to call when it is readable or when Xlib holds events
    // already read. The handler takes what has arrived in one pass; true when more arrived meanwhile and waits in
    // Xlib's queue.
    int ConnectionDescriptor() const;
    bool ProcessPendingEvents();
    // Whether Xlib holds events that it has read already, which the descriptor no longer shows: the enforcer's
    // own requests outside a pass (Apply's, WarpPointer's) read what has arrived meanwhile. The event loop runs a
    // pass for them before it sleeps.
    bool HasQueuedEvents() const;
    // The monitors changed (the server's RandR notice, or the toolkit's screens): the hook's owner refits its sets.
    void MonitorsChanged();

private:
    bool Connected();
    TRect ToPixels(const TRect& rect) const;
    TPoint ToPixels(TPoint point) const;
    TPoint FromPixels(TPoint pixel) const;
    void SelectEvents(bool select);
    void DeliverPointerEvent(TMouseMessage message);
    void HoldMouseIn(const std::optional<TRect>& rect);
    void DestroyBarriers();
    void CoverOutside(const TRect& rect);
    void DestroyCovers();
    bool IsAnyonesCover(unsigned long window);
    void ListStacking();
    bool FollowStacking(const _XEvent& event);
    void KeepCoversOnTop();
    void BringPointerInside(const TRect& rect);
    void HoldPens(bool hold);
    void GrabNewPens();

    TDisplayHandle display_;
    double scale_;
    bool lost_ = false;
    bool installed_ = false;
    bool penInputChecked_ = false;
    int xiOpcode_ = -1;       // -1: no XInput 2.2, so pens cannot be held
    int randrEventBase_ = -1; // -1: no RandR, monitors are followed through the toolkit only
    TLowLevelMouseHook* hook_ = nullptr;
    bool processing_ = false;
    bool loggedUnsupported_ = false;
    std::vector<unsigned long> barriers_;
    std::vector<unsigned long> covers_;
    unsigned long coverMark_ = 0;      // the property that marks a cover, the enforcer's own and another program's
    TStackingOrder stacking_;          // while covers exist
    unsigned long stackingSerial_ = 0; // the notices of earlier requests are in the order already
    TRaisePace raisePace_;
    bool coversHeldDown_ = false; // the raises hold off while another window lies above the covers
    bool loggedHoldOff_ = false;
    std::optional<TRect> heldRect_;
    bool holdingPens_ = false;
    std::set<int> grabbedPens_;
};

} // namespace qo
