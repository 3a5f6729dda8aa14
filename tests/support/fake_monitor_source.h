#pragma once

#include "devices/screen/monitors.h"

#include <vector>

namespace qo::test {

// A monitor source whose monitors the test sets; registers itself for its lifetime.
class FakeMonitorSource : public IMonitorSource {
public:
    explicit FakeMonitorSource(std::vector<TMonitorInfo> monitors = {});
    ~FakeMonitorSource() override;
    FakeMonitorSource(const FakeMonitorSource&) = delete;
    FakeMonitorSource& operator=(const FakeMonitorSource&) = delete;

    std::vector<TMonitorInfo> EnumerateMonitors() const override { return Monitors; }

    // The monitors in enumeration order; a test may change them at any time.
    std::vector<TMonitorInfo> Monitors;

private:
    IMonitorSource* previous_;
};

} // namespace qo::test
