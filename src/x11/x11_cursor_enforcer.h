#pragma once

#include "devices/screen/cursor_enforcer.h"
#include "devices/screen/cursor_rules.h"
#include "x11/x11_display.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qo {

// A coordinate of the monitor list in the server's pixels. The list speaks the toolkit's units: a monitor keeps
// its top-left corner and its size is divided by the scale, so a coordinate scales about the origin of the
// monitor that holds it.
int ToServerPixels(int coordinate, int monitorOrigin, double scale);

// The cursor confinement done by the X server, over a connection of its own. Four pointer barriers, whole lines
// along the rectangle's sides and each open inward, stop the mouse on its way out at any slant; as a backstop the
// enforcer watches the pointer's raw motion and buttons (which come whatever the grabs, XTEST's included) and hands
// each to the hook, whose rules put a pointer found outside back on the nearest point inside. Pen and touch screens
// are grabbed through XInput 2 so that they stop driving the cursor, and grabbed again when devices come, go, are
// enabled or attached again. The server holds barriers and grabs, so a busy GUI thread never stalls the mouse, and
// closing the connection, a crash included, frees it. Suspended, nothing is held.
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

    // The connection's descriptor for the event loop to watch (-1 without a connection), and the handler to call
    // when it is readable. The handler takes what has arrived in one pass; true when more arrived meanwhile and
    // waits in the connection's queue, where the descriptor does not show it: call again from the event loop.
    int ConnectionDescriptor() const;
    bool ProcessPendingEvents();
    // The monitors changed (the server's RandR notice, or the toolkit's screens): the hook's owner refits its sets.
    void MonitorsChanged();

private:
    TRect ToPixels(const TRect& rect) const;
    TPoint ToPixels(TPoint point) const;
    TPoint FromPixels(TPoint pixel) const;
    void SelectEvents(bool select);
    void DeliverPointerEvent(TMouseMessage message);
    void HoldMouseIn(const std::optional<TRect>& rect);
    void DestroyBarriers();
    void BringPointerInside(const TRect& rect);
    void HoldPens(bool hold);
    void GrabNewPens();

    TDisplayHandle display_;
    double scale_;
    bool installed_ = false;
    bool penInputChecked_ = false;
    int xiOpcode_ = -1;       // -1: no XInput 2.2, so pens cannot be held
    int randrEventBase_ = -1; // -1: no RandR, monitors are followed through the toolkit only
    TLowLevelMouseHook* hook_ = nullptr;
    bool processing_ = false;
    bool loggedUnsupported_ = false;
    std::vector<unsigned long> barriers_;
    std::optional<TRect> heldRect_;
    bool holdingPens_ = false;
    std::set<int> grabbedPens_;
};

} // namespace qo
