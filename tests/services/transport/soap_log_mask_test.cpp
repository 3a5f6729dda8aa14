/*
 * Tests MaskSoapSecrets, which turns a SOAP message into its log form. The content of secret
 * elements becomes eight asterisks, size-only elements show a byte count, and anything that is not
 * well-formed XML is replaced by its length. Two tables pin the exact output. The third test has
 * MaskFuzzer generate random documents and keeps those pugixml can parse. It then uses VisibleZs
 * on that real parse to bound how many 'Z' characters the log may show.
 */
#include "services/transport/soap_log_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <random>

namespace qo {
namespace {

TEST(SoapLogMaskTest, SecretElementsAreMaskedAndTheRestKept) {
    struct Case {
        const char* message;
        bool returnIsSecret;
        const char* logged;
    };
    // The rows show secret names matched across prefixes and letter case, an extAuth subtree
    // collapsed whole, and empty secret elements left as they were. They also show <return> masked
    // only when returnIsSecret is set. Comments, CDATA sections and processing instructions that
    // contain "</pin>", quotes or '>' do not end an element early. Byte counts: "<a><pin>" is 8
    // bytes, "caf\xe9" 4, "</pin>" 6 and "</a>" 4, which gives 22.
    const Case cases[] = {
        {"<a><Password>s1</Password><b>keep</b></a>", false, "<a><Password>********</Password><b>keep</b></a>"},
        {"<a><userPIN>1234</userPIN><newPIN>5678</newPIN></a>", false,
         "<a><userPIN>********</userPIN><newPIN>********</newPIN></a>"},
        {"<a><OTP>99</OTP><securitycode>7</securitycode></a>", false,
         "<a><OTP>********</OTP><securitycode>********</securitycode></a>"},
        {"<m:op xmlns:m=\"urn:x\"><AuthenticationToken>tok</AuthenticationToken><m:password "
         "a=\"x>\">p</m:password></m:op>",
         false,
         "<m:op xmlns:m=\"urn:x\"><AuthenticationToken>********</AuthenticationToken><m:password a=\"x>\">********"
         "</m:password></m:op>"},
        {"<a><extAuth><user>u</user><Password>p</Password></extAuth><z>1</z></a>", false,
         "<a><extAuth>********</extAuth><z>1</z></a>"},
        {"<a><Password></Password><Pin/><name>x</name></a>", false, "<a><Password></Password><Pin/><name>x</name></a>"},
        {"<r><return>token</return></r>", true, "<r><return>********</return></r>"},
        {"<r><return>visible</return></r>", false, "<r><return>visible</return></r>"},
        {"<a><pin><![CDATA[</pin>]]><!-- </pin> --></pin>after</a>", false, "<a><pin>********</pin>after</a>"},
        // A comment ends at the first "-->" after its "<!--"; a processing instruction at its "?>", quotes or not.
        {"<a><pin><!--></-->1234</pin></a>", false, "<a><pin>********</pin></a>"},
        {"<?x '?><r><pin>1234</pin></r><?y '?>", false, "<?x '?><r><pin>********</pin></r><?y '?>"},
        {"<r><pin><?p a=\"?>\"?>1234</pin></r>", false, "<r><pin>********</pin></r>"},
        {"<a><pin>caf\xe9</pin></a>", false, "<22 bytes, not well-formed XML>"},
        {"<a><Password>unclosed</a>", false, "<25 bytes, not well-formed XML>"},
        {"plain text", false, "<10 bytes, not well-formed XML>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskSoapSecrets(c.message, c.returnIsSecret), c.logged) << c.message;
    }
}

TEST(SoapLogMaskTest, SizeOnlyElementsShowTheSizeOfTheirBytes) {
    // Only the exact local name "Image" is size-only, so the lowercase "image" row stays as it is.
    // The count is of decoded base64 bytes, with line breaks ignored. "AQL/" gives 3 bytes and
    // "AQI=" gives 2, so the second row shows 5. An empty element shows [0 bytes]; a self-closing
    // one is kept.
    constexpr std::string_view kSizeOnly[] = {"Image"};
    const std::pair<const char*, const char*> cases[] = {
        {"<a><d:Image xmlns:d=\"urn:d\">AQL/AQ==</d:Image><name>n</name></a>",
         "<a><d:Image xmlns:d=\"urn:d\">[4 bytes]</d:Image><name>n</name></a>"},
        {"<a><Image>AQL/\r\nAQI=</Image><UserPassword>p</UserPassword></a>",
         "<a><Image>[5 bytes]</Image><UserPassword>********</UserPassword></a>"},
        {"<a><Image></Image><Image/><image>AQL/</image></a>",
         "<a><Image>[0 bytes]</Image><Image/><image>AQL/</image></a>"},
    };
    for (const auto& [message, logged] : cases) {
        EXPECT_EQ(MaskSoapSecrets(message, false, kSizeOnly), logged) << message;
    }
}

// Random documents built from secret and plain elements, comments, processing instructions, CDATA sections and
// quoted attributes, then mutated with the fragments that confuse a scanner. Every 'Z' stands inside a
// secret's content when the document is built; after a mutation, the true parse says where each one is.
// The log may show no more 'Z's than the parse finds outside secret elements.
class MaskFuzzer {
public:
    // A fixed seed replays the same document sequence on each run, so a failure repeats.
    explicit MaskFuzzer(unsigned seed) : random_(seed) {}

    std::string Document() {
        std::string out = Pick({"", "<?xml version=\"1.0\"?>", "<?pi '?>", "<!-- c -->"});
        Element(out, 0, false);
        out += Pick({"", "<?y '?>", "<!---->"});
        return Mutate(out);
    }

private:
    std::string Pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + random_() % choices.size());
    }

