#include "common/qo_exception.h"
#include "common/text_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace qo {
namespace {

using Parts = std::vector<std::string>;

TEST(TextUtils, TrimAndBlank) {
    EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
    EXPECT_EQ(Trim(std::string_view("\0x\0", 3)), "x");
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_FALSE(IsBlank(" . "));
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(-2), "");
}

TEST(TextUtils, SameTextIgnoresOnlyAsciiCase) {
    EXPECT_TRUE(SameText("ltItalian", "LTITALIAN"));
    EXPECT_FALSE(SameText("ltItalian", "ltItalia"));
    EXPECT_FALSE(SameText("è", "È"));
    EXPECT_EQ(UpperCaseAscii("abz-èé"), "ABZ-èé");
}

TEST(TextUtils, PadLeftCountsCharactersAndCuts) {
    struct Case {
        std::string_view text;
        int width;
        std::string_view padded;
        std::string_view zeros;
    };
    const Case cases[] = {
        {"5", 3, "  5", "005"},
        {"  ab  ", 4, "  ab", "00ab"},
        {"abcdef", 3, "abc", "abc"},
        {"1 2", 5, "  1 2", "00102"},
        {"x", 0, "", ""},
        {"x", -1, "", ""},
        {"", 2, "  ", "00"},
        {"èé", 3, " èé", "0èé"},
        {"èéà", 2, "èé", "èé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.width));
        EXPECT_EQ(PadLeft(c.text, c.width), c.padded);
        EXPECT_EQ(PadLeftZeros(c.text, c.width), c.zeros);
    }
}

TEST(TextUtils, ReplaceCharNeedsExactlyOneCharacter) {
    EXPECT_EQ(ReplaceChar("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(ReplaceChar("a.b.c", ".", ""), "abc");
    EXPECT_EQ(ReplaceChar("caffè è", "è", "e'"), "caffe' e'");
    EXPECT_EQ(ReplaceChar("a.b", "a.", "x"), "a.b");
    EXPECT_EQ(ReplaceChar("a.b", "", "x"), "a.b");
}

TEST(TextUtils, ReplaceFirstTextFindsTheFirstInAnyCase) {
    const std::pair<std::array<const char*, 3>, const char*> cases[] = {
        {{"Lettura smart card", "SMART CARD", "HSM"}, "Lettura HSM"},
        {{"Smartcard access", "smartcard", "File"}, "File access"},
        {{"a-b-a", "A", "x"}, "x-b-a"},
        {{"abc", "", "x"}, "abc"},
        {{"abc", "d", "x"}, "abc"},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(ReplaceFirstText(arguments[0], arguments[1], arguments[2]), expected) << arguments[0];
    }
    EXPECT_EQ(FindText("Lettore PRIMO", "primo"), 8u);
}

TEST(TextUtils, CapitalizeFirstTouchesOnlyAsciiLetters) {
    EXPECT_EQ(CapitalizeFirst("errore di rete"), "Errore di rete");
    EXPECT_EQ(CapitalizeFirst("èrrore"), "èrrore");
    EXPECT_EQ(CapitalizeFirst("1a"), "1a");
    EXPECT_EQ(CapitalizeFirst(""), "");
}

TEST(TextUtils, SplitText) {
    struct Case {
        std::string_view text;
        bool keepEmpty;
        Parts parts;
    };
    const Case cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"a|b", false, {"a", "b"}},
        // The whole text is trimmed; the part after the last separator is not.
        {" a | b ", false, {"a", " b"}},
        {"a||b", true, {"a", "", "b"}},
        {"a||b", false, {"a", "b"}},
        {"a| |b", false, {"a", "b"}},
        {"a|", true, {"a", ""}},
        {"a|", false, {"a"}},
        {"|a", true, {"", "a"}},
        {"abc", false, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.keepEmpty ? " (keep empty)" : ""));
        EXPECT_EQ(SplitText(c.text, '|', c.keepEmpty), c.parts);
    }
}

TEST(TextUtils, SplitDelimitedFollowsDelimitedTextRules) {
    struct Case {
        char delimiter;
        std::string_view text;
        Parts items;
    };
    const Case cases[] = {
        {',', "a,b,c", {"a", "b", "c"}},
        {',', "", {}},
        {',', "  ", {}},
        {',', " a , b ", {"a", "b"}},
        // Blanks end an unquoted item, as the delimiter does.
        {',', "a b,c", {"a", "b", "c"}},
        {',', "a,,b", {"a", "", "b"}},
        {',', ",a", {"", "a"}},
        {',', "a,", {"a", ""}},
        {',', "a, ", {"a"}},
        {',', "\"x, y\",z", {"x, y", "z"}},
        {',', "\"say \"\"hi\"\"\",z", {"say \"hi\"", "z"}},
        {',', "\"\",z", {"", "z"}},
        // A missing closing quote keeps the rest of the text, its last character included.
        {',', "a,\"bc d", {"a", "bc d"}},
        {';', "a;b,c", {"a", "b,c"}},
        {',', "città,perché", {"città", "perché"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(SplitDelimited(c.delimiter, c.text), c.items);
    }
}

TEST(TextUtils, StartsEndsTextAndIdentifiers) {
    EXPECT_TRUE(StartsText("<?xml", "<?XML version"));
    EXPECT_FALSE(StartsText("<?xml", "<?xm"));
    EXPECT_TRUE(EndsText(".XML", "export.xml"));
    EXPECT_FALSE(EndsText(".XML", "export.xmls"));
    for (const char* name : {"a", "_1", "Settings2", "EXPERT_DLL_PKCS11"}) {
        EXPECT_TRUE(IsValidIdent(name)) << name;
    }
    for (const char* name : {"", "1x", "two words", "a-b", "perch\xC3\xA8"}) {
        EXPECT_FALSE(IsValidIdent(name)) << name;
    }
}

TEST(TextUtils, MaxOfIntegers) {
    EXPECT_EQ(MaxOfIntegers(std::vector<int>{3, -1, 7, 7}), 7);
    EXPECT_EQ(MaxOfIntegers(std::vector<int>{-5}), -5);
    EXPECT_THROW(MaxOfIntegers({}), QOException);
}

TEST(TextUtils, DecimalOrZero) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"42", 42}, {" +7 ", 7}, {"-3", -3}, {"", 0}, {"4a", 0}, {"0x10", 0}, {"True", 0}, {"99999999999", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalOrZero(c.text), c.value) << c.text;
    }
}

} // namespace
} // namespace qo
