/*
 * Reports each of the application's screens as a monitor-list entry and finds a screen again from
 * a monitor's id. The constructor registers the object as the source and keeps the one it
 * replaced; the destructor puts that one back, so sources nest in last-in, first-out order.
 */
#include "ui/qt_monitor_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace qo {

namespace {

TRect ToRect(const QRect& area) {
    // Right and bottom are left + width and top + height, one past the last pixel; QRect::right
    // would give one less. A 1920-wide screen at 0 yields right 1920.
    return TRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

} // namespace

TQtMonitorSource::TQtMonitorSource() : previous_(SetMonitorSource(this)) {}

TQtMonitorSource::~TQtMonitorSource() {
    SetMonitorSource(previous_);
}

std::vector<TMonitorInfo> TQtMonitorSource::EnumerateMonitors() const {
    std::vector<TMonitorInfo> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        monitors.push_back({screen->name().toStdString(), ToRect(screen->geometry()),
                            ToRect(screen->availableGeometry()), screen == primary});
    }
    return monitors;
}

QScreen* ScreenOfMonitor(const TQOMonitor& monitor) {
    const QString id = QString::fromStdString(monitor.Id());
    for (QScreen* screen : QGuiApplication::screens()) {
        // Matches by name; if two screens share a name, the first in Qt's list wins.
        if (screen->name() == id) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace qo
