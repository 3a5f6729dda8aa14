/*
 * Tests the conversion between a component image and the platform's text form, in both directions.
 * WriteComponentText renders an image as an "object ... end" block, and ParseComponentText reads
 * such a block back into an image. Most cases write an image, check the exact text, then parse
 * that text again. This way each expectation fixes the written form and also proves it reads back
 * to the same value. Parse failures surface as QOException messages that name the line and the
 * fault, and collection nesting is capped at 64 levels.
 */
#include "common/component_text_format.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using testing::HasSubstr;

// Builds an unnamed image of class TThing with one text property, so the written form is only the
// header line, the property line and "end".
TComponentImage ImageWithText(std::string text) {
    return {"TThing", "", {{"Text", std::move(text)}}};
}

// Reads back the single property written by ImageWithText; std::get throws if the parser gave that
// property any type other than a string.
std::string TextOf(const TComponentImage& image) {
    return std::get<std::string>(image.properties.at(0).value);
}

// Covers each value kind once: integers and identifiers are written bare, and a double always
// shows a fraction or an exponent (2.0, 1e-07). Binary data go as uppercase hex on the next line,
// and each collection item gets its own item/end pair even when it is empty.
TEST(ComponentTextFormatTest, WritesThePlatformsTextForm) {
    const TComponentImage image{"TThing",
                                "Thing1",
                                {{"Count", std::int64_t{-3}},
                                 {"Ratio", 2.0},
                                 {"Small", 1e-7},
                                 {"On", TIdentifier{"True"}},
                                 {"Empty", std::string()},
                                 {"Data", TBytes{0x00, 0xAB}},
                                 {"NoData", TBytes{}},
                                 {"Items", TImageItems{{{{"x", std::int64_t{1}}}, {}}}},
                                 {"NoItems", TImageItems{}}}};
    EXPECT_EQ("object Thing1: TThing\n"
              "  Count = -3\n"
              "  Ratio = 2.0\n"
              "  Small = 1e-07\n"
              "  On = True\n"
              "  Empty = ''\n"
              "  Data = {\n"
              "    00AB}\n"
              "  NoData = {}\n"
              "  Items = <\n"
              "    item\n"
              "      x = 1\n"
              "    end\n"
              "    item\n"
              "    end>\n"
              "  NoItems = <>\n"
              "end\n",
              WriteComponentText(image));
}