    // Text inside any secret is "ZZ" and elsewhere "ab". It may be wrapped in a comment,
    // processing instruction or CDATA section whose leading fragment looks like an end marker, a
    // quote or a closing tag.
    void Markup(std::string& out, bool secret) {
        const std::string fill = secret ? "ZZ" : "ab";
        switch (random_() % 5) {
        case 0:
            out += "<!--" + Pick({"", ">", "-", "</pin>", "'", "\""}) + fill + "-->";
            break;
        case 1:
            out += "<?p " + Pick({"'", "\"", ">", "<x>"}) + fill + "?>";
            break;
        case 2:
            out += "<![CDATA[" + Pick({"</pin>", "<!--", "?>", "'"}) + fill + "]]>";
            break;
        default:
            out += fill;
        }
    }

    void Element(std::string& out, int depth, bool insideSecret) {
        // About one element in three is secret. insideSecret is passed down, so at build time
        // every 'Z' lies within some secret element.
        const bool secret = random_() % 3 == 0;
        const std::string name = secret ? Pick({"pin", "ns:Password", "otp", "extAuth"}) : Pick({"a", "ns:b", "c"});
        out += "<" + name + Pick({"", " q=\">'\"", " q='\">'", " xmlns:ns=\"urn:x\""});
        if (name.starts_with("ns:")) {
            out += " xmlns:ns=\"urn:n\"";
        }
        out += ">";
        // Each element gets 0 to 3 parts. Only elements above depth 3 may hold child elements,
        // which bounds nesting.
        const int parts = static_cast<int>(random_() % 4);
        for (int i = 0; i < parts; ++i) {
            if (depth < 3 && random_() % 2 == 0) {
                Element(out, depth + 1, insideSecret || secret);
            } else {
                Markup(out, insideSecret || secret);
            }
        }
        out += "</" + name + ">";
    }

    // Inserts up to two confusing fragments at random positions. Many results stop parsing and are
    // skipped by the test. Others move a 'Z' out of its secret, which is why the bound comes from
    // the real parse and not from how the document was built.
    std::string Mutate(std::string text) {
        const int mutations = static_cast<int>(random_() % 3);
        for (int i = 0; i < mutations && !text.empty(); ++i) {
            const std::size_t at = random_() % text.size();
            text.insert(at, Pick({"<!--", "-->", "<?", "?>", "'", "\"", ">", "<![CDATA[", "]]>", "</pin>", "<pin>"}));
        }
        return text;
    }

    std::mt19937 random_;
};

// The 'Z's that the true parse finds outside secret elements.
std::size_t VisibleZs(const pugi::xml_node& node, bool inSecret) {
    std::size_t count = 0;
    const auto zs = [](std::string_view text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), 'Z'));
    };
    for (const pugi::xml_node child : node.children()) {
        std::string_view local = child.name();
        // The prefix is stripped before the name is checked, so "ns:Password" is looked up as
        // "Password".
        local = local.substr(local.find(':') == std::string_view::npos ? 0 : local.find(':') + 1);
        // Only element nodes can start a secret: a processing instruction named pin does not. Once
        // inSecret is set, it holds for the whole subtree.
        const bool secret = inSecret || (child.type() == pugi::node_element && IsSecretSoapElement(local));
        if (!secret) {
            count += zs(child.name()) + zs(child.value());
            for (const pugi::xml_attribute attribute : child.attributes()) {
                count += zs(attribute.name()) + zs(attribute.value());
            }
        }
        // The recursion goes on even under a secret. It passes secret down so that nothing beneath
        // it is counted.
        count += VisibleZs(child, secret);
    }
    return count;
}

TEST(SoapLogMaskTest, NoSecretTextSurvivesTheMaskOfAnyWellFormedDocument) {
    MaskFuzzer fuzzer(20240611);
    int wellFormed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string document = fuzzer.Document();
        pugi::xml_document parsed;
        // parse_full keeps comments, processing instructions, CDATA and the declaration as nodes,
        // so Zs in them are counted as visible.
        if (!parsed.load_string(document.c_str(), pugi::parse_full)) {
            continue;
        }
        ++wellFormed;
        const std::string logged = MaskSoapSecrets(document, false);
        const auto loggedZs = static_cast<std::size_t>(std::count(logged.begin(), logged.end(), 'Z'));
        // The log may hide more than needed, but it must not show more Zs than the parse finds
        // outside secrets. ASSERT stops at the first failing document and prints it with its log.
        ASSERT_LE(loggedZs, VisibleZs(parsed, false)) << document << "\n logged as " << logged;
    }
    // The mutations leave enough documents well-formed for the check to mean something.
    EXPECT_GT(wellFormed, 5000);
}

} // namespace
} // namespace qo
