#pragma once

// The peak memory of a piece of work, measured in a child process: from the resident set before the work to its
// peak during it, so that what the benchmark's own process already holds does not count.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qo::bench {

// A forked child shares the parent's code pages but maps each one only when it first touches it, which would count
// the work's code as memory the work takes: map them all before the peak starts.
inline void MapFilePages() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        // Code only: a code mapping never runs past its file's end, where touching a page would raise SIGBUS.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, permissions) != 3 || permissions[0] != 'r' ||
            permissions[2] != 'x' || line.find('/') == std::string::npos) {
            continue;
        }
        const long page = ::sysconf(_SC_PAGESIZE);
        for (unsigned long address = begin; address < end; address += static_cast<unsigned long>(page)) {
            static_cast<void>(*reinterpret_cast<volatile const char*>(address));
        }
    }
}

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
// ends it and still counts what it took; a child killed by a signal raises std::runtime_error, so that no figure
// stands for a run that did not end.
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
        MapFilePages();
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
    int status = 0;
    if (child > 0 && (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        throw std::runtime_error("the measuring child did not end normally: no figure");
    }
    return peak;
}

} // namespace qo::bench
