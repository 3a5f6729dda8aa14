/*
 * Replaces a file's content in one step. The bytes go to a hidden, uniquely named temporary file
 * beside the target, which then gets its owner, mode and modification time through its open
 * descriptor, is synced, is renamed over the target, and the folder is synced. TemporaryFile owns
 * the temporary path and unlinks it on any exit before the rename, so a PlatformError thrown
 * before then leaves only the old file. RemoveStaleTemporaryFiles reads the same naming scheme
 * back to find leftovers of processes that no longer run.
 */
#include "platform/file_replacement.h"

#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
    throw PlatformError("Cannot " + what + " \"" + path.string() + "\": " + std::strerror(error));
}

// ".<name>.<pid>.": the start of the names of every temporary file of `target` that process `pid` makes.
std::string TemporaryPrefix(const fs::path& target) {
    // The constructor appends the pid, a counter and nanoseconds to this;
    // RemoveStaleTemporaryFiles reads the pid as the text from here to the next dot.
    return "." + target.filename().string() + ".";
}

// A temporary file beside the target, hidden (a leading dot) from folder listings and named after the
// process that writes it; removed again unless it was renamed into place.
class TemporaryFile {
public:
    // Up to 100 names are tried. O_EXCL turns a name that is taken into EEXIST and another try,
    // and O_NOFOLLOW refuses a link planted at the name. Any other error fails at once, and 100
    // collisions fail with EEXIST.
    explicit TemporaryFile(const fs::path& target) {
        // Shared by all threads: the atomic increment keeps two threads from building one name in
        // the same nanosecond.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && !fd_.IsOpen(); ++attempt) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::string name = TemporaryPrefix(target) + std::to_string(::getpid()) + "." + std::to_string(counter++) +
                               "." + std::to_string(now.tv_nsec);
            name += kTemporarySuffix;
            path_ = target.parent_path() / name;
            fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd_.IsOpen() && errno != EEXIST) {
                Fail("create a temporary file beside", target, errno);
            }
        }
        if (!fd_.IsOpen()) {
            Fail("create a temporary file beside", target, EEXIST);
        }
    }
    // Runs during unwinding from any Fail after construction, so a failed write, sync, close or
    // rename leaves no temporary file; the unlink result is ignored.
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_.Get(); }

    // close can report a write error that earlier calls did not. Release keeps UniqueFd from
    // closing the descriptor a second time.
    void Close(const fs::path& target) {
        if (::close(fd_.Release()) != 0) {
            Fail("write", target, errno);
        }
    }
    // renamed_ is set only after the rename succeeds, so the destructor leaves the name alone once
    // it holds the target's content.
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

// write may store fewer bytes than asked, so this loops on the remainder; EINTR retries it.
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

// Sets only the modification time, since the access time is UTIME_OMIT. It takes the later of the
// real clock and the old time plus 1 ns. Example: an old time of 100 s 999999999 ns carries to a
// floor of 101 s 0 ns, which wins over a clock still at 100 s.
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

// The file's own fsync does not cover its folder entry; syncing the folder makes the rename itself
// durable.
void SyncFolder(const fs::path& folder, const fs::path& target) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: the file system has no use for a folder sync.
    if (!dir.IsOpen() || (::fsync(dir.Get()) != 0 && errno != EINVAL)) {
        Fail("make sure the change is on disk for", target, errno);
    }
}

// Parses the octal value after "Umask:"; without that file or line it assumes 022.
unsigned CurrentUmask() {
    // Read rather than set and restore: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// True only for a whole positive decimal pid for which kill(pid, 0) gives ESRCH. A running
// process, one of another user (EPERM) or text like "12a" all keep their files.
bool ProcessIsGone(std::string_view pidText) {
    int pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    return error == std::errc() && end == pidText.data() + pidText.size() && pid > 0 && ::kill(pid, 0) != 0 &&
           errno == ESRCH;
}

} // namespace

// A path without a folder uses "." as its folder. The temporary file sits in the same folder, so
// the rename stays within one file system.
void ReplaceFileContent(const fs::path& file, std::string_view bytes, const ReplacementRules& rules) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    TemporaryFile temporary(folder / file.filename());
    WriteAll(temporary.Fd(), bytes, file);
    // Owner before mode: a change of owner drops the set-id bits.
    if (rules.owner && ::geteuid() == 0 && ::fchown(temporary.Fd(), rules.owner->first, rules.owner->second) != 0) {
        Fail("write", file, errno);
    }
    if (::fchmod(temporary.Fd(), rules.mode) != 0) {
        Fail("write", file, errno);
    }
    // The time is set after fchmod and before fsync, so it is synced along with the data.
    if (rules.replaces) {
        MakeYoungerThan(temporary.Fd(), *rules.replaces, file);
    }
    if (::fsync(temporary.Fd()) != 0) {
        Fail("write", file, errno);
    }
    temporary.Close(file);
    temporary.RenameOver(folder / file.filename());
    SyncFolder(folder, file);
}

// Example: 0666 with umask 022 gives 0644; 07777 keeps the permission, set-id and sticky bits
// only.
unsigned ModeForNewFile(unsigned mode) {
    return mode & ~CurrentUmask() & 07777;
}

// Names must start with the prefix and end in ".tmp". An unreadable folder yields no entries, and
// unlink failures are ignored.
void RemoveStaleTemporaryFiles(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string prefix = TemporaryPrefix(file);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (ProcessIsGone(rest.substr(0, rest.find('.')))) {
            ::unlink(entry.path().c_str());
        }
    }
}

// Recurses up to the first folder that exists, then creates the missing ones from the top down.
// The parent_path() != folder test stops at the root, whose parent is itself. EEXIST from mkdir is
// accepted because another process may create the folder between stat and mkdir.
void CreateFolders(const fs::path& folder, unsigned mode) {
    if (folder.empty()) {
        return;
    }
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            Fail("create the folder", folder, ENOTDIR);
        }
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        CreateFolders(folder.parent_path(), mode);
    }
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        Fail("create the folder", folder, errno);
    }
}

} // namespace qo::platform
