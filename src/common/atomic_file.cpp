/*
 * Writes a file's new content through platform::ReplaceFileContent after working out the rules for
 * the replacement. A symbolic link is first resolved to its target. If the target already exists,
 * its permissions, owner and identity go into the rules; otherwise a mode is derived for a new
 * file. Platform failures are rethrown as QOException.
 */
#include "common/atomic_file.h"

#include "common/qo_exception.h"
#include "platform/file_replacement.h"
#include "platform/platform_error.h"

#include <sys/stat.h>

#include <utility>

namespace qo {

namespace {

std::filesystem::path ResolveLink(const std::filesystem::path& file) {
    std::error_code error;
    // A path that is not a link, or whose link status cannot be read, is used as given.
    if (!std::filesystem::is_symlink(file, error)) {
        return file;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    // If the link cannot be resolved, the link's own path is used.
    return error ? file : resolved;
}

} // namespace

void ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content, std::optional<mode_t> mode) {
    const std::filesystem::path target = ResolveLink(file);
    platform::ReplacementRules rules;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        rules.mode = mode.value_or(existing.st_mode & 07777);
        rules.owner = std::pair(existing.st_uid, existing.st_gid);
        rules.replaces = platform::IdentityOf(existing);
    } else {
        rules.mode = mode.value_or(platform::ModeForNewFile(0666));
    }
    try {
        platform::ReplaceFileContent(target, content, rules);
    } catch (const platform::PlatformError& error) {
        throw QOException(error.what());
    }
}

} // namespace qo
