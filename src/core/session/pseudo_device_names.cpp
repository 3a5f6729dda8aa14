/*
 * Looks up the display names of the two pseudo devices as data-module texts, so they follow the
 * session's language.
 */
#include "core/session/pseudo_device_names.h"

#include "core/session/session_language.h"

namespace qo {

std::string GetFileSystemDeviceName(TQoMemorySession& session) {
    return GetDataModuleText(session, "IDS_147");
}

std::string GetWinStorageDeviceName(TQoMemorySession& session) {
    return GetDataModuleText(session, "IDS_148");
}

} // namespace qo
