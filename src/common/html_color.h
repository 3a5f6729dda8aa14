#pragma once

#include <cstdint>
#include <string_view>

namespace qo {

// A Windows colour value: red in the low byte, then green, then blue.
using ColorValue = std::uint32_t;

// The colour of an HTML colour text "#RRGGBB" (hexadecimal digits of either case); the default for any
// other text.
ColorValue HtmlColorToColor(std::string_view text, ColorValue defaultColor);

} // namespace qo
