/*
 * Checks HtmlColorToColor: only "#" followed by exactly six hex digits is parsed, with red placed
 * in the low byte, so "#123456" gives 0x563412. Any other text, such as a missing "#", five or
 * seven digits, a non-hex character, a sign, a "0x" prefix, an empty string or a lone "#", returns
 * the default.
 */
#include "common/html_color.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(HtmlColor, RedLandsInTheLowByte) {
    // The default differs from every parsed colour, so a fallback cannot be mistaken for a parsed
    // value.
    constexpr ColorValue kDefault = 0x12345678;
    struct Case {
        std::string_view text;
        ColorValue color;
    };
    const Case cases[] = {
        {"#FF0000", 0x0000FF}, {"#00ff80", 0x80FF00}, {"#123456", 0x563412},  {"#000000", 0},
        {"FF0000", kDefault},  {"#12345", kDefault},  {"#1234567", kDefault}, {"#GG0000", kDefault},
        {"#+12345", kDefault}, {"#0x1234", kDefault}, {"", kDefault},         {"#", kDefault},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlColorToColor(c.text, kDefault), c.color) << c.text;
    }
}

} // namespace
} // namespace qo
