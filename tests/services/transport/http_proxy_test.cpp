#include "services/transport/http_client.h"

#include "support/loopback_server.h"
#include "support/settings_fixture.h"
#include "support/test_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace qo {
namespace {

using test::LoopbackServer;
using test::ProxyLogin;
using test::ScriptedAnswer;
using test::TestProxy;

TProxySlot SlotFor(const TestProxy& proxy, THttpProxyAuthentication authentication = hpNone) {
    return TProxySlot{true, "127.0.0.1", proxy.Port(), "proxy-user", "proxy-pass", authentication};
}

class HttpProxyTest : public ::testing::Test {
protected:
    HttpProxyTest() {
        test::SharedTlsIdentities().TrustTestCa();
        plain_.Answer("/plain", ScriptedAnswer(200, "plain body"));
        secure_.Answer("/secure", ScriptedAnswer(200, "secure body"));
    }

    test::SettingsEnvironment environment_;
    LoopbackServer plain_;
    LoopbackServer secure_{test::SharedTlsIdentities().Server};
};

TEST_F(HttpProxyTest, EachSchemeGoesThroughItsOwnSlot) {
    TestProxy httpProxy;
    TestProxy tunnel;
    THttpClient client;
    client.HttpProxy = SlotFor(httpProxy);
    client.WebTunnel = SlotFor(tunnel);

    std::ostringstream plainBody;
    EXPECT_EQ(
        client.Execute(THttpRequest(plain_.Url("/plain"), test::kTestAnswerLimit, test::kTestDeadlineMs), plainBody)
            .Status,
        200);
    EXPECT_EQ(plainBody.str(), "plain body");
    std::ostringstream secureBody;
    const THttpResponse secure =
        client.Execute(THttpRequest(secure_.Url("/secure"), test::kTestAnswerLimit, test::kTestDeadlineMs), secureBody);
    EXPECT_EQ(secure.Status, 200);
    EXPECT_EQ(secureBody.str(), "secure body");
    EXPECT_EQ(secure.Headers.Find("Content-Length"), "11"); // the final answer's lines, not the CONNECT answer's

    ASSERT_EQ(httpProxy.Forwarded().size(), 1u);
    EXPECT_EQ(httpProxy.Forwarded()[0].Method, "GET");
    EXPECT_EQ(httpProxy.Forwarded()[0].Target, plain_.Url("/plain"));
    ASSERT_EQ(tunnel.Forwarded().size(), 1u);
    EXPECT_EQ(tunnel.Forwarded()[0].Method, "CONNECT");
    EXPECT_EQ(tunnel.Forwarded()[0].Target, "127.0.0.1:" + std::to_string(secure_.Port()));

    // With only the tunnel configured, a plain address goes direct: the tunnel never carries it.
    client.HttpProxy = TProxySlot();
    client.Execute(THttpRequest(plain_.Url("/plain"), test::kTestAnswerLimit, test::kTestDeadlineMs), plainBody);
    EXPECT_EQ(tunnel.Requests().size(), 1u);
    EXPECT_EQ(plain_.Requests().size(), 2u);
}

TEST_F(HttpProxyTest, ProxyLoginsBasicAndDigest) {
    const struct {
        ProxyLogin login;
        THttpProxyAuthentication authentication;
        const char* password;
        int status;
    } cases[] = {
        {ProxyLogin::Basic, hpBasic, "proxy-pass", 200}, {ProxyLogin::Basic, hpBasic, "wrong", 407},
        {ProxyLogin::Basic, hpNone, "proxy-pass", 407},  {ProxyLogin::Digest, hpDigest, "proxy-pass", 200},
        {ProxyLogin::Digest, hpDigest, "wrong", 407},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.login)) + " " + c.password);
        TestProxy proxy(c.login, "proxy-user", "proxy-pass");
        THttpClient client;
        client.HttpProxy = SlotFor(proxy, c.authentication);
        client.HttpProxy.Password = c.password;
        std::ostringstream body;
        EXPECT_EQ(
            client.Execute(THttpRequest(plain_.Url("/plain"), test::kTestAnswerLimit, test::kTestDeadlineMs), body)
                .Status,
            c.status);
        EXPECT_EQ(proxy.Forwarded().size(), c.status == 200 ? 1u : 0u);
    }
}

TEST_F(HttpProxyTest, NtlmProxyReceivesTheNegotiation) {
    TestProxy proxy(ProxyLogin::Ntlm, "proxy-user", "proxy-pass");
    THttpClient client;
    client.WebTunnel = SlotFor(proxy, hpNtlm);
    std::ostringstream body;
    EXPECT_THROW(
        client.Execute(THttpRequest(secure_.Url("/secure"), test::kTestAnswerLimit, test::kTestDeadlineMs), body),
        THttpError); // the tunnel is never opened
    EXPECT_TRUE(proxy.SawNtlmType1());
}

TEST_F(HttpProxyTest, OnlyTheSystemProxyModeReadsTheEnvironment) {
    TestProxy proxy;
    setenv("https_proxy", proxy.Url().c_str(), 1);
    setenv("http_proxy", proxy.Url().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    THttpClient client;
    std::ostringstream body;
    EXPECT_EQ(client.Execute(THttpRequest(secure_.Url("/secure"), test::kTestAnswerLimit, test::kTestDeadlineMs), body)
                  .Status,
              200);
    EXPECT_TRUE(proxy.Requests().empty());

    client.UseSystemProxy = true;
    EXPECT_EQ(client.Execute(THttpRequest(secure_.Url("/secure"), test::kTestAnswerLimit, test::kTestDeadlineMs), body)
                  .Status,
              200);
    EXPECT_EQ(
        client.Execute(THttpRequest(plain_.Url("/plain"), test::kTestAnswerLimit, test::kTestDeadlineMs), body).Status,
        200);
    ASSERT_EQ(proxy.Forwarded().size(), 2u);
    EXPECT_EQ(proxy.Forwarded()[0].Method, "CONNECT");
    EXPECT_EQ(proxy.Forwarded()[1].Target, plain_.Url("/plain"));
}

} // namespace
} // namespace qo
