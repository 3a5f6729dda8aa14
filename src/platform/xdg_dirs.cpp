/*
 * Finds the user's home and the XDG base folders in the environment. Home falls back to the
 * password database, and the XDG folders fall back to their defaults below home. Every value is
 * absolute with its trailing slashes removed, and an empty string stands for a folder that cannot
 * be found.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace qo::platform {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    // Stops at one character so the root stays "/": "/home//" gives "/home", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all give an empty string, which callers read as not set.
    return value && value[0] == '/' ? WithoutTrailingSlashes(value) : std::string();
}

std::string BelowHome(std::string_view relative) {
    const std::string home = HomeFolder();
    // With home "/" this gives "/.config" rather than "//.config"; with no home the result is
    // empty.
    return home.empty() ? home : (home == "/" ? "" : home) + "/" + std::string(relative);
}

} // namespace

std::string HomeFolder() {
    if (std::string home = AbsoluteVariable("HOME"); !home.empty()) {
        return home;
    }
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    // Any failure, including a buffer too small for the entry, falls through to an empty home.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return WithoutTrailingSlashes(found->pw_dir);
    }
    return {};
}

std::string XdgConfigHome() {
    const std::string value = AbsoluteVariable("XDG_CONFIG_HOME");
    return value.empty() ? BelowHome(".config") : value;
}

std::string XdgDataHome() {
    const std::string value = AbsoluteVariable("XDG_DATA_HOME");
    return value.empty() ? BelowHome(".local/share") : value;
}

std::string XdgRuntimeDir() {
    return AbsoluteVariable("XDG_RUNTIME_DIR");
}

std::vector<std::string> XdgConfigDirs() {
    std::vector<std::string> folders;
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = value ? value : "";
    while (!list.empty()) {
        const std::size_t end = list.find(':');
        const std::string_view entry = list.substr(0, end);
        // Empty and relative entries are skipped: "rel:/etc/::/x/" gives "/etc" and "/x".
        if (entry.starts_with('/')) {
            folders.push_back(WithoutTrailingSlashes(std::string(entry)));
        }
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    if (folders.empty()) {
        folders.emplace_back("/etc/xdg");
    }
    return folders;
}

} // namespace qo::platform
