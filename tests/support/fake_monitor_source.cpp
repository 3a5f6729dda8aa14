/*
 * Registers itself on construction and puts back the previous source on destruction.
 */
#include "support/fake_monitor_source.h"

namespace qo::test {

FakeMonitorSource::FakeMonitorSource(std::vector<TMonitorInfo> monitors)
    : Monitors(std::move(monitors)), previous_(SetMonitorSource(this)) {}

FakeMonitorSource::~FakeMonitorSource() {
    SetMonitorSource(previous_);
}

} // namespace qo::test
