#include "support/resident_growth.h"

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

} // namespace

std::size_t PeakResidentGrowth(const std::function<void()>& work) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        if (!clear.flush()) {
            throw std::runtime_error("the peak of the resident memory cannot be reset");
        }
    }
    const std::size_t before = StatusBytes("VmRSS:");
    work();
    const std::size_t peak = StatusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

} // namespace qo::test
