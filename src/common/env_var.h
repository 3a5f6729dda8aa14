#pragma once

#include <string>
#include <string_view>

namespace qo {

// The value of the environment variable, whatever its length; empty when it is not set.
std::string GetEnvVar(std::string_view name);

} // namespace qo
