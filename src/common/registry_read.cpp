#include "common/registry_read.h"

#include "platform/platform_error.h"

namespace qo {

std::int32_t ReadRegistryIntegerDef(platform::RegistryRoot root, std::string_view keyPath, std::string_view name,
                                    std::int32_t defaultValue) {
    try {
        if (std::optional<std::uint32_t> value = platform::OpenHive(root).ReadDword(keyPath, name)) {
            return static_cast<std::int32_t>(*value);
        }
    } catch (const platform::PlatformError&) {
        // An unreadable hive reads like a missing value: the caller's default holds.
    }
    return defaultValue;
}

} // namespace qo
