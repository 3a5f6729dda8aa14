#include "platform/locked_file_update.h"

#include "platform/file_replacement.h"
#include "platform/file_snapshot.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
    throw PlatformError("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

UniqueFd LockSidecar(const fs::path& file, unsigned createMode) {
    const fs::path lockFile = file.string() + ".lock";
    // Read-only is enough for flock, so anyone who may read the store may also take its lock.
    UniqueFd lock(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, createMode));
    if (!lock.IsOpen()) {
        Fail("create the lock file", lockFile, errno);
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            Fail("lock", lockFile, errno);
        }
    }
    return lock;
}

// A folder that holds a store is no more open than the store it is made for: the user's own stores keep
// their folders to the user (0700), a store that every user reads gets folders that every user can enter.
unsigned FolderModeFor(unsigned fileMode) {
    return 0700 | (fileMode & 0040 ? 0050 : 0) | (fileMode & 0004 ? 0005 : 0);
}

// The replacement of an existing regular file keeps its mode and owner. A store that is a symbolic link is
// replaced by a file of its own (the rename replaces the link), which follows the store's own rule like a
// new file: the mode of whatever the link pointed at says nothing about who may read the store.
ReplacementRules RulesFor(const fs::path& file, const std::optional<FileSnapshot>& current, unsigned createMode) {
    struct stat link;
    const bool isLink = ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (!current || isLink) {
        return {ModeForNewFile(createMode), std::nullopt, current ? std::optional(current->identity) : std::nullopt};
    }
    return {current->mode, std::pair(current->owner, current->group), current->identity};
}

} // namespace

void UpdateFileLocked(const fs::path& file, unsigned createMode, const FileChange& change) {
    if (file.empty() || !file.has_filename()) {
        throw PlatformError("cannot write a settings file without a name");
    }
    const fs::path absolute = fs::absolute(file);
    CreateFolders(absolute.parent_path(), FolderModeFor(createMode));
    const UniqueFd lock = LockSidecar(absolute, createMode);
    RemoveStaleTemporaryFiles(absolute);
    const std::optional<FileSnapshot> current = ReadFileSnapshot(absolute);
    const std::optional<std::string> replacement =
        change(current ? std::optional<std::string_view>(current->bytes) : std::nullopt);
    if (replacement) {
        ReplaceFileContent(absolute, *replacement, RulesFor(absolute, current, createMode));
    }
}

} // namespace qo::platform
