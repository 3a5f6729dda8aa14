/*
 * Tests the table-driven SOAP serializer: a struct lists its members through SoapFields(), and
 * WriteSoapElement and ReadSoapValue walk that tuple to write and read elements of those names.
 * Enums go through an EnumNameTable specialisation, TSoapBinary travels as base64, and optionals,
 * vectors and nested structs each have their own form. The tests cover writer output and round
 * trips, how the reader treats prefixes, nil, unknown elements and array shapes, which bad values
 * throw QOException, structs marked to read leniently, and that the writer emits only XML 1.0
 * characters.
 */
#include "services/transport/soap_xml.h"

#include "common/qo_exception.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

enum TestColour : int { tcRed, tcGreen };
} // namespace
// Each entry is the wire name of the enumerator whose value is its index: tcRed is 0, so it maps
// to "red".
template <> struct EnumNameTable<TestColour> { static constexpr std::string_view Names[] = {"red", "green"}; };
namespace {

struct TestChild {
    std::string label;
    std::optional<int> size;
    // Tuple order is the order in which the writer emits members.
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("label", &TestChild::label), SoapField("size", &TestChild::size)};
    }
    bool operator==(const TestChild&) const = default;
};

struct TestHolder {
    std::string name;
    int count = 0;
    std::optional<bool> active;
    std::optional<TestColour> colour;
    std::optional<TSoapBinary> data;
    std::optional<TestChild> child;
    std::vector<std::string> tags;
    std::vector<TestChild> items;
    std::vector<int> numbers;
    // Wrapped members write one outer element holding one element per entry. tags uses the other
    // form: one "tags" element repeated per entry.
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("name", &TestHolder::name),
                          SoapField("count", &TestHolder::count),
                          SoapField("active", &TestHolder::active),
                          SoapField("colour", &TestHolder::colour),
                          SoapField("data", &TestHolder::data),
                          SoapField("child", &TestHolder::child),
                          SoapField("tags", &TestHolder::tags),
                          SoapField("items", &TestHolder::items, SoapArrayForm::Wrapped),
                          SoapField("numbers", &TestHolder::numbers, SoapArrayForm::Wrapped)};
    }
    bool operator==(const TestHolder&) const = default;
};

// EXPECT rather than ASSERT, since this helper returns a value. The root element is read into the
// holder whatever its name.
TestHolder ReadHolder(const std::string& xml) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
    TestHolder holder;
    ReadSoapValue(document.document_element(), holder);
    return holder;
}

// Optionals left unset, such as the child's size, are not written, while required members are
// written even at their defaults: count 0 and the empty numbers wrapper. '&', '<', '>' and '"' are
// escaped, and CR becomes &#xD; so that the reader's line-end handling keeps it. Tab, LF and UTF-8
// pass as they are. The bytes 01 02 FF encode as "AQL/", and wrapped items default to the element
// name "item".
TEST(SoapXmlTest, WriterSendsSetMembersInTableOrderAndEscapesText) {
    TestHolder holder;
    holder.name = "a&b <c> \"d\"\r\t\n\xc3\xa8";
    holder.active = false;
    holder.colour = tcGreen;
    holder.data = TSoapBinary{"\x01\x02\xff"};
    holder.child = TestChild{"x", std::nullopt};
    holder.tags = {"t1", "t2"};
    holder.items = {TestChild{"i", 1}};
    std::string out;
    WriteSoapElement(out, "holder", holder, " xmlns=\"\"");
    EXPECT_EQ(out, "<holder xmlns=\"\"><name>a&amp;b &lt;c&gt; &quot;d&quot;&#xD;\t\n\xc3\xa8</name><count>0</count>"
                   "<active>false</active><colour>green</colour><data>AQL/</data><child><label>x</label></child>"
                   "<tags>t1</tags><tags>t2</tags><items><item><label>i</label><size>1</size></item></items>"
                   "<numbers></numbers></holder>");
    EXPECT_EQ(ReadHolder(out), holder);
}

