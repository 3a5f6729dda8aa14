#pragma once

// Helpers of the adapter's sources around Xlib requests; only sources of src/x11 include this.

#include "devices/screen/cursor_rules.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace qo {

// The name of an atom; empty for none.
std::string AtomName(Display* display, Atom atom);

// Where the pointer is on the default screen's root window; none while it is on another screen.
std::optional<TPoint> PointerPosition(Display* display);

// Collects the X errors of the requests made while it lives, instead of Xlib's default handler, which ends the
// program. GUI thread only, like the rest of the adapter.
class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* display);
    // Waits for the server to have handled the requests made meanwhile, then restores the former handler.
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    // Waits until the server has handled every request so far; answers the error code of the first one that
    // failed since the trap was set (0: none).
    int Sync();

private:
    Display* display_;
    XErrorHandler previous_;
};

} // namespace qo
