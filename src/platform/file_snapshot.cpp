/*
 * Reads a settings file whole, or just stats it, and turns both into a FileIdentity of device,
 * inode, size and nanosecond modification time. Missing files give an empty optional and every
 * other failure a PlatformError. ReadFileSnapshot stats the open descriptor rather than the path,
 * so the identity, mode and owner describe the very bytes it reads.
 */
#include "platform/file_snapshot.h"

#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace qo::platform {

namespace {

// ENOTDIR also counts as missing: a file standing where a folder of the path should be means the
// file cannot exist.
bool IsMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

[[noreturn]] void Fail(const std::filesystem::path& file, const char* what, int error) {
    throw PlatformError("cannot " + std::string(what) + " " + file.string() + ": " + std::strerror(error));
}

} // namespace

// Only the modification time is taken; a replacement made by rename changes the inode, and a later
// time tells versions apart.
FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Uses stat, which follows symbolic links, so the identity is that of the link's target.
std::optional<FileIdentity> StatFile(const std::filesystem::path& file) {
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) {
        if (IsMissing(errno)) {
            return std::nullopt;
        }
        Fail(file, "examine", errno);
    }
    return IdentityOf(info);
}

std::optional<FileSnapshot> ReadFileSnapshot(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        if (IsMissing(errno)) {
            return std::nullopt;
        }
        Fail(file, "open", errno);
    }
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0) {
        Fail(file, "examine", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw PlatformError("cannot read " + file.string() + ": it is not a regular file");
    }
    // This check refuses a file that is already too large before anything is read; the one in the
    // loop catches a file that grew after fstat.
    if (static_cast<std::uint64_t>(info.st_size) > kLargestStoreFile) {
        throw PlatformError("cannot read " + file.string() + ": it is larger than a settings file can be");
    }
    FileSnapshot snapshot;
    snapshot.identity = IdentityOf(info);
    snapshot.mode = info.st_mode & 07777;
    snapshot.owner = info.st_uid;
    snapshot.group = info.st_gid;
    // Reserving st_size bytes avoids repeated growth in the usual case; EINTR retries the read.
    snapshot.bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read to the end rather than to st_size: the size is only what the file had when it was examined.
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(file, "read", errno);
        }
        snapshot.bytes.append(buffer, static_cast<std::size_t>(got));
        if (snapshot.bytes.size() > kLargestStoreFile) {
            throw PlatformError("cannot read " + file.string() + ": it is larger than a settings file can be");
        }
    }
    return snapshot;
}

} // namespace qo::platform