// The reader ignores prefixes and skips unknown elements along with everything inside them, so
// "deep" never reaches name. It trims whitespace around numbers, treats xsi:nil "true" or "1" as
// absent even when the element has content, drops nil entries from repeated tags, and reads CDATA
// as text.
TEST(SoapXmlTest, ReaderTakesAnyPrefixSkipsNilAndUnknownElements) {
    const TestHolder holder = ReadHolder(
        "<ns1:holder xmlns:ns1=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<ns1:name>n &amp; m</ns1:name><unknown><name>deep</name></unknown><count> 7 </count>"
        "<active xsi:nil=\"true\"/><colour>red</colour><child xsi:nil=\"1\"><label>gone</label></child>"
        "<q:tags xmlns:q=\"urn:q\">a</q:tags><tags xsi:nil=\"true\"/><tags><![CDATA[<b>]]></tags></ns1:holder>");
    EXPECT_EQ(holder.name, "n & m");
    EXPECT_EQ(holder.count, 7);
    EXPECT_FALSE(holder.active.has_value());
    EXPECT_EQ(holder.colour, tcRed);
    EXPECT_FALSE(holder.child.has_value());
    EXPECT_EQ(holder.tags, (std::vector<std::string>{"a", "<b>"}));
}

TEST(SoapXmlTest, DefaultFormArraysReadAsWrapperOrAsRepeatedElements) {
    const TestChild one{"a", 1};
    const TestChild two{"b", std::nullopt};
    // A wrapper's children are accepted under any element name (item or Child). A field repeated
    // with one struct per element is also accepted. A single element, an empty wrapper and an
    // absent field read as one, zero and zero entries.
    const std::pair<const char*, std::vector<TestChild>> cases[] = {
        {"<items><item><label>a</label><size>1</size></item><item><label>b</label></item></items>", {one, two}},
        {"<items><Child><label>a</label><size>1</size></Child><Child><label>b</label></Child></items>", {one, two}},
        {"<items><label>a</label><size>1</size></items><items><label>b</label></items>", {one, two}},
        {"<items><label>a</label><size>1</size></items>", {one}},
        {"<items/>", {}},
        {"", {}},
    };
    for (const auto& [xml, expected] : cases) {
        EXPECT_EQ(ReadHolder(std::string("<h>") + xml + "</h>").items, expected) << xml;
    }
    EXPECT_EQ(ReadHolder("<h><numbers><int>4</int><int>5</int></numbers></h>").numbers, (std::vector<int>{4, 5}));
    EXPECT_EQ(ReadHolder("<h><numbers>4</numbers><numbers>5</numbers></h>").numbers, (std::vector<int>{4, 5}));
}

TEST(SoapXmlTest, MalformedValuesRaiseNamingTheElement) {
    // Each throws: a non-number, a value above int's range, an empty int, a boolean spelled "yes",
    // a base64 text with a character outside the alphabet, and a non-integer in a nested struct.
    const char* cases[] = {
        "<h><count>x</count></h>",     "<h><count>99999999999</count></h>", "<h><count></count></h>",
        "<h><active>yes</active></h>", "<h><data>a$==</data></h>",          "<h><child><size>1.5</size></child></h>",
    };
    for (const char* xml : cases) {
        EXPECT_THROW(ReadHolder(xml), QOException) << xml;
    }
    // A member name this program does not know reads as absent (the service may add members).
    EXPECT_EQ(ReadHolder("<h><colour>blue</colour></h>").colour, std::nullopt);
    // Whitespace and line breaks inside base64 are skipped before decoding.
    EXPECT_EQ(ReadHolder("<h><data> AQ\r\nL/ </data></h>").data, TSoapBinary{"\x01\x02\xff"});
}

struct TestLenient {
    std::string label;
    int count = 0;
    TestColour colour = tcRed;
    std::vector<TestChild> items;
    static constexpr bool SoapReadLeniently = true;
    static constexpr auto SoapFields() {
        // The fourth argument sets the element name of each wrapped item in place of the default
        // "item".
        return std::tuple{SoapField("label", &TestLenient::label), SoapField("count", &TestLenient::count),
                          SoapField("colour", &TestLenient::colour),
                          SoapField("items", &TestLenient::items, SoapArrayForm::Wrapped, "TestChild")};
    }
};

