/*
 * Keeps a program-wide list of display monitors, primary first, drawn from a registered
 * IMonitorSource. The source pointer lives in a function-local static slot. Each TQOMonitor holds
 * only its id and owner: it enumerates the source again for every rectangle or primary question,
 * and Number looks its id up in the owner's current list. GetPrimary, GetMonitorCount and
 * GetMonitorByNumber refresh first, whereas Count and GetItem answer from the last refresh.
 */
#include "devices/screen/monitors.h"

#include "core/settings/setting_links.h"

#include <algorithm>

namespace qo {

namespace {

// A function-local static is initialized on first use, so the slot exists whatever order static
// objects are initialized in.
IMonitorSource*& SourceSlot() {
    static IMonitorSource* source = nullptr;
    return source;
}

std::vector<TMonitorInfo> EnumerateSource() {
    const IMonitorSource* source = GetMonitorSource();
    // With no source registered the list is simply empty.
    return source ? source->EnumerateMonitors() : std::vector<TMonitorInfo>{};
}

} // namespace

IMonitorSource* SetMonitorSource(IMonitorSource* source) {
    IMonitorSource* previous = SourceSlot();
    SourceSlot() = source;
    return previous;
}

IMonitorSource* GetMonitorSource() {
    return SourceSlot();
}

int TQOMonitor::Number() const {
    const auto& list = owner_->monitors_;
    const auto it = std::find_if(list.begin(), list.end(), [this](const TQOMonitor& each) { return each.id_ == id_; });
    // Example: an id found at index 1 gives number 2; an id no longer in the list gives 0.
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

std::optional<TMonitorInfo> TQOMonitor::Info() const {
    for (TMonitorInfo& info : EnumerateSource()) {
        if (info.Id == id_) {
            // The matching entry is moved out of the temporary list that this call enumerated.
            return std::move(info);
        }
    }
    return std::nullopt;
}

TRect TQOMonitor::MonitorRect() const {
    const std::optional<TMonitorInfo> info = Info();
    return info ? info->MonitorRect : TRect{};
}

TRect TQOMonitor::WorkareaRect() const {
    const std::optional<TMonitorInfo> info = Info();
    return info ? info->WorkareaRect : TRect{};
}

bool TQOMonitor::IsPrimary() const {
    const std::optional<TMonitorInfo> info = Info();
    return info && info->Primary;
}

TQOMonitors::TQOMonitors() {
    Refresh();
}

void TQOMonitors::Refresh() {
    const std::vector<TMonitorInfo> enumerated = EnumerateSource();
    struct Entry {
        TQOMonitor Monitor;
        bool Primary;
    };
    std::vector<Entry> entries;
    entries.reserve(enumerated.size());
    for (const TMonitorInfo& info : enumerated) {
        // The size is read before the push, so it is the monitor's 0-based position in the
        // source's enumeration.
        entries.push_back({TQOMonitor(*this, info.Id, static_cast<int>(entries.size())), info.Primary});
    }
    // A stable sort keeps enumeration order among the monitors that are not primary (and among several primary
    // ones, which compare equal).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.Primary && !b.Primary; });
    // Monitors handed out earlier keep their ids, but their numbers follow this new order.
    monitors_.clear();
    for (Entry& entry : entries) {
        monitors_.push_back(std::move(entry.Monitor));
    }
}

std::optional<TQOMonitor> TQOMonitors::GetPrimary() {
    Refresh();
    // The sort put a primary monitor first, when there is one.
    if (!monitors_.empty() && monitors_.front().IsPrimary()) {
        return monitors_.front();
    }
    return std::nullopt;
}

std::optional<TQOMonitor> TQOMonitors::GetItem(int index) const {
    if (index < 0 || index >= Count()) {
        return std::nullopt;
    }
    return monitors_[static_cast<std::size_t>(index)];
}

int TQOMonitors::GetMonitorCount() {
    Refresh();
    return Count();
}

std::optional<TQOMonitor> TQOMonitors::GetMonitorByNumber(int number) {
    // With one monitor or none, no monitor can be chosen by number.
    if (GetMonitorCount() < 2) {
        return std::nullopt;
    }
    // Numbers start at 1, so number 1 is index 0, the primary monitor when there is one.
    return GetItem(number - 1);
}

TQOMonitors& Monitors() {
    static TQOMonitors list;
    return list;
}

void MonitorListStartUp() {
    Monitors();
    // Each time the settings ask for the count, the list is refreshed.
    SettingLinks().MonitorCount = [] {
        return Monitors().GetMonitorCount();
    };
}

} // namespace qo
