/*
 * Provides a self-removing temporary folder and, on top of it, an environment that repoints HOME
 * and the XDG variables into that folder, saving the old values to restore them. Environments form
 * a stack through a process-wide pointer, so Current names the newest and each destructor hands
 * back its predecessor.
 */
#include "support/temp_environment.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qo::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qoca-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern becomes the created folder's name.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

const char* const kVariables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",
                                  "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",   "XDG_RUNTIME_DIR", "XDG_STATE_HOME"};

TempEnvironment* current = nullptr;

} // namespace

struct TempEnvironment::Saved {
    std::map<std::string, std::optional<std::string>> values;
    TempEnvironment* previous = nullptr;
};

TempEnvironment::TempEnvironment() : saved_(std::make_unique<Saved>()) {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // An unset variable is saved as nullopt, so the destructor unsets it rather than setting
        // it empty.
        saved_->values[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const fs::path root = dir_.Path();
    const auto set = [](const char* name, const fs::path& path) {
        fs::create_directories(path);
        setenv(name, path.c_str(), 1);
    };
    set("HOME", root / "home");
    set("XDG_CONFIG_HOME", root / "home" / ".config");
    set("XDG_DATA_HOME", root / "home" / ".local" / "share");
    set("XDG_CACHE_HOME", root / "home" / ".cache");
    set("XDG_STATE_HOME", root / "home" / ".local" / "state");
    set("XDG_CONFIG_DIRS", root / "etc" / "xdg");
    set("XDG_DATA_DIRS", root / "usr" / "share");
    set("XDG_RUNTIME_DIR", root / "run");
    // create_directories leaves the mode to the umask, so the runtime folder is narrowed to 0700
    // afterwards.
    chmod((root / "run").c_str(), 0700);
    saved_->previous = current;
    current = this;
}

TempEnvironment::~TempEnvironment() {
    for (const auto& [name, value] : saved_->values) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // Makes the previous environment Current again; this pairs up only when environments end in
    // reverse order of creation.
    current = saved_->previous;
}

TempEnvironment& TempEnvironment::Current() {
    if (!current) {
        throw std::logic_error("no temporary environment is active");
    }
    return *current;
}

} // namespace qo::test
