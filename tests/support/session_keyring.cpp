#include "support/session_keyring.h"

#include "support/file_fixtures.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qo::test {

namespace {

// A session bus that activates nothing: no service folders, everyone may talk to everyone.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Starts the program found on PATH; the file actions, when given, say what its standard streams are.
pid_t Spawn(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv.front(), actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    return pid;
}

// Starts the program with one end of a new pipe as its stream streamFd (standard input reads from the pipe,
// any other stream writes to it); the other end, the caller's, is in ownEnd.
pid_t SpawnWithPipe(std::vector<std::string> arguments, int streamFd, int& ownEnd) {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("no pipe for " + arguments.front());
    }
    const int childEnd = streamFd == STDIN_FILENO ? ends[0] : ends[1];
    ownEnd = streamFd == STDIN_FILENO ? ends[1] : ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, streamFd);
    posix_spawn_file_actions_addclose(&actions, ownEnd);
    pid_t pid = -1;
    std::string failure;
    try {
        pid = Spawn(std::move(arguments), &actions);
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (!failure.empty()) {
        ::close(ownEnd);
        throw std::runtime_error(failure);
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void Terminate(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        WaitFor(pid);
        pid = -1;
    }
}

std::filesystem::path RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        throw std::runtime_error("the test environment has no XDG_RUNTIME_DIR");
    }
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return runtime;
}

} // namespace

SessionKeyring::SessionKeyring(bool withKeyring) {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        previousAddress_ = address;
    }
    try {
        StartBus();
        if (withKeyring) {
            StartKeyring();
        }
    } catch (...) {
        Stop();
        throw;
    }
}

SessionKeyring::~SessionKeyring() {
    Stop();
}

void SessionKeyring::StartBus() {
    const std::filesystem::path config = RuntimeFolder() / "test-session-bus.conf";
    WriteFileBytes(config, kBusConfig);
    int address = -1;
    bus_ = SpawnWithPipe({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                         STDOUT_FILENO, address);
    // The bus prints its address once it listens; end of file means it gave up.
    FILE* lines = ::fdopen(address, "r");
    char line[1024] = {};
    const bool printed = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    busAddress_ = line;
    busAddress_.erase(busAddress_.find_last_not_of("\r\n") + 1);
    if (!printed || busAddress_.empty()) {
        throw std::runtime_error("dbus-daemon ended before it printed its address");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
}

void SessionKeyring::StartKeyring() {
    // --unlock reads the login keyring's password from standard input, up to its end.
    int password = -1;
    keyring_ = SpawnWithPipe({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, STDIN_FILENO,
                             password);
    constexpr std::string_view kPassword = "keyring-password";
    const bool written =
        ::write(password, kPassword.data(), kPassword.size()) == static_cast<ssize_t>(kPassword.size());
    ::close(password);
    if (!written) {
        throw std::runtime_error("gnome-keyring-daemon did not take its password");
    }
    // Ready once it owns its name on the bus: gdbus waits for that name to appear.
    const pid_t waiter = Spawn({"gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.secrets"});
    const int status = WaitFor(waiter);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("gnome-keyring-daemon did not appear on the session bus");
    }
}

void SessionKeyring::Stop() {
    Terminate(keyring_);
    Terminate(bus_);
    if (hadAddress_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace qo::test
