/*
 * Tests MaskSoapSecrets, which rewrites a SOAP message for logging. Secret elements keep their
 * tags but their content becomes eight asterisks. The return element is masked only when
 * returnIsSecret is set. Elements named in an optional size-only list show their decoded byte
 * count instead. Text that is not well-formed XML is reduced to its length.
 */
#include "services/soap_log_mask.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(SoapLogMaskTest, SecretElementsAreMaskedAndTheRestKept) {
    struct Case {
        const char* message;
        bool returnIsSecret;
        const char* logged;
    };
    // Secret names match regardless of case or namespace prefix, extAuth hides all its children,
    // and empty elements stay as they are. A '>' inside an attribute, or a closing tag inside
    // CDATA or a comment, does not end the element early. Unparseable input logs only its length:
    // "<a><Password>unclosed</a>" is 25 bytes.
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
        {"<a><Password>unclosed</a>", false, "<25 bytes, not well-formed XML>"},
        {"plain text", false, "<10 bytes, not well-formed XML>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskSoapSecrets(c.message, c.returnIsSecret), c.logged) << c.message;
    }
}

TEST(SoapLogMaskTest, SizeOnlyElementsShowTheSizeOfTheirBytes) {
    constexpr std::string_view kSizeOnly[] = {"Image"};
    // The count is of decoded base64: "AQL/AQ==" has 8 characters, which decode to 6 bytes, less
    // two for the padding, giving 4. Line breaks are skipped, so "AQL/AQI=" gives 5. An empty
    // Image shows 0, a self-closing one is kept, and lowercase image is not matched.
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

} // namespace
} // namespace qo
