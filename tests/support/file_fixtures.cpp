/*
 * Small file and process helpers for tests: raw whole-file writes and reads, a sorted folder
 * listing, and two ways to run code in other processes. RunProgram starts one program found on
 * PATH and waits for it, while RunInChildProcesses forks every child first and only then waits for
 * each in turn, so the bodies run side by side.
 */
#include "support/file_fixtures.h"

#include <algorithm>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qo::test {

namespace fs = std::filesystem;

void WriteFileBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The flush also fails when the file never opened, because a stream that failed to open fails
    // every later operation.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so sorting keeps listings comparable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

int RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // The pointers point into this function's own copy of the arguments, which lives until
    // posix_spawnp has returned.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal also answers -1, the same as one that could not start.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::vector<int> RunInChildProcesses(int count, const std::function<int(int index)>& body) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t child = ::fork();
        if (child < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child == 0) {
            int code = 99;
            try {
                code = body(index);
            } catch (...) {
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    std::vector<int> codes;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal is reported shell-style as 128 plus the signal number, so
        // signal 9 gives 137.
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
}

} // namespace qo::test
