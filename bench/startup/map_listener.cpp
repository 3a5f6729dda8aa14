// Times programs from fork to the first MapNotify of a top-level window, seen from outside through
// SubstructureNotifyMask on the root window, and ends each with SIGTERM. Runs one warm-up of each program,
// then the given number of alternating pairs, and prints each pair and the median of the pairs' ratios.
//   map_listener PAIRS PROGRAM_A -- PROGRAM_B        (each program with its arguments; A is measured against B)
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMapTimeout = std::chrono::seconds(60);
constexpr auto kExitTimeout = std::chrono::seconds(20);

void DrainEvents(Display* display) {
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// Waits for the first top-level window mapped after the fork; false when none comes in time.
bool WaitForFirstMap(Display* display, Window root, Clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root) {
                return true;
            }
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval wait{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (select(fd + 1, &readable, nullptr, nullptr, &wait) < 0 && errno != EINTR) {
            return false;
        }
    }
}

void EndProgram(pid_t child) {
    kill(child, SIGTERM);
    const auto deadline = Clock::now() + kExitTimeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "map_listener: pid %d ignored SIGTERM; killing it\n", child);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Milliseconds from fork to the first mapped top-level window of one run.
double TimeOneRun(Display* display, Window root, const std::vector<char*>& command) {
    DrainEvents(display);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        execvp(command[0], command.data());
        std::fprintf(stderr, "map_listener: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    const bool mapped = WaitForFirstMap(display, root, start + kMapTimeout);
    const auto end = Clock::now();
    EndProgram(child);
    if (!mapped) {
        throw std::runtime_error(std::string("no window was mapped by ") + command[0]);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> measured;
    std::vector<char*> yardstick;
    int pairs = 0;
    if (argc >= 5) {
        pairs = std::atoi(argv[1]);
        std::vector<char*>* current = &measured;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--") == 0 && current == &measured) {
                current = &yardstick;
            } else {
                current->push_back(argv[i]);
            }
        }
    }
    if (pairs < 1 || measured.empty() || yardstick.empty()) {
        std::fprintf(stderr, "usage: map_listener PAIRS PROGRAM [ARGS...] -- YARDSTICK [ARGS...]\n");
        return 2;
    }
    measured.push_back(nullptr);
    yardstick.push_back(nullptr);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "map_listener: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    try {
        TimeOneRun(display, root, measured);
        TimeOneRun(display, root, yardstick);
        std::vector<double> measuredTimes, yardstickTimes, ratios;
        for (int i = 0; i < pairs; ++i) {
            measuredTimes.push_back(TimeOneRun(display, root, measured));
            yardstickTimes.push_back(TimeOneRun(display, root, yardstick));
            ratios.push_back(measuredTimes.back() / yardstickTimes.back());
            std::printf("pair %d: %s %.1f ms, %s %.1f ms, ratio %.2f\n", i + 1, measured[0], measuredTimes.back(),
                        yardstick[0], yardstickTimes.back(), ratios.back());
        }
        std::printf("median %s %.1f ms, median %s %.1f ms\n", measured[0], Median(measuredTimes), yardstick[0],
                    Median(yardstickTimes));
        std::printf("start-up ratio (median of %d pairs): %.2f\n", pairs, Median(ratios));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "map_listener: %s\n", error.what());
        XCloseDisplay(display);
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}