TEST(SoapXmlTest, WrappedItemsCarryTheNameTheFieldGivesThem) {
    TestLenient value;
    value.items = {TestChild{"a", 1}, TestChild{"b", std::nullopt}};
    std::string out;
    WriteSoapElement(out, "v", value);
    EXPECT_EQ(out, "<v><label></label><count>0</count><colour>red</colour><items><TestChild><label>a</label><size>1"
                   "</size></TestChild><TestChild><label>b</label></TestChild></items></v>");
}

TEST(SoapXmlTest, ALenientStructReadsEveryMemberThatIsWellFormed) {
    pugi::xml_document document;
    // count and colour are malformed here, yet the read still fills label. The two bad members end
    // at 0 and tcRed, not at the 5 and tcGreen set before the read.
    ASSERT_TRUE(document.load_string("<v><count>many</count><colour>blue</colour><label>kept</label>"
                                     "<items><TestChild><label>a</label><size>x</size></TestChild></items></v>"));
    TestLenient value;
    value.count = 5;
    value.colour = tcGreen;
    ReadSoapValue(document.document_element(), value);
    EXPECT_EQ(value.label, "kept");
    EXPECT_EQ(value.count, 0);
    EXPECT_EQ(value.colour, tcRed);
    // Leniency is the struct's own: the items are no lenient type, so a bad member drops the whole array.
    EXPECT_TRUE(value.items.empty());
}

// XML 1.0's Char rule, checked on the written bytes with every character reference expanded.
bool IsXml10Text(std::string_view text) {
    // Tab, LF and CR are the only characters allowed below 0x20. Surrogates, U+FFFE and U+FFFF are
    // excluded, and nothing above U+10FFFF is allowed.
    const auto isChar = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    for (std::size_t at = 0; at < text.size();) {
        // A character reference is checked by its numeric value, decimal or hexadecimal after
        // "&#x", and skipped through its ';'.
        if (text.substr(at).starts_with("&#")) {
            const std::size_t end = text.find(';', at);
            const bool hex = text[at + 2] == 'x';
            const std::string digits(text.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)));
            if (!isChar(static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)))) {
                return false;
            }
            at = end + 1;
            continue;
        }
        // The loop relies on NextUtf8 moving at past the character it decodes; a sequence that is
        // not UTF-8 ends the check as false.
        const std::optional<char32_t> c = platform::NextUtf8(text, at);
        if (!c || !isChar(*c)) {
            return false;
        }
    }
    return true;
}

TEST(SoapXmlTest, WriterSendsOnlyWhatXmlCanCarryAndNamesTheElementOfAnythingElse) {
    std::vector<std::string> values;
    // Every single byte is placed between 'a' and 'b'. Then come three valid multibyte sequences
    // and several that UTF-8 or XML 1.0's Char rule excludes.
    for (int byte = 0; byte < 256; ++byte) {
        values.push_back("a" + std::string(1, static_cast<char>(byte)) + "b");
    }
    for (const char* sequence : {"\xc3\xa8", "\xef\xbf\xbd", "\xf0\x9f\x98\x80", "\xc0\x80", "\xed\xa0\x80",
                                 "\xef\xbf\xbe", "\xef\xbf\xbf", "\xc3", "\xf4\x90\x80\x80"}) {
        values.push_back(std::string("a") + sequence + "b");
    }
    int written = 0;
    for (const std::string& value : values) {
        TestHolder holder;
        holder.child = TestChild{value, std::nullopt};
        std::string out;
        // A value is either written, and must then be XML 1.0 text that reads back unchanged, or
        // refused with a message that quotes "label". A refusal is allowed only for values that
        // are not XML text.
        try {
            WriteSoapElement(out, "holder", holder);
            ++written;
            EXPECT_TRUE(IsXml10Text(out)) << out;
            EXPECT_EQ(ReadHolder(out).child->label, value);
        } catch (const QOException& e) {
            EXPECT_NE(std::string(e.what()).find("\"label\""), std::string::npos) << e.what();
            EXPECT_FALSE(IsXml10Text(value)) << "refused although XML carries it: " << value;
        }
    }
    // Tab, LF, CR, the 95 printable ASCII characters, DEL, and the three valid sequences.
    EXPECT_EQ(written, 3 + 95 + 1 + 3);
}

} // namespace
} // namespace qo
