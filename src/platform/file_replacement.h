#pragma once

#include "platform/file_snapshot.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace qo::platform {

// What the file that replaces another is given.
struct ReplacementRules {
    unsigned mode = 0600; // permission bits, given as they are (see ModeForNewFile)
    // Owner and group, given when the process may give a file away (root); anyone else owns the file anyway.
    std::optional<std::pair<unsigned, unsigned>> owner;
    // The version being replaced: the replacement gets a later modification time, even within one tick of
    // the file system's clock, so readers' caches never take the new version for the old one.
    std::optional<FileIdentity> replaces;
};

// The one way files are replaced: the bytes go to a hidden temporary file beside `file`, created 0600
// before any byte is written (so that no one else reads a secret in it, not even for a moment); it is
// synced, given its mode (and owner), renamed over `file` and the folder is synced. A reader sees the old
// content or the new one, never part of it. A symbolic link at `file` is replaced, not followed (callers
// that mean its target pass the target).
// Every failure raises PlatformError naming the file; before the rename the file is left as it was and
// the temporary file is removed. A folder sync that fails after the rename is reported too: the change is
// made but might not survive a crash.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view bytes, const ReplacementRules& rules);

// The mode a new file gets from the mode asked for: less the process's umask, as for any file the user
// creates.
unsigned ModeForNewFile(unsigned mode);

// Removes the temporary files that writers of `file` left behind when their process ended in the middle
// of a replacement (a crash, kill -9). Only a writer that holds the file's lock calls it; the files of a
// process that still runs are left alone. A file that cannot be removed stays for the next writer.
void RemoveStaleTemporaryFiles(const std::filesystem::path& file);

// Creates the folder and its missing parents with the mode given (less the umask); nothing when they all
// exist. PlatformError naming the folder when one cannot be created.
void CreateFolders(const std::filesystem::path& folder, unsigned mode);

} // namespace qo::platform
