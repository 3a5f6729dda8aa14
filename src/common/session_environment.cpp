/*
 * Answers questions about the running session from environment variables, the file system and an
 * optional probe. The protocol and remote-session tests read variables only. The broker test also
 * calls a probe that another layer registers through SetComBrokerProbe, held under a mutex. The
 * program's drive root is found by climbing from the program's folder while the device number
 * stays the same.
 */
#include "common/session_environment.h"

#include "common/start_up_values.h"
#include "common/env_var.h"
#include "common/text_utils.h"
#include "platform/program_file.h"
#include "platform/removable_drive.h"

#include <filesystem>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qo {

namespace {

struct TProtocolRow {
    std::string_view prefix;
    TSessionProtocolType type;
};

// Tried in order, and the first prefix that starts SESSIONNAME wins: "RDP-Tcp#0" gives stRDP,
// while an unset name gives stNothing.
constexpr TProtocolRow kProtocols[] = {{"ICA-", stICA}, {"RDP-", stRDP}};

// The variables that an xrdp session and an SSH login set.
constexpr const char* kRemoteSessionVariables[] = {"XRDP_SESSION", "SSH_CONNECTION"};

std::mutex probeMutex;
std::function<bool()> brokerProbe;

} // namespace

TSessionProtocolType GetSessionProtocolType() {
    const std::string name = GetEnvVar("SESSIONNAME");
    for (const TProtocolRow& row : kProtocols) {
        if (StartsText(row.prefix, name)) {
            return row.type;
        }
    }
    return stNothing;
}

bool IsRemoteSession() {
    for (const char* name : kRemoteSessionVariables) {
        // A variable counts only when its value is non-empty; an empty value reads as absent.
        if (!GetEnvVar(name).empty()) {
            return true;
        }
    }
    return false;
}

void SetComBrokerProbe(std::function<bool()> probe) {
    const std::lock_guard lock(probeMutex);
    brokerProbe = std::move(probe);
}

bool IsRemoteSessionWithBroker() {
    if (!IsRemoteSession()) {
        return false;
    }
    // The probe is copied under the lock and called outside it, so a slow probe never holds the
    // lock, and a probe that calls SetComBrokerProbe cannot deadlock.
    std::function<bool()> probe;
    {
        const std::lock_guard lock(probeMutex);
        probe = brokerProbe;
    }
    return probe && probe();
}

std::string GetProgramDriveRoot() {
    namespace fs = std::filesystem;
    // Before the start-up step has fixed ExePath, the program file is the one it would fix.
    const std::string program = ExePath().empty() ? platform::ProgramFilePath() : ExePath();
    fs::path current = fs::path(program).parent_path();
    struct stat status {};
    // A program folder that is empty or cannot be examined falls back to "/".
    if (current.empty() || stat(current.c_str(), &status) != 0) {
        return "/";
    }
    // Climb while the parent still lies on the same device: the last folder reached is the mount point.
    while (current.has_relative_path()) {
        const fs::path parent = current.parent_path();
        struct stat parentStatus {};
        // A parent that cannot be examined also stops the climb. For a program in /media/usb/app
        // on a drive mounted at /media/usb, /media has another device, so the root is
        // "/media/usb/".
        if (stat(parent.c_str(), &parentStatus) != 0 || parentStatus.st_dev != status.st_dev) {
            break;
        }
        current = parent;
    }
    std::string root = current.string();
    // The climb stops at "/" at the latest, which already ends with "/"; any other root gets one
    // added.
    if (root.empty() || root.back() != '/') {
        root += '/';
    }
    return root;
}

bool IsRemovableDrive() {
    return platform::IsOnRemovableDrive(GetProgramDriveRoot());
}

// AT_EACCESS makes the check use the effective user and group, not the real ones.
bool HasWriteAccess(const std::string& fileName) {
    return !fileName.empty() && faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace qo
