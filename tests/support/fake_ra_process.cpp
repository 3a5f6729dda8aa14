#include "support/fake_ra_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qo::test {

FakeRaProcess::FakeRaProcess(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& logFile) {
    int output[2];
    if (::pipe(output) != 0) {
        throw std::runtime_error("qoca-fake-ra: no pipe");
    }
    std::vector<std::string> texts{executable};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    if (!logFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    const int spawned = ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + executable);
    }

    // The three lines come together once the server listens; end of file means the program gave up.
    std::map<std::string, std::string> printed;
    FILE* lines = ::fdopen(output[0], "r");
    char line[4096];
    while (printed.size() < 3 && std::fgets(line, sizeof line, lines)) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            printed[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    std::fclose(lines);
    if (printed.size() < 3 || !printed.count("PORT")) {
        Stop();
        throw std::runtime_error("qoca-fake-ra ended before it printed its port");
    }
    port_ = std::stoi(printed["PORT"]);
    tlsSha1_ = printed["TLS_SHA1"];
    caFile_ = printed["CA_FILE"];
}

FakeRaProcess::~FakeRaProcess() {
    Stop();
}

int FakeRaProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

} // namespace qo::test
