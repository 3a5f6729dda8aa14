#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qo {

// Replaces (or creates) a file with the content in one step: the content goes to a temporary file in the
// same folder, is flushed to the disk and then renamed over the file, so that a reader sees either the old
// content or the new one, and a crash or a full disk never leaves a half-written file. A symbolic link is
// followed: its target is replaced and the link stays.
//
// The new file takes `mode` when given; otherwise the mode of the file it replaces, or, for a new file,
// 0666 less the process's umask. Failures raise QOException naming the file; the old file is then intact
// and no temporary file is left behind.
void ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content,
                           std::optional<mode_t> mode = std::nullopt);

} // namespace qo
