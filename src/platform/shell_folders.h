#pragma once

#include <string>

namespace qo::platform {

// The Windows shell's special folders on Linux (no trailing "/"; empty when it cannot be resolved):
//   local application data  $XDG_DATA_HOME, default ~/.local/share
//   documents               XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, default ~/Documents
//   common application data /var/lib
//   common program files    /usr/lib
// Everything is read from the environment at the moment of the call, so tests point these at temp folders
// through HOME and the XDG variables; the two machine-wide folders can be redirected for tests.
std::string LocalAppDataFolder();
std::string DocumentsFolder();
std::string CommonAppDataFolder();
std::string CommonFilesFolder();

// Test seam: replaces the machine-wide folders (common application data, common program files); an empty
// text restores the defaults.
void SetMachineFoldersForTesting(const std::string& commonAppData, const std::string& commonFiles);

} // namespace qo::platform
