// Times programs from fork to their first top-level window, seen from outside, at two moments: mapped (the first
// MapNotify of a top-level window, through SubstructureNotifyMask on the root window) and painted (the first
// drawing inside that window after its map, reported by the DAMAGE extension on the root window; a Qt window has
// no background of its own, so nothing is drawn there before the program paints). Each program is ended with
// SIGTERM. Runs one warm-up of each program, then the given number of rounds, each running the measured program
// and every yardstick in turn; prints each round and, per yardstick, the medians of the rounds' ratios.
//   map_listener ROUNDS PROGRAM [ARGS...] -- YARDSTICK [ARGS...] [-- YARDSTICK [ARGS...]]...
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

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
constexpr auto kWindowTimeout = std::chrono::seconds(60);
constexpr auto kExitTimeout = std::chrono::seconds(20);

struct Program {
    std::vector<char*> command;
    std::string name; // the file name and the arguments
};

struct Moments {
    double mapped = 0;  // ms from fork
    double painted = 0; // ms from fork
};

struct WatchedDisplay {
    Display* display = nullptr;
    Window root = 0;
    int damageEvents = 0;
};

void DrainEvents(const WatchedDisplay& screen) {
    XSync(screen.display, False);
    while (XPending(screen.display) > 0) {
        XEvent event;
        XNextEvent(screen.display, &event);
    }
}

bool Overlaps(const XRectangle& a, const XRectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for the first top-level window mapped after the fork, then for the first drawing inside it; false when
// either does not come in time.
bool WaitForFirstPaint(const WatchedDisplay& screen, Clock::time_point start, Moments& moments) {
    const auto deadline = start + kWindowTimeout;
    const int fd = ConnectionNumber(screen.display);
    bool mapped = false;
    XRectangle window{};
    for (;;) {
        while (XPending(screen.display) > 0) {
            XEvent event;
            XNextEvent(screen.display, &event);
            if (!mapped && event.type == MapNotify && event.xmap.event == screen.root) {
                moments.mapped = MsSince(start);
                mapped = true;
                XWindowAttributes attributes;
                if (XGetWindowAttributes(screen.display, event.xmap.window, &attributes)) {
                    window = {static_cast<short>(attributes.x), static_cast<short>(attributes.y),
                              static_cast<unsigned short>(attributes.width),
                              static_cast<unsigned short>(attributes.height)};
                }
            } else if (mapped && event.type == screen.damageEvents + XDamageNotify &&
                       Overlaps(reinterpret_cast<const XDamageNotifyEvent&>(event).area, window)) {
                moments.painted = MsSince(start);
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

Moments TimeOneRun(const WatchedDisplay& screen, const Program& program) {
    DrainEvents(screen);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        execvp(program.command[0], program.command.data());
        std::fprintf(stderr, "map_listener: cannot run %s: %s\n", program.command[0], std::strerror(errno));
        _exit(127);
    }
    Moments moments;
    const bool painted = WaitForFirstPaint(screen, start, moments);
    EndProgram(child);
    if (!painted) {
        throw std::runtime_error("no window was mapped and painted by " + program.name);
    }
    return moments;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The programs of the command line: the measured one first, then the yardsticks.
std::vector<Program> ProgramsOf(int argc, char** argv) {
    std::vector<Program> programs(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            programs.emplace_back();
            continue;
        }
        Program& program = programs.back();
        const char* shown = program.command.empty() ? std::strrchr(argv[i], '/') : nullptr;
        program.name += (program.name.empty() ? "" : " ") + std::string(shown ? shown + 1 : argv[i]);
        program.command.push_back(argv[i]);
    }
    for (Program& program : programs) {
        if (program.command.empty()) {
            return {};
        }
        program.command.push_back(nullptr);
    }
    return programs;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc >= 2 ? std::atoi(argv[1]) : 0;
    const std::vector<Program> programs = ProgramsOf(argc, argv);
    if (rounds < 1 || programs.size() < 2) {
        std::fprintf(stderr, "usage: map_listener ROUNDS PROGRAM [ARGS...] -- YARDSTICK [ARGS...] [-- ...]\n");
        return 2;
    }

    WatchedDisplay screen;
    screen.display = XOpenDisplay(nullptr);
    if (!screen.display) {
        std::fprintf(stderr, "map_listener: cannot open the display\n");
        return 2;
    }
    int damageErrors = 0;
    if (!XDamageQueryExtension(screen.display, &screen.damageEvents, &damageErrors)) {
        std::fprintf(stderr, "map_listener: the display has no DAMAGE extension\n");
        XCloseDisplay(screen.display);
        return 2;
    }
    screen.root = DefaultRootWindow(screen.display);
    XSelectInput(screen.display, screen.root, SubstructureNotifyMask);
    XDamageCreate(screen.display, screen.root, XDamageReportRawRectangles);
    try {
        for (const Program& program : programs) {
            TimeOneRun(screen, program);
        }
        std::vector<std::vector<Moments>> times(programs.size());
        for (int round = 1; round <= rounds; ++round) {
            std::printf("round %d (ms to mapped / painted):", round);
            for (std::size_t p = 0; p < programs.size(); ++p) {
                times[p].push_back(TimeOneRun(screen, programs[p]));
                std::printf("%s %s %.1f / %.1f", p == 0 ? "" : ",", programs[p].name.c_str(), times[p].back().mapped,
                            times[p].back().painted);
            }
            std::printf("\n");
        }
        const auto median = [&](std::size_t p, double Moments::*moment, std::size_t against) {
            std::vector<double> values;
            for (int round = 0; round < rounds; ++round) {
                const double value = times[p][round].*moment;
                values.push_back(against == p ? value : value / (times[against][round].*moment));
            }
            return Median(values);
        };
        for (std::size_t p = 0; p < programs.size(); ++p) {
            std::printf("median %s: mapped %.1f ms, painted %.1f ms\n", programs[p].name.c_str(),
                        median(p, &Moments::mapped, p), median(p, &Moments::painted, p));
        }
        for (std::size_t y = 1; y < programs.size(); ++y) {
            std::printf("start-up ratio against %s (median of %d rounds): mapped %.2f, painted %.2f\n",
                        programs[y].name.c_str(), rounds, median(0, &Moments::mapped, y),
                        median(0, &Moments::painted, y));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "map_listener: %s\n", error.what());
        XCloseDisplay(screen.display);
        return 1;
    }
    XCloseDisplay(screen.display);
    return 0;
}
