/*
 * Maps each SpecialFolder to the platform routine that gives its path, through one table. The
 * Documents and CommonFiles getters go through GetSpecialFolder and so create the folder, while
 * the LocalAppData and CommonAppData getters only resolve it. The search helpers wrap the
 * platform's module search.
 */
#include "common/special_folders.h"

#include "common/path_helpers.h"
#include "platform/module_search.h"
#include "platform/shell_folders.h"

#include <algorithm>
#include <iterator>

namespace qo {

namespace {

struct SpecialFolderRow {
    SpecialFolder folder;
    std::string (*resolve)();
};

constexpr SpecialFolderRow kSpecialFolders[] = {
    {SpecialFolder::Personal, platform::DocumentsFolder},
    {SpecialFolder::LocalAppData, platform::LocalAppDataFolder},
    {SpecialFolder::CommonAppData, platform::CommonAppDataFolder},
    {SpecialFolder::CommonFiles, platform::CommonFilesFolder},
};

// A folder missing from the table gives an empty path, which the callers pass on as failure.
std::string ResolveSpecialFolder(SpecialFolder folder) {
    const auto row = std::ranges::find(kSpecialFolders, folder, &SpecialFolderRow::folder);
    return row == std::end(kSpecialFolders) ? std::string() : row->resolve();
}

} // namespace

std::string GetSpecialFolder(SpecialFolder folder) {
    const std::string path = ResolveSpecialFolder(folder);
    // An empty path is refused before ForceFolders, so nothing is created from it; a failed
    // creation also answers empty.
    if (path.empty() || !ForceFolders(path)) {
        return {};
    }
    return path;
}

std::string GetDocumentsFolder() {
    return GetSpecialFolder(SpecialFolder::Personal);
}

std::string GetCommonFilesFolder() {
    return GetSpecialFolder(SpecialFolder::CommonFiles);
}

std::string GetLocalAppDataFolder() {
    return ResolveSpecialFolder(SpecialFolder::LocalAppData);
}

std::string GetCommonAppDataFolder() {
    return ResolveSpecialFolder(SpecialFolder::CommonAppData);
}

// The name changes only on success; on failure it keeps what the caller passed.
bool SearchFilePath(std::string& name) {
    const std::optional<std::string> found = platform::SearchFile(name);
    if (!found) {
        return false;
    }
    name = *found;
    return true;
}

// Searches on a copy, so the caller's name is never changed.
bool FileOnSearchPath(const std::string& name) {
    std::string path = name;
    return SearchFilePath(path);
}

} // namespace qo
