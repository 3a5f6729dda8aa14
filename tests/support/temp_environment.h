#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qo::test {

// A temporary folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as the program names folders: with a trailing "/".
    std::string Folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Points HOME and every XDG variable into a fresh temporary folder for the life of the object:
//   HOME             <root>/home
//   XDG_CONFIG_HOME  <root>/home/.config      (the user hive lives below it)
//   XDG_DATA_HOME    <root>/home/.local/share
//   XDG_CACHE_HOME   <root>/home/.cache
//   XDG_CONFIG_DIRS  <root>/etc/xdg           (the machine hive lives below it)
//   XDG_DATA_DIRS    <root>/usr/share
//   XDG_RUNTIME_DIR  <root>/run              (mode 0700)
// and removes the variables' previous values' influence; restored on destruction.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    const std::filesystem::path& Root() const { return dir_.Path(); }
    std::filesystem::path Home() const { return dir_.Path() / "home"; }
    std::filesystem::path MachineConfigDir() const { return dir_.Path() / "etc" / "xdg"; }

    // The most recently created environment of this process, for fixtures that need its folders.
    static TempEnvironment& Current();

private:
    TempDir dir_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace qo::test
