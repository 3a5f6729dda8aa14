#include "common/html_color.h"

#include <charconv>

namespace qo {

namespace {

constexpr std::size_t kHtmlColorLength = 7;

} // namespace

ColorValue HtmlColorToColor(std::string_view text, ColorValue defaultColor) {
    if (text.size() != kHtmlColorLength || text[0] != '#') {
        return defaultColor;
    }
    ColorValue rgb = 0;
    const char* digits = text.data() + 1;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(digits, end, rgb, 16);
    if (error != std::errc{} || stop != end) {
        return defaultColor;
    }
    // "#RRGGBB" reads as 0xRRGGBB; the colour value keeps red in the low byte.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace qo
