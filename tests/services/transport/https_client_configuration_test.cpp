#include "core/settings/setting_options.h"
#include "services/transport/http_client.h"
#include "support/loopback_server.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const TProxySlot kEarlierSlot{true, "earlier.example", 1, "earlier", "earlier-password", hpDigest};

class HttpsClientConfigurationTest : public ::testing::Test {
protected:
    test::SettingsEnvironment environment_;
    test::FakeSettingSession session_;
    TSettingOptions settings_{&session_, skIniFile, environment_.ProgramFolder() + "qoca_setting.ini"};
};

TEST_F(HttpsClientConfigurationTest, TheAddressSchemeChoosesTheOneSlotThatIsClearedAndFilled) {
    const struct {
        const char* address;
        const char* server;
        const char* port;
        const char* authentication;
        const char* socketTimeout;
        bool httpSlot;
        bool proxyOn;
        THttpProxyAuthentication expectedAuthentication;
    } cases[] = {
        {"http://svc.example/x", "proxy.example", "8080", "paBasic", "2500", true, true, hpBasic},
        {"https://svc.example/x", "proxy.example", "8080", "paBasic", "2500", false, true, hpBasic},
        {"svc.example/no-scheme", "proxy.example", "8080", "paDigest", "2500", true, true, hpDigest},
        {"HTTP://svc.example/", "proxy.example", "8080", "paNTLM", "2500", true, true, hpNtlm},
        {"https://svc.example/", "proxy.example", "8080", "paNTLM", "2500", false, true, hpNtlm},
        {"https://svc.example/", "proxy.example", "8080", "paNone", "2500", false, true, hpNone},
        // A stored name that is no member reads as -1, which the mapping turns into none.
        {"http://svc.example/", "proxy.example", "8080", "paUnknown", "2500", true, true, hpNone},
        {"http://svc.example/", "   ", "8080", "paBasic", "0", true, false, hpNone},
        {"https://svc.example/", "proxy.example", "0", "paBasic", "0", false, false, hpNone},
        {"://not an address", "proxy.example", "8080", "paBasic", "0", false, true, hpBasic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The session's parameters stand for the settings; a session answers a name's first value.
        test::FakeSettingSession session;
        for (const auto& [name, value] : {std::pair{"Proxy.Server", c.server},
                                          {"Proxy.Port", c.port},
                                          {"Proxy.Authentication", c.authentication},
                                          {"Http.SocketTimeout", c.socketTimeout},
                                          {"Proxy.UserName", "proxy-user"},
                                          {"Proxy.Password", "proxy-secret"}}) {
            session.SetParam(name, value);
        }
        const TSettingOptions settings(&session, skIniFile, settings_.IniPath());
        THttpClient client;
        client.HttpProxy = kEarlierSlot;
        client.WebTunnel = kEarlierSlot;
        client.Timeouts = {5000, 5000, 5000};

        settings.ConfigureHTTPSClient(client, c.address);

        const TProxySlot& configured = c.httpSlot ? client.HttpProxy : client.WebTunnel;
        const TProxySlot& other = c.httpSlot ? client.WebTunnel : client.HttpProxy;
        EXPECT_EQ(other, kEarlierSlot);
        const TProxySlot expected = c.proxyOn ? TProxySlot{true,         c.server,       std::stoi(c.port),
                                                           "proxy-user", "proxy-secret", c.expectedAuthentication}
                                              : TProxySlot();
        EXPECT_EQ(configured, expected);
        const int timeout = std::stoi(c.socketTimeout);
        EXPECT_EQ(client.Timeouts, (THttpTimeouts{timeout, timeout, timeout}));
    }
    const std::string log = environment_.LogText();
    EXPECT_THAT(log,
                HasSubstr("TSettingOptions.ConfigureHTTPSClient : Class=THttpClient , Url=http://svc.example/x\n"));
    EXPECT_THAT(log, HasSubstr(" - Proxy configuration\n"));
    EXPECT_THAT(log, Not(HasSubstr("proxy-secret")));
}

TEST_F(HttpsClientConfigurationTest, TheLoggerIsAttachedByAnHttpCallAndStays) {
    THttpClient client;
    settings_.ConfigureHTTPSClient(client, "https://svc.example/");
    EXPECT_FALSE(client.OnSslError);
    settings_.ConfigureHTTPSClient(client, "http://svc.example/");
    ASSERT_TRUE(client.OnSslError);
    settings_.ConfigureHTTPSClient(client, "https://user:secret@svc.example/");
    ASSERT_TRUE(client.OnSslError);
    EXPECT_THAT(environment_.LogText(), HasSubstr("Url=https://user:***@svc.example/\n"));
    EXPECT_THAT(environment_.LogText(), Not(HasSubstr("secret")));

    // A real handshake with an untrusted server: the client's own fatal alert reaches the log.
    test::TestTlsIdentities identities;
    test::LoopbackServer server(identities.Untrusted);
    std::ostringstream body;
    EXPECT_THROW(client.Execute(THttpRequest(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs), body),
                 THttpError);
    EXPECT_THAT(environment_.LogText(), HasSubstr("SSLError : Class=THttpClient , ErrorCode=48 , Fatal=True , "
                                                  "Remote=False\n"));
}

} // namespace
} // namespace qo
