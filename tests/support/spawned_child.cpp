/*
 * Starts a child program with posix_spawnp, with its standard output on a pipe that the parent
 * reads line by line through a FILE stream, and optionally a fixed text on its standard input.
 * Stop, Kill and Wait all end in Wait, which closes the stream, reaps the child and clears the
 * pid, so any of them can be called again and the destructor's Stop then does nothing.
 */
#include "support/spawned_child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qo::test {

SpawnedChild::SpawnedChild(std::vector<std::string> arguments, const std::string& standardErrorFile,
                           std::optional<std::string_view> standardInput) {
    int output[2];
    int input[2] = {-1, -1};
    if (::pipe(output) != 0 || (standardInput && ::pipe(input) != 0)) {
        throw std::runtime_error(arguments.front() + ": no pipe");
    }
    // The pointers point into the by-value arguments, which outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    if (!standardErrorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    if (standardInput) {
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[0]);
        posix_spawn_file_actions_addclose(&actions, input[1]);
    }
    const int spawned = ::posix_spawnp(&pid_, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // The parent drops its write end of the output pipe and here its read end of the input pipe,
    // so the child's exit brings end of file to ReadLine and closing input[1] ends the child's
    // standard input.
    if (standardInput) {
        ::close(input[0]);
    }
    if (spawned != 0) {
        ::close(output[0]);
        if (standardInput) {
            ::close(input[1]);
        }
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments.front());
    }
    output_ = ::fdopen(output[0], "r");
    if (standardInput) {
        // A short text fits the pipe, so the write does not wait for the child to read.
        const bool written = ::write(input[1], standardInput->data(), standardInput->size()) ==
                             static_cast<ssize_t>(standardInput->size());
        ::close(input[1]);
        if (!written) {
            // Reaping here matters because a throwing constructor never runs the destructor.
            Stop();
            throw std::runtime_error(arguments.front() + ": its standard input could not be written");
        }
    }
}

SpawnedChild::~SpawnedChild() {
    Stop();
}

bool SpawnedChild::ReadLine(std::string& line) {
    line.clear();
    if (!output_) {
        return false;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output_)) {
        line += buffer;
        if (line.ends_with('\n')) {
            // Strips every trailing CR and LF: "ok\r\n" becomes "ok", and a bare "\n" gives an
            // empty line that still counts as read.
            line.erase(line.find_last_not_of("\r\n") + 1);
            return true;
        }
    }
    return !line.empty();
}

void SpawnedChild::CloseOutput() {
    if (output_) {
        std::fclose(output_);
        output_ = nullptr;
    }
}

int SpawnedChild::Stop() {
    // The check keeps kill away from pid -1 or 0, which would signal many processes instead of the
    // child.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
    return Wait();
}

int SpawnedChild::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    return Wait();
}

int SpawnedChild::Wait() {
    // Closing the read end first lets a child blocked on a full pipe fail its write instead of
    // hanging waitpid.
    CloseOutput();
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Clearing the pid makes later Stop, Kill and Wait calls answer -1 without signalling a pid
    // that may since have been reused.
    pid_ = -1;
    return status;
}

} // namespace qo::test
