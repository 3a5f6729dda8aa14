#pragma once

// The program-wide list of the display monitors, the primary monitor first. The monitors come from a source
// that the program registers at start-up (the window system's screens); without one the list is empty.

#include "common/form_geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qo {

// One monitor as a source reports it. The id stays the same while the monitor exists; rectangles are in
// desktop coordinates.
struct TMonitorInfo {
    std::string Id;
    TRect MonitorRect;
    TRect WorkareaRect; // the monitor without task bars and panels
    bool Primary = false;
};

// The window system's monitors, in its enumeration order.
class IMonitorSource {
public:
    virtual ~IMonitorSource() = default;
    virtual std::vector<TMonitorInfo> EnumerateMonitors() const = 0;
};

// Registers the source (borrowed; nullptr withdraws it) and answers the previous one.
IMonitorSource* SetMonitorSource(IMonitorSource* source);
IMonitorSource* GetMonitorSource();

class TQOMonitors;

// One monitor of the list, held by its id: every question asks the source afresh, so a monitor that is gone
// answers empty rectangles and is not primary.
class TQOMonitor {
public:
    TQOMonitor(const TQOMonitors& owner, std::string id, int enumerationIndex)
        : owner_(&owner), id_(std::move(id)), enumerationIndex_(enumerationIndex) {}

    const std::string& Id() const { return id_; }
    // The 0-based position at which the source reported the monitor.
    int EnumerationIndex() const { return enumerationIndex_; }
    // The monitor's number: its 1-based position in the list (primary first); 0 when the list no longer holds it.
    int Number() const;

    TRect MonitorRect() const;
    TRect WorkareaRect() const;
    bool IsPrimary() const;
    int Width() const { return MonitorRect().Width(); }
    int Height() const { return MonitorRect().Height(); }

private:
    std::optional<TMonitorInfo> Info() const;

    const TQOMonitors* owner_;
    std::string id_;
    int enumerationIndex_;
};

class TQOMonitors {
public:
    // Creates the list and refreshes it.
    TQOMonitors();
    TQOMonitors(const TQOMonitors&) = delete;
    TQOMonitors& operator=(const TQOMonitors&) = delete;

    // Enumerates the source's monitors again and sorts them: the primary monitor first, the others in
    // enumeration order.
    void Refresh();
    // Refreshes, then answers the first monitor flagged primary; none when no monitor is.
    std::optional<TQOMonitor> GetPrimary();
    // The monitors of the last refresh.
    int Count() const { return static_cast<int>(monitors_.size()); }
    // The monitor at a 0-based position of the last refresh; none outside the list.
    std::optional<TQOMonitor> GetItem(int index) const;

    // Refreshes and answers the number of monitors.
    int GetMonitorCount();
    // The monitor of a number (from 1, primary first), refreshed; none with fewer than two monitors or for a
    // number outside the list.
    std::optional<TQOMonitor> GetMonitorByNumber(int number);

private:
    friend class TQOMonitor;

    std::vector<TQOMonitor> monitors_;
};

// The program-wide list; the monitor list's start-up step creates it, and it lives until the program ends.
TQOMonitors& Monitors();

// The monitor list's start-up step: creates the list and lets the settings count the monitors.
void MonitorListStartUp();

} // namespace qo
