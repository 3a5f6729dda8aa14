#pragma once

#include "devices/screen/monitors.h"

class QScreen;

namespace qo {

// The application's screens as the monitor list's source: a screen's name is its id, its available geometry
// the work area. Registers itself for its lifetime; it needs the application object.
class TQtMonitorSource : public IMonitorSource {
public:
    TQtMonitorSource();
    ~TQtMonitorSource() override;
    TQtMonitorSource(const TQtMonitorSource&) = delete;
    TQtMonitorSource& operator=(const TQtMonitorSource&) = delete;

    std::vector<TMonitorInfo> EnumerateMonitors() const override;

private:
    IMonitorSource* previous_;
};

// The screen that shows a monitor of the list; nullptr when none does any more.
QScreen* ScreenOfMonitor(const TQOMonitor& monitor);

} // namespace qo
