/*
 * Looks a resource up by a linear scan of the build's table; the first entry whose name equals the
 * given one exactly wins.
 */
#include "common/embedded_resources.h"

#include "common/qo_exception.h"

#include <string>

namespace qo {

std::span<const std::uint8_t> GetResource(std::string_view name) {
    for (const EmbeddedResource& resource : EmbeddedResources()) {
        if (resource.Name == name) {
            return resource.Data;
        }
    }
    throw QOException("Risorsa non trovata: " + std::string(name));
}

} // namespace qo
