/*
 * Window utilities over Qt. The stay-on-top mark is read and set on the native window when one
 * exists. Placement can clear the marks of other windows before focusing and raising a window. The
 * file also derives class names from the meta-object, forwards monitor queries and keeps windows
 * inside the work area.
 */
#include "ui/window_helpers.h"

#include "common/form_geometry.h"
#include "core/settings/setting_options.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qo {

namespace {

constexpr size_t kMaxClassNameLength = 260;

// A window that has been shown changes its mark through its native window: changing the widget's flags would
// hide it, and hiding a modal dialog ends it.
void SetStaysOnTop(QWidget* window, bool staysOnTop) {
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, staysOnTop);
    } else {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, staysOnTop);
    }
}

// Only visible top-level windows lose the mark, and the window being placed is skipped, so its
// mark is left for PutWindowOnTop to set.
void NormalizeTopMosts(const QWidget* except) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != except && window->isVisible()) {
            SetStaysOnTop(window, false);
        }
    }
}

} // namespace

bool StaysOnTop(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    // Reads the same place that SetStaysOnTop writes: the native window's flags once it exists,
    // and the widget's flags before that.
    return (handle ? handle->flags() : window->windowFlags()).testFlag(Qt::WindowStaysOnTopHint);
}

std::string GetWindowClassName(const QWidget* window) {
    if (!window) {
        return {};
    }
    // The class as the program names it, without its namespace ("qo::TformMain" is "TformMain").
    const std::string_view qualified = window->metaObject()->className();
    // rfind takes the last separator, so every namespace level is dropped: "a::b::TformX" gives
    // "TformX".
    const size_t separator = qualified.rfind("::");
    const std::string_view name = separator == std::string_view::npos ? qualified : qualified.substr(separator + 2);
    return std::string(name.substr(0, kMaxClassNameLength));
}

void PutWindowOnTop(bool topMostUnmanaged, QWidget* focusWindow, QWidget* placeWindow, TZOrderPosition position) {
    if (!topMostUnmanaged) {
        NormalizeTopMosts(placeWindow);
    }
    if (focusWindow) {
        focusWindow->activateWindow();
        // A window that gets the focus hands it on to the control that had it, as the user left it.
        QWidget* control = focusWindow->isWindow() ? focusWindow->focusWidget() : nullptr;
        (control ? control : focusWindow)->setFocus();
    }
    if (placeWindow) {
        // zpTop only shows and raises. Only zpTopmost sets the stay-on-top mark, and neither
        // position clears a mark that placeWindow already has.
        if (position == zpTopmost) {
            SetStaysOnTop(placeWindow, true);
        }
        placeWindow->show();
        placeWindow->raise();
    }
}

void PutWindowOnTop(const TSettingOptions& settings, QWidget* focusWindow, QWidget* placeWindow,
                    TZOrderPosition position) {
    PutWindowOnTop(settings.GetEXPERT_TOPMOST_UNMANAGED(), focusWindow, placeWindow, position);
}

int GetMonitorCount() {
    return Monitors().GetMonitorCount();
}

std::optional<TQOMonitor> GetMonitorByNumber(int number) {
    return Monitors().GetMonitorByNumber(number);
}

void SetFormRectInMonitor(QWidget* form, const TQOMonitor& monitor, bool fill) {
    if (!form) {
        return;
    }
    const QRect frame = form->geometry();
    TFormBounds bounds{GetWindowClassName(form), frame.x(), frame.y(), frame.width(), frame.height()};
    // The class name and the current geometry go to the shared placement routine, which adjusts
    // the bounds in place; the result is applied back as the widget's geometry.
    SetFormRectInMonitor(bounds, TMonitorArea{monitor.Number(), monitor.WorkareaRect()}, fill);
    form->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

void KeepInsideWorkArea(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible()) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // Clamps between the area's edge and the last position that fits: in a 1920-wide area at 0, a
    // 300-wide frame at 1800 gets min(1800, 1620) = 1620, and a 2000-wide frame gets max(0, −80) =
    // 0.
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) {
        window.move(window.pos() + QPoint(left - frame.left(), top - frame.top()));
    }
}

} // namespace qo
