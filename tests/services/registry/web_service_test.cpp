/*
 * Tests for the Web service: parsing of authentication names, decoding of stored user and password
 * values, and the XML configuration built from a Services.ini section plus proxy values in the
 * current user's registry. Each case writes a section, builds a fresh registry through Service,
 * and inspects the resulting TQOWebService.
 */
#include "services/registry/web_service.h"

#include "common/base64_codec.h"
#include "common/stored_data_codec.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_type_table.h"
#include "services/registration/orvanta_ra_service.h"
#include "services/registry/service_registry.h"
#include "support/file_fixtures.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qo {
namespace {

class WebServiceTest : public testing::Test {
protected:
    // Replaces the whole Services.ini with the given text and rebuilds the registry before adding
    // a Web service with a fixed URL, so each call sees only that section. Returns null if the
    // added service is not a TQOWebService.
    std::shared_ptr<TQOWebService> Service(const std::string& section) {
        test::WriteFileBytes(settings_.ProgramFolder() + "Services.ini", section);
        services_ = std::make_unique<TQOServices>(&session_, skIniFile, ServiceTypeTable());
        auto service = services_->AddService({"Web", &TQOWebService::ClassInfo, "https://web.example/ws"});
        return std::dynamic_pointer_cast<TQOWebService>(service);
    }

    test::SettingsEnvironment settings_;
    test::FakeSettingSession session_;
    std::unique_ptr<TQOServices> services_;
};

// Case is ignored but nothing else is: a leading space or an "at" prefix, like an empty or unknown
// name, gives atNone.
TEST(ParseAuthenticationTest, KnownNamesInAnyCaseElseNone) {
    const std::pair<const char*, TAuthenticationType> cases[] = {
        {"basicEmbed", atBasicEmbed}, {"BASICEMBED", atBasicEmbed}, {"basic", atBasic}, {"Basic", atBasic},
        {"basicProxy", atBasicProxy}, {"basicproxy", atBasicProxy}, {"", atNone},       {"none", atNone},
        {" basic", atNone},           {"atBasic", atNone},          {"digest", atNone},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(TQOWebService::ParseAuthentication(text), expected) << text;
    }
}

// The same value goes into Username and Password in three stored forms (plain, tagged by
// EncodeStoredPassword, and that tagged text in Base64), and each must decode to the original; an
// empty value stays empty.
TEST_F(WebServiceTest, StoredUserAndPasswordFormsAreDecoded) {
    const std::string tagged = EncodeStoredPassword("s3cret:é", 0);
    const std::pair<std::string, std::string> cases[] = {
        {"plain pass", "plain pass"},
        {tagged, "s3cret:é"},
        {Base64EncodeText(tagged, false), "s3cret:é"},
        {"", ""},
    };
    for (const auto& [stored, expected] : cases) {
        const auto service = Service("[Web]\nUsername=" + stored + "\nPassword=" + stored + "\n");
        EXPECT_EQ(service->GetUsername(), expected) << stored;
        EXPECT_EQ(service->GetPassword(), expected) << stored;
    }
}

// A timeout appears only when it reads as a number of zero or more: 0 stays, -1 and abc are
// dropped, and " 12 " becomes 12. Proxy elements come from the registry only when Server is
// non-empty, and SendTimeout precedes ReceiveTimeout whatever the section's order.
TEST_F(WebServiceTest, ConfigDocumentCarriesAddressProxyAndValidTimeouts) {
    struct Case {
        const char* proxyServer;
        const char* section;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "", "<Config><Url>https://web.example/ws</Url></Config>"},
        {nullptr, "ConnectTimeout=0\nSendTimeout=-1\nReceiveTimeout=abc\n",
         "<Config><Url>https://web.example/ws</Url><ConnectTimeout>0</ConnectTimeout></Config>"},
        {"proxy.example", "ReceiveTimeout=7000\nSendTimeout= 12 \n",
         "<Config><Url>https://web.example/ws</Url><ProxyServer>proxy.example</ProxyServer><ProxyPort>3128</ProxyPort>"
         "<ProxyUsername>pu</ProxyUsername><ProxyPassword>pp</ProxyPassword>"
         "<ProxyAuthentication>paDigest</ProxyAuthentication><SendTimeout>12</SendTimeout>"
         "<ReceiveTimeout>7000</ReceiveTimeout></Config>"},
    };
    // Only Server changes between cases, so the first two cases show that the other proxy values
    // are left out while Server is empty.
    platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    const std::string proxyKey = "Software\\Orvanta\\Quillora\\Proxy";
    hive.WriteDword(proxyKey, "Port", 3128);
    hive.WriteString(proxyKey, "UserName", "pu");
    hive.WriteString(proxyKey, "Password", "pp");
    hive.WriteString(proxyKey, "Authentication", "paDigest");
    for (const Case& c : cases) {
        hive.WriteString(proxyKey, "Server", c.proxyServer ? c.proxyServer : "");
        const auto service = Service(std::string("[Web]\n") + c.section);
        std::ostringstream text;
        service->GetConfigXml().document_element().print(text, "", pugi::format_raw);
        EXPECT_EQ(text.str(), c.expected) << c.section;
    }
}

// The existing Url element gets new text instead of a second element, and the second
// SetConfigInteger overwrites the Slot element the first one appended.
TEST_F(WebServiceTest, ConfigValuesReplaceTheFirstChildOrAppendOne) {
    const auto service = Service("[Web]\n");
    service->SetConfigValue("Url", "https://other.example/");
    service->SetConfigInteger("Slot", -2);
    service->SetConfigInteger("Slot", 3);
    std::ostringstream text;
    service->GetConfigXml().document_element().print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(), "<Config><Url>https://other.example/</Url><Slot>3</Slot></Config>");
}

} // namespace
} // namespace qo
