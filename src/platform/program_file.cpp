/*
 * Answers the program file's path from a test override held in a guarded value, and otherwise from
 * the canonical target of /proc/self/exe.
 */
#include "platform/program_file.h"

#include "platform/guarded_value.h"

#include <filesystem>

namespace qo::platform {

namespace {

// Empty: the real program file.
GuardedValue<std::string>& Override() {
    static GuardedValue<std::string> path({});
    return path;
}

} // namespace

std::string ProgramFilePath() {
    std::string path = Override().Get();
    return path.empty() ? RunningExecutablePath() : path;
}

std::string RunningExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::canonical("/proc/self/exe", error);
    // A link that cannot be resolved yields empty text rather than an exception, so
    // ProgramFilePath is then empty too.
    return error ? std::string() : path.string();
}

void SetProgramFilePathForTesting(const std::string& path) {
    Override().Set(path);
}

} // namespace qo::platform
