#pragma once

#include <string>

namespace qo {

// The shell's special folders that the program uses (the platform layer says where each lies on Linux).
enum class SpecialFolder { Personal, LocalAppData, CommonAppData, CommonFiles };

// The special folder, created when it is missing; empty when it cannot be resolved or created. No trailing
// "/" is added.
std::string GetSpecialFolder(SpecialFolder folder);
std::string GetDocumentsFolder();   // Personal, created when missing
std::string GetCommonFilesFolder(); // CommonFiles, created when missing

// The folder as it is now, without creating it; empty when it cannot be resolved.
std::string GetLocalAppDataFolder();
std::string GetCommonAppDataFolder();

// Looks the name up on the module search folders (the program folder, the executable's folder, the system
// loader path; never the current folder). On success the name is replaced by the full path found.
bool SearchFilePath(std::string& name);
// Whether SearchFilePath finds the name; the path found is dropped.
bool FileOnSearchPath(const std::string& name);

} // namespace qo
