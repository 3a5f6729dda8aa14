/*
 * Sets up the settings test environment: a program folder and a user data folder inside a
 * temporary environment, start-up values pointing at them, the log lock, and a simulated fixed
 * drive. Also holds a fake session that answers parameters from a list guarded by a mutex.
 */
#include "support/settings_fixture.h"

#include "support/file_fixtures.h"

#include "common/start_up_values.h"
#include "common/program_log.h"
#include "common/text_utils.h"
#include "platform/removable_drive.h"

#include <filesystem>
#include <fstream>

namespace qo::test {

namespace fs = std::filesystem;

SettingsEnvironment::SettingsEnvironment(platform::RegistryRoot settingsRoot) {
    const fs::path programFolder = environment_.Root() / "program";
    fs::create_directories(programFolder);
    StartUpValues values;
    values.ExePath = (programFolder / "qoca").string();
    values.ProgramName = "qoca";
    values.ProductTitle = kProductTitle;
    values.SettingsRoot = settingsRoot;
    values.ProgramFolder = programFolder.string() + "/";
    values.UserDataFolder = (environment_.Home() / ".local/share/Quillora").string() + "/";
    // The user data folder is created here because the log file path set next lies inside it.
    fs::create_directories(values.UserDataFolder);
    values.LogFilePath = values.UserDataFolder + "qoca.log";
    SetStartUpValues(values);
    // The lock is created before logging is switched on; the destructor frees it before clearing
    // the start-up values.
    CreateLogLock();
    SetLoggingSwitch(true);
    SetProgramFolderRemovable(false);
}

SettingsEnvironment::~SettingsEnvironment() {
    // Called with empty paths to undo the redirection that SetProgramFolderRemovable installs.
    platform::SetSystemFilesForTesting("", "");
    FreeLogLock();
    ClearStartUpValues();
}

std::string SettingsEnvironment::ProgramFolder() const {
    return qo::ProgramFolder();
}

std::string SettingsEnvironment::LogText() const {
    return ReadFileBytes(LogFilePath());
}

void SettingsEnvironment::SetProgramFolderRemovable(bool removable) const {
    const fs::path system = environment_.Root() / "system";
    const fs::path disk = system / "dev/block/8:16";
    fs::create_directories(disk);
    // Each call rewrites the same files, so the latest call decides whether the drive reads as
    // removable.
    std::ofstream(disk / "removable") << (removable ? "1\n" : "0\n");
    // One mount, the root, so that the drive of the program is this disk however it is found.
    const fs::path mountInfo = system / "mountinfo";
    std::ofstream(mountInfo) << "22 1 8:16 / / rw - vfat /dev/sdb rw\n";
    platform::SetSystemFilesForTesting(mountInfo.string(), system.string());
}

void SettingsEnvironment::MakeMachineHiveUnwritable() const {
    const fs::path machineConfig = environment_.MachineConfigDir();
    fs::remove_all(machineConfig);
    // A regular file where the folder was makes any attempt to create files inside it fail.
    std::ofstream(machineConfig) << "not a folder\n";
}

void FakeSettingSession::SetParam(std::string name, std::string value) {
    const std::lock_guard lock(mutex_);
    params_.emplace_back(std::move(name), std::move(value));
}

TSettingParam FakeSettingSession::GetSettingParam(std::string_view section, std::string_view key) const {
    // Looked up as "section.key", e.g. section "Log" and key "Level" match a parameter set as
    // "log.level"; the first match wins, so setting the same name again never overrides it.
    const std::string name = std::string(section) + "." + std::string(key);
    const std::lock_guard lock(mutex_);
    for (const auto& [paramName, value] : params_) {
        if (SameText(paramName, name)) {
            return {false, value};
        }
    }
    return {};
}

} // namespace qo::test
