#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace qo::platform {

// What tells one version of a file from another without reading it. Every write of a store replaces the
// file by rename (a new inode) and gives it a modification time later than the one it replaces, so no two
// versions written by the program share an identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct FileSnapshot {
    std::string bytes;
    FileIdentity identity; // of the bytes read: taken from the open file, not the path
    unsigned mode = 0;     // permission bits
    unsigned owner = 0;
    unsigned group = 0;
};

FileIdentity IdentityOf(const struct stat& info);

// Store files are small; anything larger is refused rather than read into memory.
inline constexpr std::uint64_t kLargestStoreFile = 64ull * 1024 * 1024;

// Nothing when the file does not exist (or a folder on its path is missing or is no folder);
// PlatformError for any other failure.
std::optional<FileIdentity> StatFile(const std::filesystem::path& file);

// The whole file with the identity of what was read. Nothing when the file does not exist; PlatformError
// when it cannot be read, is not a regular file or is larger than kLargestStoreFile.
std::optional<FileSnapshot> ReadFileSnapshot(const std::filesystem::path& file);

} // namespace qo::platform
