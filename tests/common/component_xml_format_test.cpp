#include "common/component_xml_format.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>

namespace qo {
namespace {

using testing::HasSubstr;

// Counts what the XML parser takes from the heap while it lives.
class ParserAllocations {
public:
    ParserAllocations() {
        bytes_ = 0;
        allocate_ = pugi::get_memory_allocation_function();
        pugi::set_memory_management_functions(Count, pugi::get_memory_deallocation_function());
    }
    ~ParserAllocations() { pugi::set_memory_management_functions(allocate_, pugi::get_memory_deallocation_function()); }
    ParserAllocations(const ParserAllocations&) = delete;
    ParserAllocations& operator=(const ParserAllocations&) = delete;

    static std::size_t Bytes() { return bytes_; }

private:
    static void* Count(std::size_t size) {
        bytes_ += size;
        return allocate_(size);
    }

    static inline std::size_t bytes_ = 0;
    static inline pugi::allocation_function allocate_ = nullptr;
};

std::string Repeated(std::string_view text, std::size_t times) {
    std::string repeated;
    repeated.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// The ASCII text in code units of `width` bytes, little- or big-endian.
std::string InUnits(std::string_view ascii, std::size_t width, bool bigEndian) {
    std::string units;
    units.reserve(ascii.size() * width);
    for (const char c : ascii) {
        std::string unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        units += unit;
    }
    return units;
}

TEST(ComponentXmlFormatTest, WritesOneElementPerPropertyUnderARootNamedAfterTheClass) {
    const TComponentImage image{"TThing",
                                "Thing1",
                                {{"Count", std::int64_t{-3}},
                                 {"On", TIdentifier{"False"}},
                                 {"Text", std::string("a<b>&\r\n")},
                                 {"Data", TBytes{0x00, 0xAB}},
                                 {"Items", TImageItems{{{{"x", 1.5}}, {}}}}}};
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<TThing Name=\"Thing1\">\n"
              "  <Count>-3</Count>\n"
              "  <On>False</On>\n"
              "  <Text>a&lt;b&gt;&amp;&#13;\n</Text>\n"
              "  <Data>00AB</Data>\n"
              "  <Items>\n"
              "    <item>\n"
              "      <x>1.5</x>\n"
              "    </item>\n"
              "    <item />\n"
              "  </Items>\n"
              "</TThing>\n",
              WriteComponentXml(image));
    EXPECT_THAT(WriteComponentXml({"TThing", "", {}}), HasSubstr("<TThing />"));
}

TEST(ComponentXmlFormatTest, ReadsElementsAsUntypedTextAndKeepsTextsExactly) {
    const std::string texts[] = {"", "   ", "\t two \r\n lines \n", "\xC3\xA8 & <"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const TComponentImage read = ParseComponentXml(WriteComponentXml({"TThing", "", {{"Text", text}}}));
        ASSERT_EQ(1u, read.properties.size());
        EXPECT_EQ(text, std::get<TRawText>(read.properties[0].value).text);
    }

    const TComponentImage image = ParseComponentXml("<?xml version=\"1.0\"?>\n<!-- exported -->\n"
                                                    "<TThing Name=\"N\"><A><![CDATA[x<y]]></A>"
                                                    "<Items><ITEM><x>1</x></ITEM><item/></Items><Empty/></TThing>");
    EXPECT_EQ("TThing", image.className);
    EXPECT_EQ("N", image.name);
    ASSERT_EQ(3u, image.properties.size());
    EXPECT_EQ("x<y", std::get<TRawText>(image.properties[0].value).text);
    EXPECT_EQ(2u, std::get<TImageItems>(image.properties[1].value).items.size());
    EXPECT_EQ("", std::get<TRawText>(image.properties[2].value).text);
}

TEST(ComponentXmlFormatTest, RefusesWhatItCannotReadOrWrite) {
    const struct {
        const char* document;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\"?><TThing><A>1</A>", "The XML form cannot be read"},
        {"<?xml version=\"1.0\"?>", "The XML form cannot be read: No document element found"},
        {"<?xml version=\"1.0\"?><TThing><Items><row/></Items></TThing>", "where only <item> elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_THAT([&] { ParseComponentXml(c.document); }, testing::ThrowsMessage<QOException>(HasSubstr(c.message)));
    }
    EXPECT_THROW(WriteComponentXml({"TThing", "", {{"Text", std::string("a\0b", 3)}}}), QOException);
}

TEST(ComponentXmlFormatTest, CollectionsNestAtMostSixtyFourLevels) {
    const auto nested = [](int levels) {
        std::string document = "<?xml version=\"1.0\"?><TThing>";
        for (int i = 0; i < levels; ++i) {
            document += "<A><item>";
        }
        for (int i = 0; i < levels; ++i) {
            document += "</item></A>";
        }
        return document + "</TThing>";
    };
    EXPECT_NO_THROW(ParseComponentXml(nested(64)));
    for (const int levels : {65, 20000}) {
        const std::string document = nested(levels);
        const ParserAllocations allocations;
        EXPECT_THAT([&] { ParseComponentXml(document); },
                    testing::ThrowsMessage<QOException>(HasSubstr("nests collections deeper than 64 levels")));
        EXPECT_LT(allocations.Bytes(), document.size()) << "refused only once parsed";
    }
}

// The parser's tree takes many times the memory of its text: a collection of too many items is refused before
// the document is parsed, in every encoding the parser reads.
TEST(ComponentXmlFormatTest, ACollectionOfTooManyItemsIsRefusedBeforeItIsParsed) {
    const std::string utf8 =
        "<?xml version=\"1.0\"?><TThing><Points>" + Repeated("<item/>", 100000) + "</Points></TThing>";
    const struct {
        const char* encoding;
        std::string document;
    } cases[] = {
        {"UTF-8", utf8},
        {"UTF-16LE with a byte-order mark", "\xFF\xFE" + InUnits(utf8, 2, false)},
        {"UTF-16BE", InUnits(utf8, 2, true)},
        {"UTF-32LE", InUnits(utf8, 4, false)},
        {"UTF-32BE with a byte-order mark", std::string("\0\0\xFE\xFF", 4) + InUnits(utf8, 4, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const ParserAllocations allocations;
        EXPECT_THAT(
            [&] { ParseComponentXml(c.document); },
            testing::ThrowsMessage<QOException>("The collection \"Points\" holds more than 65536 items; refused"));
        EXPECT_LT(allocations.Bytes(), c.document.size()) << "refused only once parsed";
    }
}

// Only elements count: the same text in a comment, a CDATA section, a processing instruction, an attribute or the
// document type is none, and a collection's items are counted apart from another's.
TEST(ComponentXmlFormatTest, ItemsAreCountedByTheMarkupAlone) {
    const std::string items = Repeated("<item/>", 70000);
    const auto document = [&](std::size_t points) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE TThing [ <?pi > <item/> ?> <!-- it's > <item/> --> <!ENTITY e \"> "
               "<item/>\"> ]>\n"
               "<TThing Name=\"a>" +
               items + "\"><!-- " + items + " --><Text><![CDATA[" + items + "]]></Text><?note " + items + " ?>" +
               "<More>" + Repeated("<item><x a='/>'>1</x></item>", 65536) + "</More><Points>" +
               Repeated("<ITEM />", points) + "</Points></TThing>";
    };
    const TComponentImage image = ParseComponentXml(document(65536));
    ASSERT_EQ(image.properties.size(), 3u);
    EXPECT_EQ(std::get<TRawText>(image.properties[0].value).text, items);
    EXPECT_EQ(std::get<TImageItems>(image.properties[1].value).items.size(), 65536u);
    EXPECT_EQ(std::get<TImageItems>(image.properties[2].value).items.size(), 65536u);

    const std::string refused = document(65537);
    const ParserAllocations allocations;
    EXPECT_THAT([&] { ParseComponentXml(refused); },
                testing::ThrowsMessage<QOException>("The collection \"Points\" holds more than 65536 items; refused"));
    EXPECT_LT(allocations.Bytes(), refused.size()) << "refused only once parsed";
}

// Reading takes the first root element; what the parser lets follow it is not read, and not counted.
TEST(ComponentXmlFormatTest, WhatFollowsTheRootIsNotRead) {
    const std::string trailing = "<Other>" + Repeated("<item/>", 65537) + "</Other>";
    for (const std::string root : {"<TThing/>", "<TThing><A>1</A></TThing>"}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(ParseComponentXml("<?xml version=\"1.0\"?>" + root + trailing).className, "TThing");
    }
}

} // namespace
} // namespace qo
