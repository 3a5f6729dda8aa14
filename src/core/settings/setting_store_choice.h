#pragma once

#include "core/settings/setting_store.h"

#include <string>

namespace qo {

// The store that a new session's settings use, and the ini file when it is one.
struct TStoreChoice {
    TStoreKind Kind = skSharedRegistry;
    std::string IniPath;
};

// Chosen from the start-up values, in this order:
//   1. the program lies on a removable drive: "qosign.ini" in its folder, whether it exists or not;
//   2. the program's own ini file (ProgramName + "_setting.ini" in the program folder) exists: that file;
//   3. "NoShareSetting" of the program's own subkey under SettingsRoot is set: the per-program key;
//   4. the shared product key under SettingsRoot.
TStoreChoice ChooseSettingStore();

} // namespace qo
