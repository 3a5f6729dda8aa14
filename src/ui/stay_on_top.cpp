#include "ui/stay_on_top.h"

#include "ui/window_helpers.h"

#include "common/program_log.h"

#include <QApplication>
#include <QWidget>

namespace qo {

TStayOnTop::TStayOnTop(QObject* parent) : QObject(parent) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TStayOnTop::Tick);
}

void TStayOnTop::SetEnabled(bool enabled) {
    if (enabled) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void TStayOnTop::Tick() {
    QWidget* window = onGetWindow_ ? onGetWindow_() : nullptr;
    if (!window || window == QApplication::activeWindow()) {
        return;
    }
    // A tick only raises its own window; the other windows keep their marks.
    PutWindowOnTop(true, focusWindow_ ? window : nullptr, window, zpTopmost);
    window->activateWindow();
}

void StayOnTopLater(QWidget* window, bool topmost, std::function<bool()> topMostUnmanaged) {
    if (!window) {
        return;
    }
    // The window is the timer's context: when it is destroyed first, the call never comes.
    QTimer::singleShot(kStayOnTopDelayMs, window, [window, topmost, topMostUnmanaged = std::move(topMostUnmanaged)] {
        try {
            PutWindowOnTop(topMostUnmanaged && topMostUnmanaged(), window, window, topmost ? zpTopmost : zpTop);
        } catch (const std::exception& error) {
            // Keeping the window on top is a convenience; the window works all the same, so this is only logged.
            WriteLogLine(std::string("StayOnTopLater - Error: ") + error.what());
        }
    });
}

} // namespace qo
