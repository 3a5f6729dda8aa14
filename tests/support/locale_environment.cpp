/*
 * Runs tests under a chosen glibc locale without installing it. ScopedEnvVar saves and later
 * restores one variable, and Use compiles the locale into its own temporary folder, then points
 * LOCPATH at that folder and LC_ALL at the compiled name.
 */
#include "support/locale_environment.h"

#include <cstdlib>
#include <filesystem>

namespace qo::test {

ScopedEnvVar::ScopedEnvVar(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* previous = std::getenv(name_.c_str())) {
        // The value is copied because the buffer that getenv returns may change once setenv runs.
        previous_ = previous;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvVar::~ScopedEnvVar() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::unique_ptr<CompiledLocale> CompiledLocale::Use(const std::string& name, const std::string& charmap) {
    auto locale = std::unique_ptr<CompiledLocale>(new CompiledLocale());
    const std::string localeName = name + "." + charmap;
    const std::filesystem::path output = locale->dir_.Path() / localeName;
    // The temporary folder's name holds only safe characters, so it can stand in a shell command.
    const std::string command =
        "localedef -i '" + name + "' -f '" + charmap + "' '" + output.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::is_directory(output)) {
        return nullptr;
    }
    // Members are destroyed in reverse order, so LC_ALL and then LOCPATH are restored before dir_
    // removes the folder they point at.
    locale->locPath_ = std::make_unique<ScopedEnvVar>("LOCPATH", locale->dir_.Path().string());
    locale->lcAll_ = std::make_unique<ScopedEnvVar>("LC_ALL", localeName);
    return locale;
}

} // namespace qo::test
