#pragma once

#include "devices/cursor_enforcer.h"
#include "devices/cursor_rules.h"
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

// The cursor confinement done by the X server, over a connection of its own: the mouse is held inside the
// rectangle by four XFixes pointer barriers, each open inward, and pen and touch devices are grabbed through
// XInput 2 so that they stop driving the cursor (grabbed again when devices come and go). The server holds
// the barriers, so a busy GUI thread never stalls the mouse, and closing the connection, a crash included,
// frees it. Suspended, nothing is held.
class TX11CursorEnforcer : public ICursorEnforcer {
public:
    // An empty name opens $DISPLAY. The scale turns the monitor list's coordinates into the server's pixels.
    explicit TX11CursorEnforcer(const std::string& displayName = "", double scale = 1.0);
    ~TX11CursorEnforcer() override;
    TX11CursorEnforcer(const TX11CursorEnforcer&) = delete;
    TX11CursorEnforcer& operator=(const TX11CursorEnforcer&) = delete;

    // The server confines the pointer itself, so no event reaches the hook. Fails without a display or without
    // XFixes 5 (pointer barriers).
    bool Install(TLowLevelMouseHook& hook) override;
    void Uninstall() noexcept override;
    void Apply(const TCursorConstraints* set, bool suspended) override;
    void WarpPointer(int x, int y) override;

    // The connection's descriptor for the event loop to watch (-1 without a connection), and the handler to call
    // when it is readable.
    int ConnectionDescriptor() const;
    void ProcessPendingEvents();

private:
    TRect ToPixels(const TRect& rect) const;
    TPoint ToPixels(TPoint point) const;
    void HoldMouseIn(const std::optional<TRect>& rect);
    void DestroyBarriers();
    void BringPointerInside(const TRect& rect);
    void HoldPens(bool hold);
    void GrabNewPens();

    TDisplayHandle display_;
    double scale_;
    bool installed_ = false;
    bool penInputChecked_ = false;
    int xiOpcode_ = -1; // -1: no XInput 2.2, so pens cannot be held
    bool loggedUnsupported_ = false;
    std::vector<unsigned long> barriers_;
    std::optional<TRect> heldRect_;
    bool holdingPens_ = false;
    std::set<int> grabbedPens_;
};

} // namespace qo
