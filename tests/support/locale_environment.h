#pragma once

#include "support/temp_environment.h"

#include <memory>
#include <optional>
#include <string>

namespace qo::test {

// Sets an environment variable for the life of the object and restores its previous value (or its
// absence) afterwards.
class ScopedEnvVar {
public:
    ScopedEnvVar(std::string name, const std::string& value);
    ~ScopedEnvVar();
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A glibc locale compiled with localedef into a temporary folder and made the process environment's locale
// (LOCPATH and LC_ALL) for the life of the object. The test machine need not have the locale installed,
// only the locale sources of the "locales" package.
class CompiledLocale {
public:
    // Nothing when localedef or the locale's sources are missing; the caller skips its test then.
    static std::unique_ptr<CompiledLocale> Use(const std::string& name, const std::string& charmap);

private:
    CompiledLocale() = default;

    TempDir dir_;
    std::unique_ptr<ScopedEnvVar> locPath_;
    std::unique_ptr<ScopedEnvVar> lcAll_;
};

} // namespace qo::test
