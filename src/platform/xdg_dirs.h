#pragma once

#include <string>
#include <vector>

namespace qo::platform {

// The XDG base folders, read from the environment at each call (no trailing "/"). Relative values are
// ignored, as the XDG rules ask. Empty when no home folder can be found.
std::string HomeFolder();                 // $HOME, else the user's entry in the password database
std::string XdgConfigHome();              // $XDG_CONFIG_HOME, default ~/.config
std::string XdgDataHome();                // $XDG_DATA_HOME, default ~/.local/share
std::vector<std::string> XdgConfigDirs(); // $XDG_CONFIG_DIRS, default /etc/xdg
std::string XdgRuntimeDir();              // $XDG_RUNTIME_DIR; empty when it is not set: it has no default

} // namespace qo::platform
