#pragma once

#include "platform/registry_hive.h"

#include <cstdint>
#include <string_view>

namespace qo {

// A 32-bit integer value of the registry, read as signed; the default when the hive cannot be read, the key
// or the value is missing, or the value is not a number.
std::int32_t ReadRegistryIntegerDef(platform::RegistryRoot root, std::string_view keyPath, std::string_view name,
                                    std::int32_t defaultValue);

} // namespace qo