// Texts are written as quoted runs of printable ASCII, with a quote doubled, joined to #n codes
// for everything else. UTF-8 is decoded to UTF-16 code units, so a character outside the basic
// plane gives two codes, while bytes that are not valid UTF-8 stay inside the quotes unchanged.
TEST(ComponentTextFormatTest, QuotesPrintableAsciiAndCodesEverythingElse) {
    const struct {
        std::string text;
        const char* written;
    } cases[] = {
        {"plain", "'plain'"},
        {"it's", "'it''s'"},
        {"a\r\nb", "'a'#13#10'b'"},
        {"\t", "#9"},
        {"perch\xC3\xA8", "'perch'#232"},     // è
        {"\xE2\x82\xAC", "#8364"},            // €
        {"\xF0\x9F\x98\x80", "#55357#56832"}, // an emoji: two UTF-16 code units
        {std::string("\0x", 2), "#0'x'"},
        {"\x7F", "#127"},
        {"\xE8", "'\xE8'"}, // no UTF-8: the byte stands as it is, so it reads back unchanged
        {"a\xC3\x28\xFF'", "'a\xC3(\xFF'''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = WriteComponentText(ImageWithText(c.text));
        EXPECT_EQ("object TThing\n  Text = " + std::string(c.written) + "\nend\n", text);
        // Parsing the written form must give back the original bytes, including the cases that
        // hold invalid UTF-8.
        EXPECT_EQ(c.text, TextOf(ParseComponentText(text)));
    }
}

// 64 a's, 64 b's and one non-ASCII character are written as three pieces joined by "+", each on
// its own indented line below "Text =". The first two pieces hold 64 characters each, and the last
// holds only the code #232.
TEST(ComponentTextFormatTest, SplitsLongTextsIntoPiecesOfSixtyFourCharacters) {
    const std::string text = std::string(64, 'a') + std::string(64, 'b') + "\xC3\xA8";
    const std::string written = WriteComponentText(ImageWithText(text));
    EXPECT_EQ("object TThing\n"
              "  Text = \n"
              "    '" +
                  std::string(64, 'a') +
                  "' +\n"
                  "    '" +
                  std::string(64, 'b') +
                  "' +\n"
                  "    #232\n"
                  "end\n",
              written);
    EXPECT_EQ(text, TextOf(ParseComponentText(written)));
    // Exactly 64 characters stay in one piece.
    EXPECT_THAT(WriteComponentText(ImageWithText(std::string(64, 'a'))), HasSubstr("Text = 'aaaa"));
}

// The reader accepts forms the writer never produces: keywords in any case, CRLF line ends,
// indentation and a space before the colon. It also takes hex integers with "$", hex character
// codes "#$41", pieces joined across lines, lowercase hex data split over lines, and a high
// surrogate with no low one after it.
TEST(ComponentTextFormatTest, ReadsWhatThePlatformWrites) {
    const TComponentImage image = ParseComponentText("  OBJECT Form1 : TThing\r\n"
                                                     "    Hex = $FF\r\n"
                                                     "    Negative = -12\r\n"
                                                     "    Big = 9223372036854775807\r\n"
                                                     "    Float = 1.500000000000000000\r\n"
                                                     "    Exp = -2.5E+003\r\n"
                                                     "    Joined = 'ab' +\r\n      'c'#$41 + #66\r\n"
                                                     "    Pair = #55357#56832'!'\r\n"
                                                     "    Lone = #55357'x'\r\n"
                                                     "    Data = {\r\n      0a0B\r\n      0C}\r\n"
                                                     "    Items = <\r\n      ITEM\r\n        x = 1\r\n      END>\r\n"
                                                     "  End\r\n");
    EXPECT_EQ("Form1", image.name);
    EXPECT_EQ("TThing", image.className);
    ASSERT_EQ(10u, image.properties.size());
    const auto& p = image.properties;
    EXPECT_EQ(std::int64_t{255}, std::get<std::int64_t>(p[0].value));
    EXPECT_EQ(std::int64_t{-12}, std::get<std::int64_t>(p[1].value));
    // 9223372036854775807 is the largest int64, so the full signed range reads without overflow.
    EXPECT_EQ(INT64_MAX, std::get<std::int64_t>(p[2].value));
    EXPECT_EQ(1.5, std::get<double>(p[3].value));
    EXPECT_EQ(-2500.0, std::get<double>(p[4].value));
    // "'ab' + 'c'#$41 + #66" joins ab, c, the code 0x41 and the code 66, giving "abcAB".
    EXPECT_EQ("abcAB", std::get<std::string>(p[5].value));
    EXPECT_EQ("\xF0\x9F\x98\x80!", std::get<std::string>(p[6].value));
    EXPECT_EQ("\xEF\xBF\xBDx", std::get<std::string>(p[7].value)) << "a lone surrogate becomes U+FFFD";
    EXPECT_EQ((TBytes{0x0A, 0x0B, 0x0C}), std::get<TBytes>(p[8].value));
    const auto& items = std::get<TImageItems>(p[9].value).items;
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("x", items[0].at(0).name);
    EXPECT_EQ("Items", p[9].name);
}

// Every byte value from 0 to 255 in one text, bytes that are not valid UTF-8 among them, must
// survive a write and a parse.
TEST(ComponentTextFormatTest, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    EXPECT_EQ(bytes, TextOf(ParseComponentText(WriteComponentText(ImageWithText(bytes)))));
}

TEST(ComponentTextFormatTest, CollectionsNestAtMostSixtyFourLevels) {
    const auto nested = [](int levels) {
        std::string text = "object TThing\n";
        for (int i = 0; i < levels; ++i) {
            text += "A = <\nitem\n";
        }
        for (int i = 0; i < levels; ++i) {
            text += "end>\n";
        }
        return text + "end\n";
    };
    EXPECT_NO_THROW(ParseComponentText(nested(64)));
    for (const int levels : {65, 100000}) {
        EXPECT_THAT(
            [&] { ParseComponentText(nested(levels)); },
            testing::ThrowsMessage<QOException>(HasSubstr("line 130: collections are nested deeper than 64 levels")));
    }
}

TEST(ComponentTextFormatTest, SyntaxErrorsNameTheLineAndTheFault) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "line 1: the text ends where \"object\" was expected"},
        {"thing TThing\nend\n", "line 1: the text does not begin with \"object\""},
        {"object TThing\n  A = 1\n", "line 3: the text ends where a property name or \"end\" was expected"},
        {"object TThing\n  A 1\nend\n", "line 2: expected \"=\" after the property name \"A\""},
        {"object TThing\n  A = 'open\nend\n", "line 2: unterminated text"},
        {"object TThing\n  A = 'x' +\nend\n", "line 3: expected a text after \"+\""},
        {"object TThing\n  A = #70000\nend\n", "line 2: expected a character code from 0 to 65535"},
        {"object TThing\n  A = 99999999999999999999\nend\n", "line 2: integer out of range"},
        {"object TThing\n  A = 12abc\nend\n", "line 2: invalid number"},
        {"object TThing\n  A = {\n 0G}\nend\n", "line 2: binary data hold other characters"},
        {"object TThing\n  A = {\n 0A\nend\n", "line 2: binary data without the closing \"}\""},
        {"object TThing\n  A = <\n    thing\n    end>\nend\n", "line 3: expected \"item\" or \">\""},
        {"object TThing\n  A = [a, b]\nend\n", "line 2: sets are not supported"},
        {"object TThing\n  object Child: TThing\n  end\nend\n", "line 2: nested objects are not supported"},
        {"object TThing\nend\nextra", "line 3: text follows the final \"end\""},
        {"object TThing\n  A =\nend\n", "line 4: the text ends where a property name or \"end\" was expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { ParseComponentText(c.text); },
                    testing::ThrowsMessage<QOException>(
                        HasSubstr("Syntax error in the component text at " + std::string(c.message))));
    }
}

} // namespace
} // namespace qo
