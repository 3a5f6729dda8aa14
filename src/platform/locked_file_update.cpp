#include "platform/locked_file_update.h"

#include "platform/file_snapshot.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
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
    UniqueFd lock(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, createMode));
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

// A temporary file beside the target, hidden (a leading dot) from folder listings; removed again unless
// it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, unsigned mode) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && !fd_.IsOpen(); ++attempt) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::string name(1, '.');
            name += target.filename().string();
            for (const std::string& part :
                 {std::to_string(::getpid()), std::to_string(counter++), std::to_string(now.tv_nsec)}) {
                name += '.';
                name += part;
            }
            name += ".tmp";
            path_ = target.parent_path() / name;
            // The process's umask applies to a new store file as to any file the user creates.
            fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (!fd_.IsOpen() && errno != EEXIST) {
                Fail("create a temporary file for", target, errno);
            }
        }
        if (!fd_.IsOpen()) {
            Fail("create a temporary file for", target, EEXIST);
        }
    }
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_.Get(); }
    const fs::path& Path() const { return path_; }

    void Close(const fs::path& target) {
        if (::close(fd_.Release()) != 0) {
            Fail("write", target, errno);
        }
    }
    void RenameOver(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            Fail("replace", target, errno);
        }
        renamed_ = true;
    }

private:
    fs::path path_;
    UniqueFd fd_;
    bool renamed_ = false;
};

void WriteAll(int fd, std::string_view bytes, const fs::path& target) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("write", target, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A replacement is always younger than the version it replaces, even within one tick of the file system's
// clock, so readers' caches never take a new version for the old one (see FileIdentity).
void MakeYoungerThan(int fd, const FileIdentity& previous, const fs::path& target) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec floor{static_cast<time_t>(previous.modifiedSeconds), static_cast<long>(previous.modifiedNanoseconds) + 1};
    if (floor.tv_nsec >= 1000000000L) {
        ++floor.tv_sec;
        floor.tv_nsec -= 1000000000L;
    }
    const bool nowIsLater = now.tv_sec > floor.tv_sec || (now.tv_sec == floor.tv_sec && now.tv_nsec >= floor.tv_nsec);
    const timespec times[2] = {{0, UTIME_OMIT}, nowIsLater ? now : floor};
    if (::futimens(fd, times) != 0) {
        Fail("write", target, errno);
    }
}

void SyncFolder(const fs::path& folder, const fs::path& target) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: the file system has no use for a folder sync.
    if (!dir.IsOpen() || (::fsync(dir.Get()) != 0 && errno != EINVAL)) {
        Fail("make sure the change is on disk for", target, errno);
    }
}

void ReplaceFile(const fs::path& file, std::string_view bytes, const std::optional<FileSnapshot>& previous,
                 unsigned createMode) {
    TemporaryFile temporary(file, previous ? previous->mode : createMode);
    if (previous) {
        // The replacement keeps the permissions and owner of the file it replaces. Only root can give a
        // file to someone else; for anyone else the owner is theirs already.
        if (::fchmod(temporary.Fd(), previous->mode) != 0) {
            Fail("write", file, errno);
        }
        if (::geteuid() == 0 && ::fchown(temporary.Fd(), previous->owner, previous->group) != 0) {
            Fail("write", file, errno);
        }
    }
    WriteAll(temporary.Fd(), bytes, file);
    if (previous) {
        MakeYoungerThan(temporary.Fd(), previous->identity, file);
    }
    if (::fsync(temporary.Fd()) != 0) {
        Fail("write", file, errno);
    }
    temporary.Close(file);
    temporary.RenameOver(file);
    SyncFolder(file.parent_path(), file);
}

} // namespace

void UpdateFileLocked(const fs::path& file, unsigned createMode, const FileChange& change) {
    if (file.empty() || !file.has_filename()) {
        throw PlatformError("cannot write a settings file without a name");
    }
    const fs::path absolute = fs::absolute(file);
    std::error_code error;
    fs::create_directories(absolute.parent_path(), error);
    if (error) {
        throw PlatformError("cannot create the folder of " + file.string() + ": " + error.message());
    }
    const UniqueFd lock = LockSidecar(absolute, createMode);
    const std::optional<FileSnapshot> current = ReadFileSnapshot(absolute);
    const std::optional<std::string> replacement =
        change(current ? std::optional<std::string_view>(current->bytes) : std::nullopt);
    if (replacement) {
        ReplaceFile(absolute, *replacement, current, createMode);
    }
}

} // namespace qo::platform
