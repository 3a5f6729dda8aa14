#include "common/atomic_file.h"

#include "common/qo_exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace qo {

namespace {

// Closes a descriptor once, on every path out.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return fd_; }
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

[[noreturn]] void RaiseSystemError(const std::string& what, const std::filesystem::path& file, int error) {
    throw QOException(what + " \"" + file.string() + "\": " + std::strerror(error));
}

std::filesystem::path ResolveLink(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
        return file;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    return error ? file : resolved;
}

// A new file with a name of its own beside the target; O_EXCL makes sure no one else's file is reused.
int CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device entropy;
    std::mt19937_64 random(static_cast<std::uint64_t>(entropy()) << 32 | entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof(suffix), "%016llx", static_cast<unsigned long long>(random()));
        temporary = target;
        temporary += std::string(".") + suffix + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

void WriteAll(int fd, std::string_view content, const std::filesystem::path& temporary) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseSystemError("Cannot write", temporary, errno);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

void ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content, std::optional<mode_t> mode) {
    const std::filesystem::path target = ResolveLink(file);
    if (!mode) {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        }
    }

    std::filesystem::path temporary;
    TFileDescriptor fd(CreateTemporaryBeside(target, temporary));
    if (fd.Get() < 0) {
        RaiseSystemError("Cannot create a temporary file beside", target, errno);
    }
    try {
        if (mode && ::fchmod(fd.Get(), *mode) != 0) {
            RaiseSystemError("Cannot set the permissions of", temporary, errno);
        }
        WriteAll(fd.Get(), content, temporary);
        if (::fsync(fd.Get()) != 0) {
            RaiseSystemError("Cannot flush", temporary, errno);
        }
        if (fd.Close() != 0) {
            RaiseSystemError("Cannot close", temporary, errno);
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            RaiseSystemError("Cannot replace", target, errno);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }

    // The new content is in place; syncing the folder makes the rename itself survive a crash. Some file
    // systems refuse to sync a folder, which leaves the rename to the next regular write-back.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    TFileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() >= 0) {
        ::fsync(folderFd.Get());
    }
}

} // namespace qo
