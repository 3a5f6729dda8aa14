/*
 * Copies the name so getenv gets a NUL-terminated string; an unset variable and an empty value
 * both give an empty result.
 */
#include "common/env_var.h"

#include <cstdlib>

namespace qo {

std::string GetEnvVar(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : std::string();
}

} // namespace qo
