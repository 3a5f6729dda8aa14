#include "x11/x11_display.h"

#include "x11/x11_requests.h"

#include <set>

namespace qo {

namespace {

// The connections that outlive their loss, those lost among them, and the handler that the others keep. Xlib
// calls the handlers on the thread whose request found the loss: the GUI thread, like every use of the adapter.
std::set<Display*> survivors;
std::set<Display*> lost;
XIOErrorHandler othersHandler = nullptr;

// Xlib's handler of a lost connection, for the whole process: for a survivor it returns, and Xlib goes on to the
// connection's exit handler; the others get what they had.
int HandleLostConnection(Display* display) {
    if (survivors.contains(display) || othersHandler == nullptr) {
        return 0;
    }
    return othersHandler(display);
}

// Instead of ending the process: the connection is marked, and Xlib lets every later request on it fail.
void MarkLost(Display* display, void*) {
    lost.insert(display);
}

// Once no survivor is left, the process keeps the handler it had before the first.
void ForgetSurvivor(Display* display) {
    lost.erase(display);
    if (survivors.erase(display) > 0 && survivors.empty()) {
        const XIOErrorHandler current = XSetIOErrorHandler(othersHandler);
        if (current != HandleLostConnection) {
            XSetIOErrorHandler(current); // another handler came after ours and stays
        }
        othersHandler = nullptr;
    }
}

// The first error since the innermost trap was set.
int trappedError = 0;

int RecordError(Display*, XErrorEvent* error) {
    if (trappedError == 0) {
        trappedError = error->error_code;
    }
    return 0;
}

} // namespace

void DisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
    ForgetSurvivor(display);
}

TDisplayHandle OpenDisplay(const std::string& name) {
    return TDisplayHandle(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

std::string DisplayNameOf(Display* display) {
    return display ? DisplayString(display) : "";
}

void KeepRunningWhenLost(Display* display) {
    survivors.insert(display);
    XSetIOErrorExitHandler(display, MarkLost, nullptr);
    // The handler is set again for each, so that one set by a later connection of Qt's is kept for the others.
    const XIOErrorHandler previous = XSetIOErrorHandler(HandleLostConnection);
    if (previous != HandleLostConnection) {
        othersHandler = previous;
    }
}

bool ConnectionLost(Display* display) {
    return lost.contains(display);
}

std::string AtomName(Display* display, Atom atom) {
    if (atom == None) {
        return {};
    }
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "";
    XFree(name);
    return text;
}

std::optional<TPoint> PointerPosition(Display* display) {
    Window root = None;
    Window child = None;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &buttons)) {
        return std::nullopt;
    }
    return TPoint{x, y};
}

TXErrorTrap::TXErrorTrap(Display* display) : display_(display) {
    XSync(display_, False); // errors of earlier requests are not this trap's
    trappedError = 0;
    previous_ = XSetErrorHandler(RecordError);
}

TXErrorTrap::~TXErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

int TXErrorTrap::Sync() {
    XSync(display_, False);
    return trappedError;
}

} // namespace qo
