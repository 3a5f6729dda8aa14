/*
 * Tests the SOAP client side of `TQOWebService`, chiefly the HTTP client that CreateHTTPRIO and
 * GetHTTPRIO build. It covers endpoint and time-outs taken from the Http SocketTimeout user
 * setting, service keys and session parameters, and the choice of proxy. It also covers the
 * Authorization and Proxy-Authorization headers for each authentication kind, masked and
 * length-limited logging of exchanges, and proxy credentials. The fixture writes a `[Web]` section
 * with the given keys, builds a registry, and adds a code service named Web that points at a TLS
 * loopback server. User settings go to the CurrentUser hive under the program's key, and
 * installation values go to the LocalMachine hive.
 */
#include "services/registry/web_service.h"

#include "common/base64_codec.h"
#include "common/installation_values.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "services/transport/http_rio.h"
#include "services/transport/service_text.h"
#include "services/transport/soap_fault.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace qo {
namespace {

// Responses to initSession have their return element masked in logs, as the logging test shows.
constexpr std::string_view kSecretReturns[] = {"initSession"};
// The first field is the namespace that SoapRequestWriter takes through kPort.Namespace; it
// appears as xmlns in the logged body.
constexpr SoapPortDescriptor kPort{"urn:test:port", "", false, {}, kSecretReturns};

// A service whose request hook rewrites the envelope, as the registration service's does.
class RewritingService : public TQOWebService {
public:
    using TQOWebService::TQOWebService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
    // The hook gets the method name and the envelope text, and changes the first `<op ` and the
    // last `</op>` to the m: prefix. Both tags must be present: a find returning npos would make
    // replace throw std::out_of_range.
    void DoBeforeExecute(std::string_view, std::string& request) override {
        request.replace(request.find("<op "), 4, "<m:op ");
        request.replace(request.rfind("</op>"), 5, "</m:op>");
    }
};
// The class record gives the name shown in listings, the parent class for inheritance checks, and
// the factory the registry calls to create an instance.
constinit const ServiceClass RewritingService::ClassInfo{"RewritingService", &TQOWebService::ClassInfo,
                                                         &CreateService<RewritingService>};

class WebServiceSoapTest : public testing::Test {
protected:
    // The test CA is trusted before any client connects to the TLS loopback server.
    WebServiceSoapTest() { tls_.TrustTestCa(); }

    // The `[Web]` section has no Id, so the registry loads no item from it and the code-added Web
    // service is not refused. That service then reads its keys from the section. Because session_
    // is read here, swapping session_ before a call gives the new registry fresh parameters.
    std::shared_ptr<TQOWebService> Service(const std::string& keys,
                                           const ServiceClass& serviceClass = TQOWebService::ClassInfo) {
        test::WriteFileBytes(settings_.ProgramFolder() + "Services.ini", "[Web]\n" + keys);
        services_ = std::make_unique<TQOServices>(session_.get(), skIniFile, ServiceTypeTable());
        return std::dynamic_pointer_cast<TQOWebService>(
            services_->AddService({"Web", &serviceClass, server_.Url("/ws")}));
    }
    // These user settings are written to the CurrentUser hive under the program's key.
    static void SetUserSetting(const std::string& section, const std::string& key, const std::string& value) {
        platform::OpenHive(platform::RegistryRoot::CurrentUser)
            .WriteString("Software\\Orvanta\\Quillora\\" + section, key, value);
    }
    // Scripts a minimal SOAP reply on /ws for tests that only inspect the request or the log.
    void AnswerEmpty() {
        server_.Answer("/ws",
                       test::ScriptedAnswer(200,
                                            "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                                            "<opResponse/></S:Body></S:Envelope>",
                                            {{"Content-Type", "text/xml"}}));
    }

