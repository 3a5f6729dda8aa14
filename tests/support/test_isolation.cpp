#include "support/test_isolation.h"

#include "common/start_up_values.h"
#include "core/messages/cursor_manager_access.h"
#include "core/messages/message_pump.h"
#include "core/messages/termination_request.h"
#include "core/messages/ui_port.h"
#include "devices/cards/user_certificate_store.h"
#include "devices/screen/cursor_enforcer.h"
#include "devices/screen/monitors.h"
#include "devices/tablets/biometric_data.h"
#include "devices/terminal_server/terminal_server.h"
#include "platform/os_info.h"
#include "platform/program_file.h"
#include "platform/removable_drive.h"
#include "platform/shell_folders.h"
#include "platform/store_problems.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace qo::test {

namespace {

std::string VariableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        variables.emplace_back(*entry);
    }
    return variables;
}

// Sets every saved variable to its saved value and removes the variables that were not there.
void RestoreEnvironment(const std::vector<std::string>& saved) {
    std::set<std::string> names;
    for (const std::string& entry : saved) {
        const std::string name = VariableName(entry);
        const std::string value = entry.substr(std::min(entry.size(), name.size() + 1));
        names.insert(name);
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    for (const std::string& entry : CurrentEnvironment()) {
        if (const std::string name = VariableName(entry); !names.contains(name)) {
            ::unsetenv(name.c_str());
        }
    }
}

// Forgets what the program keeps for the whole process and a test may have set, learnt or registered: the
// termination request, the client version the bridge learnt, the start-up values, the store problems held for a
// target and the target, the test seams, and every registration point a test fills (UI port, message pump, cursor
// manager and enforcer, monitor source).
void ResetProgramState() {
    ForgetTerminationRequestForTesting();
    ForgetClientSDKVersionForTesting();
    ClearStartUpValues();
    platform::ForgetStoreProblemsForTesting();
    platform::SetProgramFilePathForTesting("");
    platform::SetSystemFilesForTesting("", "");
    platform::SetOsReleaseFileForTesting("");
    platform::SetMachineFoldersForTesting("", "");
    SetMachineCertificateDatabaseFolderForTesting("");
    SetBiometricKeySourceForTesting(nullptr);
    // A test that failed before it withdrew what it registered would leave a dangling one.
    SetUiPort(nullptr);
    SetMessagePump(nullptr);
    SetCursorManager(nullptr);
    SetCursorEnforcer(nullptr);
    SetMonitorSource(nullptr);
}

} // namespace

void TestIsolation::OnTestStart(const testing::TestInfo&) {
    variables_ = CurrentEnvironment();
    currentFolder_ = std::filesystem::current_path().string();
    fileModeMask_ = ::umask(0);
    ::umask(fileModeMask_);
    signalActions_.assign(NSIG, {});
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, nullptr, &signalActions_[number]);
    }
    environment_ = std::make_unique<TempEnvironment>();
}

void TestIsolation::OnTestEnd(const testing::TestInfo&) {
    if (::chdir(currentFolder_.c_str()) != 0) {
        ADD_FAILURE() << "the current folder " << currentFolder_ << " cannot be restored: " << std::strerror(errno);
    }
    environment_.reset();
    ResetProgramState();
    RestoreEnvironment(variables_);
    ::umask(fileModeMask_);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) {
            ::sigaction(number, &signalActions_[number], nullptr);
        }
    }
}

} // namespace qo::test
