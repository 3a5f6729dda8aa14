/*
 * Measures peak resident growth from /proc: it resets the kernel's peak mark, reads the current
 * resident size, runs the work, then reads the peak and answers the difference in bytes.
 */
#include "support/resident_growth.h"

#include "support/unmet_need.h"

#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace qo::test {

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    // Reads word by word; a name that does not match has the rest of its line skipped. The value
    // is in kilobytes, e.g. "VmHWM: 2048 kB" gives 2097152.
    while (status >> name) {
        if (name == field) {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    throw std::runtime_error("/proc/self/status has no " + field);
}

constexpr char kUnmeasurable[] =
    "the peak of the resident memory cannot be measured here: /proc/self/clear_refs cannot be written";

// Resets the kernel's mark of the peak resident memory; false when it cannot.
bool ResetPeakMark() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The write may only fail when flushed, so the stream's state after the flush tells whether
    // the reset took.
    return static_cast<bool>(clear.flush());
}

} // namespace

std::size_t PeakResidentGrowth(const std::function<void()>& work) {
    if (!ResetPeakMark()) {
        SkipOrFailInCI(kUnmeasurable);
        work();
        return 0;
    }
    const std::size_t before = StatusBytes("VmRSS:");
    work();
    const std::size_t peak = StatusBytes("VmHWM:");
    // Compared first because the difference is unsigned: a peak not above the starting size
    // answers 0.
    return peak > before ? peak - before : 0;
}

} // namespace qo::test
