#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace qo::platform {
namespace {

TEST(TextEncodingTest, Utf8IsValidatedStrictly) {
    const std::pair<std::string, bool> cases[] = {
        {"plain ascii", true},       {"città € 😀", true},     {"\xC3", false},         // truncated
        {"\xC0\xAF", false},         {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false}, // overlong, surrogate
        {"\xF4\x90\x80\x80", false}, {"Perch\xE9", false},    {"\x80", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
    }
}

TEST(TextEncodingTest, Windows1252ConvertsBothWays) {
    const std::string all = [] {
        std::string bytes;
        for (int b = 1; b < 256; ++b) {
            bytes += static_cast<char>(b);
        }
        return bytes;
    }();
    // Every byte has a character, the undefined ones included, and comes back as it was.
    EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
    EXPECT_EQ(Windows1252ToUtf8("\x80 \x9C \xE8 \x81"), "€ œ è \xC2\x81");
    EXPECT_EQ(Utf8ToWindows1252("però €"), "per\xF2 \x80");
    EXPECT_EQ(Utf8ToWindows1252("Ω"), std::nullopt);
    EXPECT_EQ(Utf8ToWindows1252("\xC3"), std::nullopt);
}

TEST(TextEncodingTest, Utf16LittleEndianConvertsBothWays) {
    const std::string text = "città 😀";
    const std::string utf16 = Utf8ToUtf16Le(text);
    EXPECT_EQ(utf16, std::string("c\0i\0t\0t\0\xE0\0 \0\x3D\xD8\x00\xDE", 16));
    EXPECT_EQ(Utf16LeToUtf8(utf16), text);
    // An unpaired surrogate and an odd last byte are replaced, not dropped.
    EXPECT_EQ(Utf16LeToUtf8(std::string("a\0\x3D\xD8"
                                        "b",
                                        5)),
              "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace qo::platform
