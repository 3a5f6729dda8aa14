#pragma once

#include "core/settings/setting_session.h"
#include "platform/registry_hive.h"
#include "support/temp_environment.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qo::test {

// A fresh temporary environment with the start-up values of a program "qoca" in its own program folder,
// the log lock and a log file: what the settings need to run. Restores everything on destruction.
class SettingsEnvironment {
public:
    explicit SettingsEnvironment(platform::RegistryRoot settingsRoot = platform::RegistryRoot::CurrentUser);
    ~SettingsEnvironment();
    SettingsEnvironment(const SettingsEnvironment&) = delete;
    SettingsEnvironment& operator=(const SettingsEnvironment&) = delete;

    const TempEnvironment& Environment() const { return environment_; }
    std::string ProgramFolder() const;
    std::string LogText() const;

    // Puts the program on a removable drive or on a fixed one, through a made-up mount table and sysfs tree
    // (a fixed drive until a test says otherwise).
    void SetProgramFolderRemovable(bool removable) const;

    // Makes the machine hive impossible to write: its folder of XDG_CONFIG_DIRS becomes a regular file.
    void MakeMachineHiveUnwritable() const;

private:
    TempEnvironment environment_;
};

// A session whose parameters are a list of name and value pairs, names matched without regard to case.
class FakeSettingSession : public ISettingSession, public ISettingParamSource {
public:
    void SetParam(std::string name, std::string value);

    const ISettingParamSource& SettingParams() override { return *this; }
    void ApplyLanguage() override { ++LanguageSwitches; }
    TSettingParam GetSettingParam(std::string_view section, std::string_view key) const override;

    int LanguageSwitches = 0;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> params_;
};

} // namespace qo::test
