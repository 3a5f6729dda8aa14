// Starts the real program in the temporary environment, lets it show its main window, asks it to end as a
// session manager would (SIGTERM), and checks what its start-up and shut-down leave.
#include "support/file_fixtures.h"
#include "support/spawned_child.h"
#include "support/temp_environment.h"
#include "support/test_broker.h"
#include "support/unprivileged_child.h"
#include "support/x11/test_desktop.h"

#include "platform/registry_hive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program running with its output thrown away; killed when the test leaves without having ended it.
// An unprivileged program runs as the user "nobody" when the test runs as root (as in CI), so that file
// permissions hold for it; the test's temporary environment is then given to that user.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> arguments, const std::string& executable = QOCA_EXECUTABLE,
                            bool unprivileged = false) {
        arguments.insert(arguments.begin(), executable);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const bool drop = unprivileged && ::geteuid() == 0;
        if (drop) {
            GiveToUnprivilegedUser(test::TempEnvironment::Current().Root());
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(test::kUnprivilegedId) != 0 ||
                         ::setuid(test::kUnprivilegedId) != 0)) {
                ::_exit(126);
            }
            ::execve(executable.c_str(), argv.data(), environ);
            ::_exit(127);
        }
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
    // Everything below the folder becomes the unprivileged user's, except what only root may read.
    static void GiveToUnprivilegedUser(const fs::path& folder) {
        const auto give = [](const fs::path& path) {
            struct stat info;
            if (::lstat(path.c_str(), &info) == 0 && (info.st_mode & 0777) != 0) {
                ::lchown(path.c_str(), test::kUnprivilegedId, test::kUnprivilegedId);
            }
        };
        give(folder);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            give(entry.path());
        }
    }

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

constexpr std::chrono::seconds kMainWindowShownWithin = 30s;

// The id of the program's main window on $DISPLAY once it is shown; empty when the search keeps failing or the
// window is not shown within kMainWindowShownWithin. A search walks every window and fails when one goes under
// it, so a failed search is only one to repeat. xdotool's --sync waits without a limit of its own: `timeout`
// gives it the time that is left.
std::string MainWindowId() {
    const auto deadline = std::chrono::steady_clock::now() + kMainWindowShownWithin;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0s) {
            break;
        }
        test::SpawnedChild search({"timeout", std::to_string(left.count()), "xdotool", "search", "--sync",
                                   "--onlyvisible", "--name", "^Quillora - Device Manager"},
                                  "/dev/null");
        std::string id;
        const bool found = search.ReadLine(id);
        if (search.Wait() == 0 && found) {
            return id;
        }
    }
    return {};
}

