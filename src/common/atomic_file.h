#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qo {

// Replaces (or creates) a file with the content in one step (see platform::ReplaceFileContent): a reader
// sees either the old content or the new one, and a crash or a full disk never leaves a half-written file.
// A symbolic link is followed: its target is replaced and the link stays.
//
// The new file takes `mode` when given; otherwise the mode of the file it replaces, or, for a new file,
// 0666 less the process's umask. It keeps the owner of the file it replaces (when run as root) and is
// younger than it. Failures raise QOException naming the file; before the rename the old file is intact and
// no temporary file is left behind; a folder sync that fails after the rename is raised too.
void ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content,
                           std::optional<mode_t> mode = std::nullopt);

} // namespace qo
