#include "support/xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qo::test {

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& options) {
    int output[2];
    if (::pipe(output) != 0) {
        throw std::runtime_error("Xvfb: no pipe");
    }
    // -displayfd: the server picks a free display and writes its number on the descriptor once it is ready.
    // -noreset: the server keeps its monitors and barriers when the last client goes.
    std::vector<std::string> texts{
        "Xvfb",      "-displayfd", "1",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    texts.insert(texts.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start Xvfb (install the xvfb package)");
    }
    FILE* lines = ::fdopen(output[0], "r");
    char line[64] = {};
    const bool ready = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    int number = -1;
    if (!ready || std::sscanf(line, "%d", &number) != 1) {
        Stop();
        throw std::runtime_error("Xvfb ended before it named its display");
    }
    displayName_ = ":" + std::to_string(number);
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace qo::test
