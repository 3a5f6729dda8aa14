#pragma once

// The peak memory of a piece of work, measured in a child process: from the resident set before the work to its
// peak during it, so that what the benchmark's own process already holds does not count.

#include <cstddef>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qo::bench {

inline std::size_t StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return std::stoul(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

// Bytes of memory that the work takes at its peak; 0 when the child cannot be started. An exception of the work
// ends it and still counts what it took.
inline double PeakMemoryOf(const std::function<void()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Memory that the parent freed but kept in its heap would be reused here without showing in the resident
        // set: give it back first, so that a warm heap does not hide what the work takes.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from here
        const std::size_t before = StatusKilobytes("VmRSS:");
        try {
            work();
        } catch (...) {
        }
        const double peak = static_cast<double>(StatusKilobytes("VmHWM:") - before) * 1024;
        [[maybe_unused]] const auto written = ::write(channel[1], &peak, sizeof peak);
        ::_exit(0);
    }
    double peak = 0;
    ::close(channel[1]);
    if (child < 0 || ::read(channel[0], &peak, sizeof peak) != sizeof peak) {
        peak = 0;
    }
    ::close(channel[0]);
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return peak;
}

} // namespace qo::bench
