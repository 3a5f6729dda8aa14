/*
 * Resolves the user's special folders from the environment at each call, and the two machine-wide
 * ones from a guarded pair whose defaults tests can override. DocumentsFolder reads the documents
 * entry of user-dirs.dirs through UserDirValue, and falls back to Documents in the home folder.
 */
#include "platform/shell_folders.h"

#include "platform/guarded_value.h"
#include "platform/text_lines.h"
#include "platform/xdg_dirs.h"

#include <fstream>
#include <optional>

namespace qo::platform {

namespace {

constexpr const char* kCommonAppData = "/var/lib";
constexpr const char* kCommonFiles = "/usr/lib";

struct MachineFolders {
    std::string commonAppData;
    std::string commonFiles;
};

GuardedValue<MachineFolders>& Machine() {
    static GuardedValue<MachineFolders> folders({kCommonAppData, kCommonFiles});
    return folders;
}

// One value of user-dirs.dirs: "$HOME/Folder" or "/absolute/folder", double-quoted, with backslash
// escapes; other forms are not valid there and are ignored.
std::optional<std::string> UserDirValue(std::string_view quoted, const std::string& home) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t at = 1; at + 1 < quoted.size(); ++at) {
        // A backslash keeps the character after it; a backslash right before the closing quote is
        // kept itself.
        if (quoted[at] == '\\' && at + 2 < quoted.size()) {
            ++at;
        }
        value += quoted[at];
    }
    constexpr std::string_view kHome = "$HOME";
    // $HOME is replaced only as a whole first segment. "$HOME/Docs" with home /home/a gives
    // /home/a/Docs, while "$HOMEDIR" is left as it is and then refused because it does not start
    // with '/'.
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        if (home.empty()) {
            return std::nullopt;
        }
        value = home + value.substr(kHome.size());
    }
    if (!value.starts_with('/')) {
        return std::nullopt;
    }
    // Trailing slashes are dropped, but "/" stays itself.
    while (value.size() > 1 && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

} // namespace

std::string LocalAppDataFolder() {
    return XdgDataHome();
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    const std::string configHome = XdgConfigHome();
    if (!configHome.empty()) {
        std::ifstream dirs(configHome + "/user-dirs.dirs");
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
        for (std::string line; std::getline(dirs, line);) {
            const std::string_view content = TrimBlanks(WithoutLineEnd(line));
            if (content.starts_with(kKey)) {
                // A line whose value is refused is passed over and later lines are still tried;
                // the first accepted value wins.
                if (std::optional<std::string> folder = UserDirValue(content.substr(kKey.size()), home)) {
                    return *folder;
                }
            }
        }
    }
    // Without a home folder the answer is empty, never a relative path.
    return home.empty() ? home : home + "/Documents";
}

std::string CommonAppDataFolder() {
    return Machine().Get().commonAppData;
}

std::string CommonFilesFolder() {
    return Machine().Get().commonFiles;
}

void SetMachineFoldersForTesting(const std::string& commonAppData, const std::string& commonFiles) {
    Machine().Set(
        {commonAppData.empty() ? kCommonAppData : commonAppData, commonFiles.empty() ? kCommonFiles : commonFiles});
}

} // namespace qo::platform
