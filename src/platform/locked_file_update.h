#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qo::platform {

// Given the file's content as it is now (nothing when the file does not exist), answers the new content,
// or nothing when the change leaves the file as it is. May throw (a malformed file): then nothing is written.
using FileChange = std::function<std::optional<std::string>(std::optional<std::string_view> current)>;

// The one write protocol of the stores (registry hives and ini files), so that writers in any process never
// lose each other's changes and readers, who never lock, always see a whole file:
//   1. create the missing parent folders (0700 for a private store, see FolderModeFor);
//   2. lock the sidecar "<file>.lock" exclusively (flock; the sidecar stays, as removing it would race),
//      and remove the temporary files that crashed writers left;
//   3. re-read the file and apply the one change to what it holds now;
//   4. replace the file (ReplaceFileContent): an existing regular file keeps its permissions and owner; a
//      new file, and a store that was a symbolic link, get createMode less the umask.
// Every failure raises PlatformError and leaves the file as it was.
void UpdateFileLocked(const std::filesystem::path& file, unsigned createMode, const FileChange& change);

} // namespace qo::platform
