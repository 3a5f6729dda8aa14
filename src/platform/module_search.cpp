/*
 * Builds the ordered list of folders searched for files and modules, and turns a module name into
 * candidate file names. ModuleSearchFolders gathers, in order, the folders of the program file and
 * the running executable, the LD_LIBRARY_PATH entries, the folders of the loader configuration
 * with its includes followed, the multiarch folders, and /lib and /usr/lib. Each absolute folder
 * appears once. The search functions rebuild this list on every call and check each candidate
 * name, through FindOn, in each folder, answering the first regular file found.
 */
#include "platform/module_search.h"

#include "platform/program_file.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <memory>

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

// Read on each search; a missing or unreadable file adds no folders.
constexpr const char* kLoaderConfig = "/etc/ld.so.conf";

// The multiarch folder name of the machine we are built for, as Debian lays out its libraries.
constexpr const char* kMultiarch =
#if defined(__x86_64__)
    "x86_64-linux-gnu";
#elif defined(__aarch64__)
    "aarch64-linux-gnu";
#elif defined(__i386__)
    "i386-linux-gnu";
#elif defined(__arm__)
    "arm-linux-gnueabihf";
#else
    "";
#endif

// Only absolute folders are kept. Trailing slashes are dropped, so "/usr/lib/" and "/usr/lib"
// count once, while "/" stays "/". A duplicate keeps its first position, which preserves the
// search order.
void AddFolder(std::vector<std::string>& folders, std::string folder) {
    // Relative folders (an empty LD_LIBRARY_PATH entry among them) would mean the current folder.
    if (!folder.starts_with('/')) {
        return;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
    }
}

// An empty path adds nothing. A bare file name has an empty parent, which AddFolder drops as
// relative.
void AddParentOf(std::vector<std::string>& folders, const std::string& file) {
    if (!file.empty()) {
        AddFolder(folders, fs::path(file).parent_path().string());
    }
}

// Splits at ':' and ';'. "/opt/a::/opt/b" adds /opt/a and /opt/b; AddFolder drops the empty piece
// between the colons.
void AddPathList(std::vector<std::string>& folders, std::string_view list) {
    while (true) {
        const std::size_t end = list.find_first_of(":;");
        AddFolder(folders, std::string(list.substr(0, end)));
        if (end == std::string_view::npos) {
            return;
        }
        list.remove_prefix(end + 1);
    }
}

// The folders of the loader's configuration, with its "include" lines (glob patterns) followed.
void AddLoaderConfig(std::vector<std::string>& folders, const std::string& file, int depth) {
    std::ifstream config(file);
    // `depth` caps include nesting at 8 levels, so a file that includes itself stops instead of
    // recursing without end.
    for (std::string line; depth < 8 && std::getline(config, line);) {
        std::string_view content = line;
        // Text after '#' is a comment, so "/opt/x # mine" adds /opt/x.
        content = TrimBlanks(content.substr(0, content.find('#')));
        // An include line needs a blank or tab right after the word. The pattern is the rest of
        // the line, trimmed.
        if (content.starts_with("include") && content.size() > 7 && (content[7] == ' ' || content[7] == '\t')) {
            const std::string pattern(TrimBlanks(content.substr(8)));
            glob_t matches{};
            // When glob fails, as it does when nothing matches, globfree is still called on the
            // structure. On success, the unique_ptr frees the matches however the loop ends.
            if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                const std::unique_ptr<glob_t, decltype(&::globfree)> owner(&matches, &::globfree);
                for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                    AddLoaderConfig(folders, matches.gl_pathv[i], depth + 1);
                }
            } else {
                ::globfree(&matches);
            }
        } else {
            // Any other line is taken as a folder; AddFolder drops blank and relative ones.
            AddFolder(folders, std::string(content));
        }
    }
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A name with a folder part is only checked as given.
std::optional<std::string> FindOn(const std::vector<std::string>& folders, const std::string& name) {
    // A relative name such as "./libx.so" is therefore checked against the current folder.
    if (name.find('/') != std::string::npos) {
        return IsFile(name) ? std::optional(name) : std::nullopt;
    }
    // Folders are tried in list order, and the first regular file wins.
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Only the tail of `text` is folded; `suffix` is compared as given, so it must already be in
// folded form.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && FoldCase(text.substr(text.size() - suffix.size())) == suffix;
}

} // namespace

std::vector<std::string> ModuleSearchFolders() {
    std::vector<std::string> folders;
    // The program's folder comes first and the executable's second, so modules beside the program
    // win over system ones.
    AddParentOf(folders, ProgramFilePath());
    AddParentOf(folders, RunningExecutablePath());
    if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH")) {
        AddPathList(folders, libraryPath);
    }
    AddLoaderConfig(folders, kLoaderConfig, 0);
    // The multiarch folders of /lib and /usr/lib come before the plain ones; on a machine with no
    // multiarch name, none are added.
    for (const std::string base : {"/lib", "/usr/lib"}) {
        if (*kMultiarch) {
            AddFolder(folders, base + "/" + kMultiarch);
        }
    }
    AddFolder(folders, "/lib");
    AddFolder(folders, "/usr/lib");
    return folders;
}

std::optional<std::string> SearchFile(const std::string& name) {
    // An empty name answers nothing instead of matching a folder.
    return name.empty() ? std::nullopt : FindOn(ModuleSearchFolders(), name);
}

std::vector<std::string> ModuleFileCandidates(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    // `folder` keeps its trailing slash: "plugins/x.dll" gives folder "plugins/" and base "x.dll".
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string base = name.substr(folder.size());
    std::vector<std::string> candidates{name};
    // A name ending in '/' has no base and is only tried as given.
    if (base.empty()) {
        return candidates;
    }
    // A ".dll" ending in any case is cut, so "X.DLL" becomes "X".
    if (EndsWithNoCase(base, ".dll")) {
        base.resize(base.size() - 4);
    }
    // For "x.dll", base "x" has neither prefix nor suffix, giving "x.dll", "libx.so", "x.so". For
    // "libfoo", only "libfoo.so" is added. For "foo.so.1", ".so." counts as the suffix, so only
    // "libfoo.so.1" is added.
    const bool hasLib = base.starts_with("lib");
    const bool hasSo = base.ends_with(".so") || base.find(".so.") != std::string::npos;
    // Skips a name already in the list, keeping every candidate unique.
    const auto add = [&](const std::string& file) {
        if (std::find(candidates.begin(), candidates.end(), folder + file) == candidates.end()) {
            candidates.push_back(folder + file);
        }
    };
    if (!hasLib && !hasSo) {
        add("lib" + base + ".so");
    }
    if (!hasSo) {
        add(base + ".so");
    } else if (!hasLib) {
        add("lib" + base);
    }
    return candidates;
}

std::optional<std::string> SearchModule(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> folders = ModuleSearchFolders();
    // Candidate order outranks folder order: "libx.so" in the last folder beats "x.so" in the
    // first.
    for (const std::string& candidate : ModuleFileCandidates(name)) {
        if (std::optional<std::string> found = FindOn(folders, candidate)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SearchModuleInFolder(const std::string& folder, const std::string& name) {
    // A name with a folder part is refused here, unlike in SearchModule, so any result lies in
    // `folder`.
    if (name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> folders;
    // A relative `folder` is dropped by AddFolder, which leaves no folder and so no result.
    AddFolder(folders, folder);
    for (const std::string& candidate : ModuleFileCandidates(name)) {
        if (std::optional<std::string> found = FindOn(folders, candidate)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace qo::platform
