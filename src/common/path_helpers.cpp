/*
 * Builds, splits and checks slash-separated paths, and creates folders along them. A leading "//"
 * is set aside by GetPathPrefix and NormalizeFolder and left unchanged by GetLongFolderPath.
 * ForceFolders walks the prefixes that GetPathPrefix cuts with CountChar and NthCharPos, shortest
 * first, and creates each missing one with mkdir.
 */
#include "common/path_helpers.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace qo {

namespace {

constexpr char kDelimiter = '/';
constexpr std::string_view kNetworkPrefix = "//";

bool HasNetworkPrefix(const std::string& path) {
    return path.starts_with(kNetworkPrefix);
}

// Replaces every "//" by "/", left to right without looking back, as the Windows code does with its "\\".
std::string CollapseDoubledDelimiters(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // The second of a pair is skipped without checking what follows, so "a///b" gives "a//b",
        // because the third "/" is copied again.
        if (text[i] == kDelimiter && i + 1 < text.size() && text[i + 1] == kDelimiter) {
            ++i;
        }
    }
    return result;
}

} // namespace

std::string NormalizeFolder(const std::string& path) {
    std::string result = path;
    if (HasNetworkPrefix(result)) {
        // Only the part after the prefix is collapsed, so "//srv//share" becomes "//srv/share".
        result = std::string(kNetworkPrefix) + CollapseDoubledDelimiters(result.substr(kNetworkPrefix.size()));
    }
    if (!result.empty() && result.back() != kDelimiter) {
        result += kDelimiter;
    }
    return result;
}

std::string GetPathPrefix(const std::string& path, int level) {
    const bool network = HasNetworkPrefix(path);
    std::string rest = network ? path.substr(kNetworkPrefix.size()) : path;
    level = std::max(level, 0);
    if (CountChar(kDelimiter, rest) > level) {
        // NthCharPos is 1-based, so one less is the length that stops just before that "/". For
        // "/a/b/c" at level 1, the second "/" is at 3 and the prefix is "/a".
        rest.resize(static_cast<std::size_t>(NthCharPos(kDelimiter, rest, level + 1) - 1));
    }
    return network ? std::string(kNetworkPrefix) + rest : rest;
}

bool ForceFolders(const std::string& path, unsigned mode) {
    // Level 0 is included (the Windows code starts at 1, its level 0 being a drive) so that a relative
    // path gets its first folder too; the root of an absolute path is the empty prefix and is skipped.
    const int levels = CountChar(kDelimiter, path);
    for (int level = 0; level <= levels; ++level) {
        const std::string prefix = GetPathPrefix(path, level);
        if (prefix.empty() || DirectoryExists(prefix)) {
            continue;
        }
        // Another process may create the folder between the check and mkdir, so EEXIST with a
        // folder now in place counts as success.
        if (::mkdir(prefix.c_str(), mode) != 0 && !(errno == EEXIST && DirectoryExists(prefix))) {
            return false;
        }
    }
    return true;
}

int CountChar(char c, const std::string& text) {
    return static_cast<int>(std::ranges::count(text, c));
}

int NthCharPos(char c, const std::string& text, int n) {
    if (n < 1) {
        return -1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // n counts down only on matches. For "a/b/c" with n 2, the loop stops at index 3 and
        // returns 4.
        if (text[i] == c && --n == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

std::string GetLongFolderPath(const std::string& path) {
    if (HasNetworkPrefix(path)) {
        return path;
    }
    std::error_code error;
    // The error-code form of canonical reports a missing path instead of throwing, and the input
    // then comes back unchanged.
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error || !DirectoryExists(canonical.string())) {
        return path;
    }
    std::string result = canonical.string();
    // canonical drops a trailing "/", so it is added back when the input had one.
    if (path.ends_with(kDelimiter) && !result.ends_with(kDelimiter)) {
        result += kDelimiter;
    }
    return result;
}

std::string GetDisplayName(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return path;
    }
    std::string trimmed = path;
    // A trailing "/" would make filename() empty. The loop keeps a lone "/", whose filename is
    // also empty, so "/" comes back as given.
    while (trimmed.size() > 1 && trimmed.back() == kDelimiter) {
        trimmed.pop_back();
    }
    const std::string name = std::filesystem::path(trimmed).filename().string();
    return name.empty() || name == "/" ? path : name;
}

std::string ExtractFileExt(const std::string& fileName) {
    const std::size_t lastDelimiter = fileName.rfind(kDelimiter);
    const std::size_t nameStart = lastDelimiter == std::string::npos ? 0 : lastDelimiter + 1;
    const std::size_t dot = fileName.rfind('.');
    // A dot at or before the start of the last component gives no extension. "dir.x/name" and
    // ".profile" give "", while "a.tar.gz" gives ".gz".
    return dot == std::string::npos || dot <= nameStart ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    // Exactly the length that ExtractFileExt found is cut, so a name without an extension just
    // gets the new one appended.
    return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size()) + extension;
}

std::string EscapeBlanks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == ' ') {
            result += "%20";
        } else {
            result += c;
        }
    }
    return result;
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace qo
