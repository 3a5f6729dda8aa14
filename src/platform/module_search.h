#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qo::platform {

// The folders searched for a file or module: the program folder, then the executable's folder, then the
// system loader path (LD_LIBRARY_PATH, the ld.so.conf folders, /lib, /usr/lib and their multiarch folders).
// Never the current folder. Absolute folders without a trailing "/", each once.
std::vector<std::string> ModuleSearchFolders();

// Finds a file by name on the search folders; a name with a folder part is only checked as given.
std::optional<std::string> SearchFile(const std::string& name);

// The candidate file names of a module named in a table: "x.dll" is tried as given, then "libx.so",
// then "x.so"; a name without ".dll" is tried as given, then with "lib" and/or ".so" added.
std::vector<std::string> ModuleFileCandidates(const std::string& name);

// Finds a module: every candidate name on every search folder, in that order.
std::optional<std::string> SearchModule(const std::string& name);

// Finds a module in that one folder: every candidate name there, in order; a name with a folder part is none.
std::optional<std::string> SearchModuleInFolder(const std::string& folder, const std::string& name);

} // namespace qo::platform