// In a remote session whose client never answers, with "TerminalServerTimeout" 0, the main window that closes on
// the second monitor waits for ever for the client to put the cursor back; a termination request ends that wait,
// and the program ends as after any termination request. The window is moved and "Chiudi" clicked as a user does.
TEST(ProgramRun, ATerminationRequestEndsAWaitForTheRemoteClient) {
    test::TestDesktop desktop(2560, 1024);
    desktop.SetMonitors({{"LEFT", {0, 0, 1280, 1024}, true}, {"RIGHT", {1280, 0, 2560, 1024}, false}});
    ::setenv("DISPLAY", desktop.DisplayName().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22", 1);
    auto settings = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    settings.WriteString("Software\\Orvanta\\Quillora\\AdvancedSignature", "TerminalServerMode", "1");
    settings.WriteDword("Software\\Orvanta\\Quillora\\AdvancedSignature", "TerminalServerTimeout", 0);
    std::promise<void> polled;
    std::once_flag firstPoll;
    const test::TestBroker broker([&](const test::BrokerRequest& request) {
        if (request.MethodName == "GetLastResult") {
            std::call_once(firstPoll, [&] { polled.set_value(); });
        }
        return test::BrokerReply{test::BrokerReply::Ok, "@ND"};
    });
    const fs::path log = test::TempEnvironment::Current().Home() / ".local" / "share" / "Quillora" / "qoca.log";

    RunningProgram program({"-LAR"});
    ASSERT_TRUE(program.Started());
    const std::string window = MainWindowId();
    ASSERT_FALSE(window.empty()) << "the main window was not shown within " << kMainWindowShownWithin.count() << " s";
    // "Chiudi", where the window's fixed layout has it.
    test::SpawnedChild moveAndClose({"xdotool", "windowmove", "--sync", window, "1400", "100", "mousemove", "--window",
                                     window, "507", "352", "click", "1"});
    ASSERT_EQ(moveAndClose.Wait(), 0);
    ASSERT_EQ(polled.get_future().wait_for(30s), std::future_status::ready) << test::ReadFileBytes(log);
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForEnd(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string text = test::ReadFileBytes(log);
    EXPECT_NE(text.find(" - TQOTSServer(ASession.TerminalServer).RestoreCursorPosition()\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" - Error: The program is asked to end: the wait is given up\n"), std::string::npos) << text;
}

// How many lines of the log report the file as damaged.
std::size_t DamageReports(const std::string& log, const fs::path& file) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
        const std::string_view line(log.data() + start, end - start);
        count += line.find(file.string()) != std::string_view::npos &&
                 line.find("its values read as missing") != std::string_view::npos;
    }
    return count;
}

TEST(ProgramRun, ADamagedStoreStopsNothingAndLosesNothing) {
    const struct {
        const char* name;
        std::function<fs::path()> damage; // answers the damaged file
        bool besideTheProgram;            // the program runs from a copy beside which the file lies
    } cases[] = {
        {"garbage user hive",
         [] {
             const fs::path file = platform::HiveFile(platform::RegistryRoot::CurrentUser);
             test::WriteFileBytes(file, std::string("\x01\xFFnot a hive\0[", 15));
             return file;
         },
         false},
        {"garbage machine hive",
         [] {
             const fs::path file = platform::HiveFile(platform::RegistryRoot::LocalMachine);
             test::WriteFileBytes(file, "Windows Registry Editor Version 5.00\n\n[-HKEY_LOCAL_MACHINE\\Software]\n");
             return file;
         },
         false},
        {"user hive that is a folder",
         [] {
             const fs::path file = platform::HiveFile(platform::RegistryRoot::CurrentUser);
             test::WriteFileBytes(file / "inside", "kept");
             return file;
         },
         false},
        {"unreadable ini beside the program",
         [] {
             const fs::path folder = test::TempEnvironment::Current().Root() / "program";
             fs::create_directories(folder);
             fs::copy_file(QOCA_EXECUTABLE, folder / "qoca");
             const fs::path file = folder / "qoca_setting.ini";
             test::WriteFileBytes(file, "[General]\nLanguage=ltEnglish\n");
             fs::permissions(file, fs::perms::none);
             return file;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempEnvironment environment;
        const fs::path log = environment.Home() / ".local" / "share" / "Quillora" / "qoca.log";
        const fs::path damaged = c.damage();
        const std::string before = test::ReadFileBytes(fs::is_directory(damaged) ? damaged / "inside" : damaged);

        RunningProgram program({}, c.besideTheProgram ? (damaged.parent_path() / "qoca").string() : QOCA_EXECUTABLE,
                               c.besideTheProgram);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitForText(log, " - SettingRegKey=\n", 20s)) << test::ReadFileBytes(log);
        program.Signal(SIGTERM);
        const std::optional<int> status = program.WaitForEnd(20s);
        ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

        const std::string text = test::ReadFileBytes(log);
        EXPECT_NE(text.find(" - Termination requested by signal 15: closing the windows\n"), std::string::npos) << text;
        EXPECT_EQ(DamageReports(text, damaged), 1u) << text;
        if (fs::is_directory(damaged)) {
            EXPECT_EQ(test::ReadFileBytes(damaged / "inside"), before);
        } else {
            EXPECT_EQ(test::ReadFileBytes(damaged), before);
        }
    }
}

} // namespace
} // namespace qo
