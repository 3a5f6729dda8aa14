#include "common/component_xml_format.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <chrono>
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

// Collections nested the given number of levels, with the text between the innermost item's tags.
std::string NestedCollections(int levels, std::string_view innermost = "") {
    std::string nested;
    for (int i = 0; i < levels; ++i) {
        nested += "<A><item>";
    }
    nested += innermost;
    for (int i = 0; i < levels; ++i) {
        nested += "</item></A>";
    }
    return nested;
}

TEST(ComponentXmlFormatTest, CollectionsNestAtMostSixtyFourLevels) {
    const auto nested = [](int levels) {
        return "<?xml version=\"1.0\"?><TThing>" + NestedCollections(levels) + "</TThing>";
    };
    // The deepest form that reads: a property in the innermost item of 64 levels.
    const TComponentImage deepest =
        ParseComponentXml("<?xml version=\"1.0\"?><TThing>" + NestedCollections(64, "<x>1</x>") + "</TThing>");
    const TImageItem* item = &std::get<TImageItems>(deepest.properties.at(0).value).items.at(0);
    for (int level = 1; level < 64; ++level) {
        item = &std::get<TImageItems>(item->at(0).value).items.at(0);
    }
    ASSERT_EQ(item->size(), 1u);
    EXPECT_EQ(std::get<TRawText>(item->at(0).value).text, "1");
    // Elements in an ignore section of the document type are no collections at all.
    EXPECT_EQ(ParseComponentXml("<?xml version=\"1.0\"?><!DOCTYPE TThing [<![IGNORE[ " + NestedCollections(100) +
                                " ]]>]><TThing/>")
                  .className,
              "TThing");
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

// A collection's name is read once, whatever its length: reading it once per item would take minutes for a name of
// 1 MiB, where reading the document takes milliseconds. A refusal shows the start of the name.
TEST(ComponentXmlFormatTest, ALongCollectionNameIsReadOnce) {
    const std::string name(1024 * 1024, 'P');
    const auto document = [&](std::size_t items) {
        return "<?xml version=\"1.0\"?><TThing><" + name + ">" + Repeated("<item/>", items) + "</" + name +
               "></TThing>";
    };
    constexpr auto kGenerousBound = std::chrono::seconds(10);

    const std::string taken = document(65536);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::get<TImageItems>(ParseComponentXml(taken).properties.at(0).value).items.size(), 65536u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGenerousBound);

    const std::string refused = document(65537);
    start = std::chrono::steady_clock::now();
    EXPECT_THAT(
        [&] { ParseComponentXml(refused); },
        testing::ThrowsMessage<QOException>("The collection \"" + std::string(64, 'P') +
                                            " [... 1048512 bytes more]\" holds more than 65536 items; refused"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGenerousBound);
}

// Markup that the scan lets through, here a root of millions of properties, still cannot make the parser's tree
// outgrow its budget.
TEST(ComponentXmlFormatTest, AFormWhoseTreeWouldPassTheBudgetIsRefused) {
    const std::string document = "<?xml version=\"1.0\"?><TThing>" + Repeated("<a/>", 5'000'000) + "</TThing>";
    EXPECT_THAT(
        [&] { ParseComponentXml(document); },
        testing::ThrowsMessage<QOException>("The XML form needs more than 256 MiB of memory to be read; refused"));
}

// Only elements count, read as the parser reads the markup: the same text in a comment, a CDATA section, a processing
// instruction, an attribute or the document type is none, and a collection's items are counted apart from another's.
// The parser builds a tree for every element at the top, so a collection after the root counts too.
TEST(ComponentXmlFormatTest, ItemsAreCountedByTheMarkupAlone) {
    const std::string decoys = Repeated("<item/>", 70000);
    // The document is the text before, the items of "Points", the text after; reading it gives the root's properties.
    const struct {
        const char* markup;
        std::string before;
        std::string after;
        std::size_t rootProperties;
    } cases[] = {
        {"comments, CDATA, processing instructions, attributes, another collection",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE TThing [ <?pi > <item/> ?> <!-- it's > <item/> --> <!ENTITY e \"> "
         "<item/>\"> ]>\n<TThing Name=\"a>" +
             decoys + "\"><!-- " + decoys + " --><Text><![CDATA[" + decoys + "]]></Text><?note " + decoys + " ?>" +
             "<More>" + Repeated("<item><x a='/>'>1</x></item>", 65536) + "</More><Points>",
         "</Points></TThing>", 3},
        {"an ignore section with a quote in the document type",
         "<?xml version=\"1.0\"?><!DOCTYPE TThing [<![IGNORE[ ' ]]>]><TThing><Points>", "</Points></TThing>", 1},
        {"nested conditional sections and quotes in the document type",
         "<?xml version=\"1.0\"?><!DOCTYPE TThing [<![INCLUDE[ <![IGNORE[ ]]> \" ]]> <!ELEMENT TThing ANY> "
         "\"]]>\" 'a>b' <!ENTITY e '<!--'> '<?' ]><TThing><Points>",
         "</Points></TThing>", 1},
        {"quoted text in the internal subset",
         "<?xml version=\"1.0\"?><!DOCTYPE TThing [<!ENTITY e 'x'> '<!--' ]><TThing><Points>", "</Points></TThing>", 1},
        {"a collection after an empty root", "<?xml version=\"1.0\"?><TThing/><Points>", "</Points>", 0},
        {"a collection after a root with properties", "<?xml version=\"1.0\"?><TThing><A>1</A></TThing><Points>",
         "</Points>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        const TComponentImage image = ParseComponentXml(c.before + Repeated("<ITEM />", 65536) + c.after);
        EXPECT_EQ(image.className, "TThing");
        ASSERT_EQ(image.properties.size(), c.rootProperties);
        for (const TImageProperty& property : image.properties) {
            if (const auto* items = std::get_if<TImageItems>(&property.value)) {
                EXPECT_EQ(items->items.size(), 65536u) << property.name;
            }
        }

        const std::string refused = c.before + Repeated("<ITEM />", 65537) + c.after;
        const ParserAllocations allocations;
        EXPECT_THAT(
            [&] { ParseComponentXml(refused); },
            testing::ThrowsMessage<QOException>("The collection \"Points\" holds more than 65536 items; refused"));
        EXPECT_LT(allocations.Bytes(), refused.size()) << "refused only once parsed";
    }
}

} // namespace
} // namespace qo
