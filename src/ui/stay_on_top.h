#pragma once

// Keeping a window above the others and in the foreground.

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace qo {

// While enabled, every 500 ms puts the window that OnGetWindow names on top and in the foreground, unless it
// already is the active window. A tick without a window does nothing.
class TStayOnTop : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;

    explicit TStayOnTop(QObject* parent = nullptr);

    void SetOnGetWindow(std::function<QWidget*()> onGetWindow) { onGetWindow_ = std::move(onGetWindow); }
    // When on, each tick also gives the window the keyboard focus.
    void SetFocusWindow(bool focusWindow) { focusWindow_ = focusWindow; }
    bool FocusWindow() const { return focusWindow_; }
    void SetEnabled(bool enabled);
    const QTimer& Timer() const { return timer_; }

private:
    void Tick();

    QTimer timer_;
    std::function<QWidget*()> onGetWindow_;
    bool focusWindow_ = false;
};

// Puts a window on top once, kStayOnTopDelayMs after the call, on the GUI thread; nothing happens when the
// window is gone by then. topMostUnmanaged reads the setting "Expert"/"TopMostUnmanaged" at that moment.
// A failure is logged and goes no further: the window simply stays where it is.
inline constexpr int kStayOnTopDelayMs = 2000;
void StayOnTopLater(QWidget* window, bool topmost, std::function<bool()> topMostUnmanaged);

} // namespace qo
