// Starts the real program in the temporary environment, lets it show its main window, asks it to end as a
// session manager would (SIGTERM), and checks what its start-up and shut-down leave.
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include "platform/registry_hive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program running with its output thrown away; killed when the test leaves without having ended it.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QOCA_EXECUTABLE);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, QOCA_EXECUTABLE, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int number) const { ::kill(pid_, number); }

    // The wait status once the program has ended, or nothing when it is still running after the time given.
    std::optional<int> WaitForEnd(std::chrono::milliseconds timeout) {
        for (auto waited = 0ms; waited < timeout; waited += 50ms) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
    for (auto waited = 0ms; waited < timeout; waited += 50ms) {
        if (test::ReadFileBytes(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(ProgramRun, ShowsTheMainWindowAndShutsDownCleanlyOnSigterm) {
    const fs::path data = test::TempEnvironment::Current().Home() / ".local" / "share" / "Quillora";
    const fs::path log = data / "qoca.log";
    test::WriteFileBytes(data / "cache" / "stale.tmp", "old");
    test::WriteFileBytes(data / "cache" / "crl" / "kept.crl", "crl");

    RunningProgram program({"-LAR"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForText(log, " - SettingRegKey=\n", 20s)) << test::ReadFileBytes(log);
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForEnd(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    // Start-up, then the request handled by the event loop with the window open, then shut-down.
    const std::string text = test::ReadFileBytes(log);
    const std::size_t startUp = text.find(" - SettingRegKey=\n");
    const std::size_t request = text.find(" - Termination requested by signal 15: closing the windows\n");
    ASSERT_NE(request, std::string::npos) << text;
    EXPECT_LT(startUp, request);
    for (const char* folder : {"tmp", "upg", "cache/ca", "cache/crl"}) {
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    }
    const auto user = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    EXPECT_EQ(user.ReadString("Software\\Orvanta\\Quillora\\qoca", "InUSB"), "0");
    EXPECT_EQ(user.ReadString("Software\\Orvanta\\Quillora\\qoca", "PathApp"),
              fs::path(QOCA_EXECUTABLE).parent_path().string() + "/");
    EXPECT_FALSE(fs::exists(data / "cache" / "stale.tmp"));
    EXPECT_TRUE(fs::exists(data / "cache" / "crl" / "kept.crl"));
}

} // namespace
} // namespace qo
