#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qo {

// A file compiled into the program (resources/certificates/, resources/cursors/), by the name of its file without
// the extension.
struct EmbeddedResource {
    std::string_view Name;
    std::span<const std::uint8_t> Data;
};

// Every embedded resource; the build writes the table.
std::span<const EmbeddedResource> EmbeddedResources();

// The bytes of the resource of that name (matched exactly); raises QOException for a name that none has.
std::span<const std::uint8_t> GetResource(std::string_view name);

} // namespace qo
