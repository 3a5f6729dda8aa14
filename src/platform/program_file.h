#pragma once

#include <string>

namespace qo::platform {

// The running program's file, from /proc/self/exe, in canonical form. Tests may put another path in its
// place (an empty text restores the real one).
std::string ProgramFilePath();
void SetProgramFilePathForTesting(const std::string& path);

// The running executable's file from /proc/self/exe, whatever tests put in place of the program file.
std::string RunningExecutablePath();

} // namespace qo::platform
