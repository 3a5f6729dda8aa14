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
//   1. create the missing parent folders;
//   2. lock the sidecar "<file>.lock" exclusively (flock; the sidecar stays, as removing it would race);
//   3. re-read the file and apply the one change to what it holds now;
//   4. write a temporary file in the same folder (same permissions and owner as the file it replaces,
//      createMode for a new file), fsync it, rename it over the file and fsync the folder.
// Every failure raises PlatformError and leaves the file as it was.
void UpdateFileLocked(const std::filesystem::path& file, unsigned createMode, const FileChange& change);

} // namespace qo::platform
