/*
 * Implements file masks over POSIX calls. A mask is made absolute and split into a folder and a
 * name pattern, the folder is scanned for names the pattern matches, and stat turns each match
 * into a name, folder flag and size, sorted by name. ListFiles, DeleteFiles and FileSizeOf all
 * start from that entry list, and the first two drop folders and dot-names. IsFileInUse probes
 * with a non-blocking flock, and WaitWhileFileInUse polls it.
 */
#include "common/file_helpers.h"

#include "common/path_helpers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qo {

namespace {

namespace fs = std::filesystem;

struct MaskParts {
    std::string folder; // full, ending in "/"
    std::string pattern;
};

// One matched name as stat saw it; the size is 0 for folders and dangling links.
struct Entry {
    std::string name;
    bool isFolder = false;
    std::int64_t size = 0;
};

std::optional<MaskParts> SplitMask(const std::string& mask) {
    if (mask.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    // lexically_normal drops "." and ".." parts without touching the disk; a mask ending in "/"
    // leaves an empty pattern, which matches nothing.
    const std::string full = fs::absolute(mask, error).lexically_normal().string();
    if (error) {
        return std::nullopt;
    }
    const std::size_t lastDelimiter = full.rfind('/');
    return MaskParts{full.substr(0, lastDelimiter + 1), full.substr(lastDelimiter + 1)};
}

bool HasWildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// Matches left to right, remembering only the last "*"; on a mismatch that star takes one more
// name character and matching resumes after it. With "a*c" against "abbc", the star takes nothing
// and fails on "b", then takes "b", fails again, then takes "bb" and "c" matches.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            nameAtStar = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++nameAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool MatchesMask(std::string_view name, std::string_view pattern) {
    if (WildcardMatch(name, pattern)) {
        return true;
    }
    // The ".*" rule: "name.*" retried as "name" matches a name without a dot, and "*.*" falls back
    // to "*".
    return pattern.ends_with(".*") && WildcardMatch(name, pattern.substr(0, pattern.size() - 2));
}

std::optional<Entry> EntryOf(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder and a link to a file takes the
    // file's size.
    if (::stat(path.c_str(), &info) == 0) {
        const bool isFolder = S_ISDIR(info.st_mode);
        return Entry{name, isFolder, isFolder ? 0 : static_cast<std::int64_t>(info.st_size)};
    }
    if (::lstat(path.c_str(), &info) == 0) {
        return Entry{name, false, 0}; // a dangling link
    }
    return std::nullopt;
}

// Every entry of the mask's folder that the mask matches, in name order.
std::vector<Entry> MatchingEntries(const std::string& mask) {
    std::vector<Entry> entries;
    const std::optional<MaskParts> parts = SplitMask(mask);
    if (!parts || parts->pattern.empty()) {
        return entries;
    }
    // A pattern without wildcards names a single entry, looked up directly with no folder scan.
    if (!HasWildcards(parts->pattern)) {
        if (std::optional<Entry> entry = EntryOf(parts->folder, parts->pattern)) {
            entries.push_back(std::move(*entry));
        }
        return entries;
    }
    std::error_code error;
    // A failure to open or advance the scan ends it quietly and keeps the entries found so far.
    for (fs::directory_iterator it(parts->folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (MatchesMask(name, parts->pattern)) {
            if (std::optional<Entry> entry = EntryOf(parts->folder, name)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    // Names compare byte by byte, so upper-case letters sort before lower-case ones.
    std::ranges::sort(entries, {}, &Entry::name);
    return entries;
}

bool IsListedFile(const Entry& entry) {
    return !entry.isFolder && !entry.name.starts_with('.');
}

} // namespace

int ListFiles(const std::string& mask, std::vector<std::string>* list, bool withPath, bool withExtension) {
    if (list) {
        list->clear();
    }
    // The prefix comes from the same split MatchingEntries makes; a failed split yields no
    // entries, so the empty fallback folder is never used.
    const std::string folder = withPath ? SplitMask(mask).value_or(MaskParts{}).folder : std::string();
    int count = 0;
    for (const Entry& entry : MatchingEntries(mask)) {
        if (!IsListedFile(entry)) {
            continue;
        }
        ++count;
        if (list) {
            list->push_back(folder + (withExtension ? entry.name : ChangeFileExt(entry.name, "")));
        }
    }
    return count;
}

bool DeleteFiles(const std::string& mask) {
    const std::optional<MaskParts> parts = SplitMask(mask);
    const std::vector<Entry> entries = MatchingEntries(mask);
    if (entries.empty()) {
        return false;
    }
    bool allDeleted = true;
    for (const Entry& entry : entries) {
        // parts is set here because a non-empty match list means SplitMask succeeded on the same
        // mask; skipped folders and dot-names leave the result true.
        if (IsListedFile(entry) && ::unlink((parts->folder + entry.name).c_str()) != 0) {
            allDeleted = false;
        }
    }
    return allDeleted;
}

std::int64_t FileSizeOf(const std::string& name) {
    const std::vector<Entry> entries = MatchingEntries(name);
    // No filtering here: a folder or dot-name that sorts first gives its own size, 0 for a folder.
    return entries.empty() ? -1 : entries.front().size;
}

bool IsFileInUse(const std::string& name) {
    // O_NONBLOCK: a FIFO must not hang the test.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    // Any flock failure other than EWOULDBLOCK counts as not in use.
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases the test lock when it was taken
    return inUse;
}

void WaitWhileFileInUse(const std::string& name, int intervalMs, int limitMs) {
    // A zero interval would spin without ever growing the waited time.
    const int interval = std::max(intervalMs, 1);
    long long waited = 0;
    while (IsFileInUse(name)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        waited += interval;
        // The limit must be exceeded, not reached: with 300 and 900 the tests fall at 0, 300, 600
        // and 900 ms, and the return comes after the fourth sleep, at 1,200 ms.
        if (limitMs > 0 && waited > limitMs) {
            return;
        }
    }
}

} // namespace qo
