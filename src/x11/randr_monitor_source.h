#pragma once

#include "devices/screen/monitors.h"
#include "x11/x11_display.h"

#include <string>

namespace qo {

// The X server's RandR monitors as the monitor list's source, over a connection of its own: a monitor's name is
// its id, and its work area is the part of it that the desktop's _NET_WORKAREA (for the current desktop)
// leaves free. A server without RandR 1.5, or a display that cannot be opened, has no monitors.
class TRandRMonitorSource : public IMonitorSource {
public:
    // An empty name opens $DISPLAY.
    explicit TRandRMonitorSource(const std::string& displayName = "");

    std::vector<TMonitorInfo> EnumerateMonitors() const override;

private:
    std::optional<TRect> DesktopWorkarea() const;

    TDisplayHandle display_;
    bool monitorsSupported_ = false;
};

} // namespace qo
