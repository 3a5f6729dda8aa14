#include "core/session/pseudo_device_names.h"

#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"

namespace qo {

namespace {

std::string DataModuleText(TQoMemorySession& session, std::string_view key) {
    return std::string(Translate(kDataModuleTable, key, session.GetSettingOptions().GetGENERAL_LANGUAGE()));
}

} // namespace

std::string GetFileSystemDeviceName(TQoMemorySession& session) {
    return DataModuleText(session, "IDS_147");
}

std::string GetWinStorageDeviceName(TQoMemorySession& session) {
    return DataModuleText(session, "IDS_148");
}

} // namespace qo
