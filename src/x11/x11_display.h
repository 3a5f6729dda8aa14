#pragma once

// A connection of our own to an X display, closed with its owner; what the X server holds for the connection
// (pointer barriers, device grabs) goes with it, also when the program ends abruptly. Xlib's headers stay in the
// adapter's sources: their macros would clash with the rest of the program.

#include <memory>
#include <string>

struct _XDisplay; // Xlib's Display

namespace qo {

struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};
using TDisplayHandle = std::unique_ptr<_XDisplay, DisplayCloser>;

// The display of the name, or of $DISPLAY for an empty name; nullptr when it cannot be opened.
TDisplayHandle OpenDisplay(const std::string& name);

// The name another connection opens to reach the same display as this one ("" for none).
std::string DisplayNameOf(_XDisplay* display);

// Lets the program go on when the server closes this connection (a window manager or xkill closing the client
// that owns its windows, the server ending), where Xlib's handling ends the process. Every later request on the
// connection then does nothing and fails, and ConnectionLost says so. Other connections, Qt's own among them,
// keep the handling they had.
void KeepRunningWhenLost(_XDisplay* display);
bool ConnectionLost(_XDisplay* display);

} // namespace qo
