#include "common/component_xml_format.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using testing::HasSubstr;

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
        EXPECT_THAT([&] { ParseComponentXml(nested(levels)); },
                    testing::ThrowsMessage<QOException>(HasSubstr("nests collections deeper than 64 levels")));
    }
}

} // namespace
} // namespace qo
