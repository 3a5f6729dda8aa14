/*
 * Picks the store for a new session's settings from where the program lies and which files exist,
 * falling back to a registry kind.
 */
#include "core/settings/setting_store_choice.h"

#include "core/settings/setting_options.h"
#include "common/start_up_values.h"
#include "common/session_environment.h"

#include <filesystem>
#include <system_error>

namespace qo {

namespace fs = std::filesystem;

TStoreChoice ChooseSettingStore() {
    if (IsRemovableDrive()) {
        return {skIniFile, ProgramFolder() + "qosign.ini"};
    }
    // A program "qo.exe" looks for "qo_setting.ini"; the folder is joined by plain concatenation.
    const std::string programIni = ProgramFolder() + fs::path(ProgramName()).stem().string() + "_setting.ini";
    std::error_code ignored;
    if (fs::exists(programIni, ignored)) {
        return {skIniFile, programIni};
    }
    return {IsNoShareSetting(nullptr) ? skProgramRegistry : skSharedRegistry, {}};
}

} // namespace qo