    test::SettingsEnvironment settings_;
    // This is held by pointer so a test can swap in a fresh session for each case.
    std::unique_ptr<test::FakeSettingSession> session_ = std::make_unique<test::FakeSettingSession>();
    std::unique_ptr<TQOServices> services_;
    test::TestTlsIdentities tls_;
    // Members are built in declaration order, so tls_ exists before its server identity is passed
    // here.
    test::LoopbackServer server_{tls_.Server};
};

// Traced cases: SocketTimeout 0 gives defaults of 10 s connect and one hour each for send and
// receive. 4000 applies to all three. A ConnectTimeout key of 0 is valid, while -1 and "abc" fall
// back to the socket value. A parameter of 250 beats the key's 7000, but an empty parameter still
// hides the key and gives the default.
TEST_F(WebServiceSoapTest, TimeoutsComeFromTheSocketSettingAndValidServiceKeys) {
    struct Case {
        const char* socketTimeout;
        const char* keys;
        const char* receiveParam;
        int connect, send, receive;
    };
    const Case cases[] = {
        {"0", "", nullptr, 10'000, 3'600'000, 3'600'000},
        {"4000", "", nullptr, 4000, 4000, 4000},
        {"0", "ConnectTimeout=0\n", nullptr, 0, 3'600'000, 3'600'000},
        {"4000", "ConnectTimeout=-1\nSendTimeout=abc\nReceiveTimeout=7000\n", nullptr, 4000, 4000, 7000},
        {"0", "ReceiveTimeout=7000\n", "250", 10'000, 3'600'000, 250},
        {"0", "ReceiveTimeout=7000\n", "", 10'000, 3'600'000, 3'600'000},
    };
    for (const Case& c : cases) {
        SetUserSetting("Http", "SocketTimeout", c.socketTimeout);
        // A fresh session for each case stops an earlier case's parameter from leaking into the
        // next.
        session_ = std::make_unique<test::FakeSettingSession>();
        if (c.receiveParam) {
            session_->SetParam("Web.ReceiveTimeout", c.receiveParam);
        }
        const auto client = Service(c.keys)->CreateHTTPRIO(kPort);
        EXPECT_EQ(client->Endpoint, server_.Url("/ws"));
        EXPECT_EQ(client->ConnectTimeout, c.connect) << c.socketTimeout << " " << c.keys;
        EXPECT_EQ(client->SendTimeout, c.send) << c.socketTimeout << " " << c.keys;
        EXPECT_EQ(client->ReceiveTimeout, c.receive) << c.socketTimeout << " " << c.keys;
    }
    // An explicit address replaces the service URL as the endpoint.
    EXPECT_EQ(Service("")->CreateHTTPRIO(kPort, "https://other.example/x")->Endpoint, "https://other.example/x");
}

// A service's time-out of 0 takes the transport's own, which is finite: a service that says nothing, or trickles,
// ends the call at the transport's receive time-out (made short here).
TEST_F(WebServiceSoapTest, AReceiveTimeOutOfZeroStillEndsTheCall) {
    const std::string envelope = "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                                 "<opResponse/></S:Body></S:Envelope>";
    // One reply waits 30 s before sending, and the other sends its body in pieces 200 ms apart.
    server_.Answer("/silent", test::ScriptedAnswer::Delayed(std::chrono::seconds(30), envelope));
    server_.Answer("/trickle", test::ScriptedAnswer::Trickled(std::chrono::milliseconds(200), envelope));
    const auto service = Service("ReceiveTimeout=0\n");
    for (const std::string& address : {server_.Url("/silent"), server_.Url("/trickle")}) {
        SCOPED_TRACE(address);
        const auto client = service->CreateHTTPRIO(kPort, address);
        EXPECT_EQ(client->ReceiveTimeout, 0);
        // A service value of 0 defers to the transport's own receive time-out, shortened here to
        // 300 ms. Both calls must fail with SoapTransportError in under 3 s, far below the 30 s
        // delay.
        client->TransportTimeouts.Receive = 300;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(client->Invoke("op", "<x/>"), SoapTransportError);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    }
}

// The client takes the settings proxy only when the server is non-blank after trimming,
// authentication is paBasic and WinInet mode is 0. Otherwise host, port and password stay empty.
TEST_F(WebServiceSoapTest, OnlyABasicProxyOutsideWinInetModeIsTheClientsOwn) {
    struct Case {
        const char* server;
        const char* authentication;
        const char* wininet;
        bool own;
    };
    const Case cases[] = {
        {"proxy.example", "paBasic", "0", true},  {" proxy.example ", "paBasic", "0", true},
        {"proxy.example", "paNone", "0", false},  {"proxy.example", "paDigest", "0", false},
        {"proxy.example", "paBasic", "1", false}, {"  ", "paBasic", "0", false},
    };
    SetUserSetting("Proxy", "Port", "3128");
    SetUserSetting("Proxy", "UserName", "proxyuser");
    SetUserSetting("Proxy", "Password", "proxy-secret");
    for (const Case& c : cases) {
        SetUserSetting("Proxy", "Server", c.server);
        SetUserSetting("Proxy", "Authentication", c.authentication);
        SetUserSetting("Expert", "HttpWininetMode", c.wininet);
        const auto client = GetHTTPRIO(nullptr, "https://ws.example/", kPort);
        EXPECT_EQ(client->ProxyHost, c.own ? "proxy.example" : "") << c.server << c.authentication << c.wininet;
        EXPECT_EQ(client->ProxyPort, c.own ? 3128 : 0);
        EXPECT_EQ(client->ProxyPassword, c.own ? "proxy-secret" : "");
    }
    // The log names the proxy host, port and user but never the proxy password.
    const std::string log = settings_.LogText();
    EXPECT_NE(log.find("GetHTTPRIO: Proxy=proxy.example:3128, Username=proxyuser"), std::string::npos);
    EXPECT_EQ(log.find("proxy-secret"), std::string::npos);
}

// Embedded credentials come from the LocalMachine installation key. Kind names match without
// regard to case. A colon and a non-ASCII letter in the password go into Basic unchanged.
// basicProxy and digest send no Authorization, and with no proxy in play no Proxy-Authorization is
// sent either.
TEST_F(WebServiceSoapTest, EachAuthenticationKindSendsExactlyItsHeader) {
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(std::string(kInstallationKeyPath), "EmbeddedAuthenticationUser", "embedded");
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(std::string(kInstallationKeyPath), "EmbeddedAuthenticationPassword", "0a1b2c");
    struct Case {
        const char* authentication;
        std::optional<std::string> header;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"BASIC", "Basic " + Base64EncodeText("mario:pàss:w", false)},
        {"basicEmbed", "Basic " + Base64EncodeText("embedded:0a1b2c", false)},
        {"basicProxy", std::nullopt},
        {"digest", std::nullopt},
    };
    AnswerEmpty();
    for (const Case& c : cases) {
        const auto service = Service(std::string("Username=mario\nPassword=pàss:w\nLogActive=1\nAuthentication=") +
                                     c.authentication + "\n");
        service->CreateHTTPRIO(kPort)->Invoke(SoapRequestWriter(kPort.Namespace, "op"));
        EXPECT_EQ(server_.Requests().back().Header("Authorization"), c.header) << c.authentication;
        EXPECT_EQ(server_.Requests().back().Header("Proxy-Authorization"), std::nullopt);
    }
    const std::string log = settings_.LogText();
    // The log names the kind and the user, never a password, the embedded secret or the encoded
    // token, and writes no line for the empty kind.
    EXPECT_NE(log.find("TQOWebService.WebNodeBeforePost: Authentication=atBasicEmbed"), std::string::npos);
    EXPECT_NE(log.find("InternetSetOption: Username=mario"), std::string::npos);
    EXPECT_EQ(log.find("Authentication=atNone"), std::string::npos);
    EXPECT_EQ(log.find("pàss"), std::string::npos);
    EXPECT_EQ(log.find("0a1b2c"), std::string::npos);
    EXPECT_EQ(log.find(Base64EncodeText("mario:pàss:w", false)), std::string::npos);

    // With the embedded password removed, basicEmbed throws a QOException naming the missing value
    // before any request goes out, so the request count is unchanged.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .DeleteValue(std::string(kInstallationKeyPath), "EmbeddedAuthenticationPassword");
    const std::size_t sent = server_.Requests().size();
    try {
        Service("Authentication=basicEmbed\n")->CreateHTTPRIO(kPort)->Invoke("op", "<x/>");
        FAIL();
    } catch (const QOException& e) {
        EXPECT_NE(std::string(e.what()).find("EmbeddedAuthenticationPassword"), std::string::npos);
    }
    EXPECT_EQ(server_.Requests().size(), sent);
}

TEST_F(WebServiceSoapTest, ExchangeIsLoggedOnlyWhenActiveAndWithEverySecretMasked) {
    server_.Answer(
        "/ws", test::ScriptedAnswer(200,
                                    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                                    "<ns:initSessionResponse xmlns:ns=\"urn:test:port\"><return>ACCESS-TOKEN</return>"
                                    "<note>kept</note></ns:initSessionResponse></S:Body></S:Envelope>",
                                    {{"Content-Type", "text/xml"}}));
    const auto call = [](TQOWebService& service) {
        service.CreateHTTPRIO(kPort)->Invoke("initSession", SoapRequestWriter(kPort.Namespace, "op")
                                                                .Param("Password", std::string("pw-1"))
                                                                .Param("userPIN", std::string("pin-2"))
                                                                .Param("newPIN", std::string("pin-3"))
                                                                .Param("OTP", std::string("otp-4"))
                                                                .Param("AuthenticationToken", std::string("tok-5"))
                                                                .Param("extAuth", std::string("ext-6"))
                                                                .Param("password", std::string())
                                                                .Param("visible", std::string("around"))
                                                                .Envelope());
    };
    // With LogActive=0, no TQOWebService line is logged at all.
    call(*Service("LogActive=0\n", RewritingService::ClassInfo));
    EXPECT_EQ(settings_.LogText().find("TQOWebService."), std::string::npos);

    call(*Service("LogActive=1\n", RewritingService::ClassInfo));
    const std::string log = settings_.LogText();
    // Every listed secret parameter and the initSession return value are masked; an empty password
    // stays empty and other elements are kept.
    for (const char* secret : {"pw-1", "pin-2", "pin-3", "otp-4", "tok-5", "ext-6", "ACCESS-TOKEN"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The logged method name is the first argument to Invoke, not the body element name.
    EXPECT_NE(log.find("TQOWebService.BeforeExecute Web: MethodName=initSession , Request=<SOAP-ENV:Envelope"),
              std::string::npos);
    // The logged request shows the `<m:op` rewrite, so the request is logged after the hook runs.
    EXPECT_NE(log.find("<m:op xmlns=\"urn:test:port\"><Password xmlns=\"\">********</Password>"), std::string::npos);
    EXPECT_NE(log.find("<password xmlns=\"\"></password><visible xmlns=\"\">around</visible></m:op>"),
              std::string::npos);
    EXPECT_NE(log.find("TQOWebService.AfterExecute Web: MethodName=initSession , Response=<S:Envelope"),
              std::string::npos);
    EXPECT_NE(log.find("<return>********</return><note>kept</note>"), std::string::npos);
}

TEST_F(WebServiceSoapTest, ALoggedMessageCarriesAtMostItsLimitOfTheServicesText) {
    // A 1 MiB note pushes the response far past the log limit.
    const std::string flood(1024 * 1024, 'f');
    server_.Answer("/ws", test::ScriptedAnswer(200,
                                               "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                               "<S:Body><opResponse><note>" +
                                                   flood + "</note></opResponse></S:Body></S:Envelope>",
                                               {{"Content-Type", "text/xml"}}));
    Service("LogActive=1\n")->CreateHTTPRIO(kPort)->Invoke(SoapRequestWriter(kPort.Namespace, "op"));
    const std::string log = settings_.LogText();
    const std::size_t line = log.find("TQOWebService.AfterExecute Web: MethodName=op , Response=<S:Envelope");
    ASSERT_NE(line, std::string::npos);
    const std::size_t lineEnd = log.find('\n', line);
    // The logged line stays within the limit plus room for its prefix, and it ends with a marker
    // counting the bytes left out.
    EXPECT_LT(lineEnd - line, kServiceMessageLogLimit + 256);
    EXPECT_NE(log.substr(line, lineEnd - line).find("bytes more]"), std::string::npos);
}

TEST_F(WebServiceSoapTest, ProxyCredentialsReachTheSettingsProxyOrTheSystemProxy) {
    // A plain loopback server stands for the proxy: it records the absolute-form request it is given.
    test::LoopbackServer proxy;
    // Port 9 on loopback is never dialled; the proxy answers for this absolute URL, which it
    // receives as the request path.
    const std::string endpoint = "http://127.0.0.1:9/ws";
    proxy.Answer(endpoint,
                 test::ScriptedAnswer(200,
                                      "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                                      "<opResponse/></S:Body></S:Envelope>",
                                      {{"Content-Type", "text/xml"}}));
    // Clearing both no_proxy spellings keeps the loopback endpoint from bypassing the environment
    // proxy.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    struct Case {
        bool settingsProxy;
        const char* authentication;
        std::optional<std::string> proxyAuthorization;
    };
    // With the system proxy, basicProxy sends the service credentials and no kind sends nothing.
    // With the settings proxy, its own pu:pp is sent unless basicProxy supplies the service
    // credentials instead.
    const Case cases[] = {
        {false, "basicProxy", "Basic " + Base64EncodeText("mario:pw", false)},
        {false, "", std::nullopt},
        {true, "", "Basic " + Base64EncodeText("pu:pp", false)},
        {true, "basicProxy", "Basic " + Base64EncodeText("mario:pw", false)},
    };
    SetUserSetting("Proxy", "Port", std::to_string(proxy.Port()));
    SetUserSetting("Proxy", "UserName", "pu");
    SetUserSetting("Proxy", "Password", "pp");
    SetUserSetting("Proxy", "Authentication", "paBasic");
    for (const Case& c : cases) {
        // A blank settings server leaves proxy choice to http_proxy, which is removed when the
        // settings proxy is in use.
        SetUserSetting("Proxy", "Server", c.settingsProxy ? "127.0.0.1" : "");
        if (c.settingsProxy) {
            unsetenv("http_proxy");
        } else {
            setenv("http_proxy", proxy.Url("").c_str(), 1);
        }
        const auto service =
            Service(std::string("Username=mario\nPassword=pw\nAuthentication=") + c.authentication + "\n");
        service->CreateHTTPRIO(kPort, endpoint)->Invoke("op", "<x/>");
        const test::RecordedRequest request = proxy.Requests().back();
        EXPECT_EQ(request.Path, endpoint);
        EXPECT_EQ(request.Header("Proxy-Authorization"), c.proxyAuthorization) << c.settingsProxy << c.authentication;
        // Credentials meant for the proxy never appear as an Authorization header.
        EXPECT_EQ(request.Header("Authorization"), std::nullopt);
    }
    // Each case reached the proxy exactly once.
    EXPECT_EQ(proxy.Requests().size(), std::size(cases));
}

} // namespace
} // namespace qo
