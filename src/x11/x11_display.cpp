#include "x11/x11_display.h"

#include "x11/x11_requests.h"

namespace qo {

namespace {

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
}

TDisplayHandle OpenDisplay(const std::string& name) {
    return TDisplayHandle(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

std::string DisplayNameOf(Display* display) {
    return display ? DisplayString(display) : "";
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
