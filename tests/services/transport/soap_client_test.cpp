#include "services/transport/soap_client.h"

#include "platform/text_encoding.h"
#include "services/transport/service_text.h"
#include "services/transport/soap_fault.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qo {
namespace {

using platform::IsValidUtf8;

struct TestFaultBean {
    int error = 0;
    std::string message;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("error", &TestFaultBean::error), SoapField("message", &TestFaultBean::message)};
    }
};

class TestWsFault : public SoapFault {
public:
    TestWsFault(const SoapFault& fault, TestFaultBean bean) : SoapFault(fault), Bean(std::move(bean)) {}
    TestFaultBean Bean;
};

void RaiseTestWsFault(const SoapFault& fault, const pugi::xml_node& element) {
    TestFaultBean bean;
    ReadSoapValue(element, bean);
    throw TestWsFault(fault, bean);
}

constexpr SoapFaultType kTestFaults[] = {{"WSException", &RaiseTestWsFault}};
constexpr SoapPortDescriptor kTestPort{"urn:test:port", "", false, kTestFaults, {}};
constexpr SoapPortDescriptor kActionPort{"urn:archive", "Archive/", true, {}, {}};

std::string Envelope(const std::string& body) {
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

std::string Fault(const std::string& detail) {
    return Envelope(
        "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Richiesta &lt;rifiutata&gt;</faultstring>" +
        detail + "</soap:Fault>");
}

class SoapClientTest : public testing::Test {
protected:
    SoapClientTest() { tls_.TrustTestCa(); }

    test::ScriptedAnswer Xml(int status, std::string body) {
        return test::ScriptedAnswer(status, std::move(body), {{"Content-Type", "text/xml; charset=utf-8"}});
    }

    test::TestTlsIdentities tls_;
    test::LoopbackServer server_{tls_.Server};
};

TEST_F(SoapClientTest, PostsTheEnvelopeAsWrittenAndReadsTheReturns) {
    server_.Answer("/ws", Xml(200, Envelope("<ns1:echoResponse xmlns:ns1=\"urn:test:port\"><return>hi</return>"
                                            "<return>there</return></ns1:echoResponse>")));
    SoapClient client(kTestPort, server_.Url("/ws"));
    const std::string longText(1500, 'x');
    const SoapResponse response =
        client.Invoke(SoapRequestWriter(kTestPort.Namespace, "echo").Param("text", longText).Param("n", 3));
    EXPECT_EQ(response.Returns<std::string>(), (std::vector<std::string>{"hi", "there"}));
    EXPECT_EQ(response.Return<std::string>(), "hi");

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/ws");
    EXPECT_EQ(requests[0].Body,
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
              "<SOAP-ENV:Body><echo xmlns=\"urn:test:port\"><text xmlns=\"\">" +
                  longText + "</text><n xmlns=\"\">3</n></echo></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(requests[0].Header("SOAPAction"), "\"\"");
    EXPECT_EQ(requests[0].Header("Expect"), std::nullopt);
    EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
}

TEST_F(SoapClientTest, HooksSeeAndReplaceTheExchange) {
    server_.Answer("/ws", Xml(200, Envelope("<storeResponse/>")));
    SoapClient client(kActionPort, server_.Url("/ws"));
    std::string seenAnswer;
    client.OnBeforeExecute = [](std::string_view operation, std::string& envelope) {
        envelope = "<replaced op=\"" + std::string(operation) + "\"/>";
    };
    client.OnAfterExecute = [&](std::string_view, const std::string& response) {
        seenAnswer = response;
    };
    client.OnBeforePost = [](TSoapHttpRequest& request) {
        request.Headers().Add("X-Test", "1");
    };
    client.Invoke(SoapRequestWriter(kActionPort.Namespace, "store"));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Body, "<replaced op=\"store\"/>");
    EXPECT_EQ(requests[0].Header("SOAPAction"), "\"Archive/store\"");
    EXPECT_EQ(requests[0].Header("X-Test"), "1");
    EXPECT_EQ(seenAnswer, Envelope("<storeResponse/>"));

    client.OnBeforePost = [](TSoapHttpRequest&) {
        throw QOException("stopped before sending");
    };
    EXPECT_THROW(client.Invoke("store", "<x/>"), QOException);
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(SoapClientTest, FaultsRaiseTheTypeTheirDetailNames) {
    SoapClient client(kTestPort, server_.Url("/ws"));
    server_.Answer("/ws", Xml(500, Fault("")));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const TestWsFault&) {
        FAIL() << "no detail, no subclass";
    } catch (const SoapFault& fault) {
        EXPECT_STREQ(fault.what(), "Richiesta <rifiutata>");
        EXPECT_EQ(fault.FaultCode(), "soap:Server");
        EXPECT_EQ(fault.DetailName(), "");
    }

    server_.Answer("/ws", Xml(500, Fault("<detail><ns2:WSException xmlns:ns2=\"urn:test:port\"><error>5</error>"
                                         "<message>x</message></ns2:WSException></detail>")));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const TestWsFault& fault) {
        EXPECT_STREQ(fault.what(), "Richiesta <rifiutata>");
        EXPECT_EQ(fault.Bean.error, 5);
        EXPECT_EQ(fault.Bean.message, "x");
        EXPECT_EQ(fault.DetailName(), "WSException");
    }

    server_.Answer("/ws", Xml(200, Fault("<detail><Other><a>1</a></Other></detail>")));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const TestWsFault&) {
        FAIL() << "unknown detail, no subclass";
    } catch (const SoapFault& fault) {
        EXPECT_EQ(fault.DetailName(), "Other");
        EXPECT_NE(fault.DetailXml().find("<a>1</a>"), std::string::npos);
    }
}

TEST_F(SoapClientTest, AnswersWithoutAFaultThatAreNoSoapRaiseTransportErrors) {
    struct Case {
        test::ScriptedAnswer answer;
        int status;
    };
    const Case cases[] = {
        {Xml(500, "<html>Internal error</html>"), 500},
        {test::ScriptedAnswer(401, "denied", {{"WWW-Authenticate", "Basic realm=\"x\""}}), 401},
        {test::ScriptedAnswer(200, "<html><body>not soap</html>", {{"Content-Type", "text/html"}}), 200},
        {Xml(200, "<notAnEnvelope/>"), 200},
        {test::ScriptedAnswer::Redirect("/elsewhere"), 302},
        // Answers that look like results but are not what they claim.
        {Xml(301, Envelope("<opResponse><return>x</return></opResponse>")), 301},
        {Xml(302, Envelope("<opResponse><return>x</return></opResponse>")), 302},
        {Xml(200, "<!DOCTYPE e [<!ENTITY x \"y\">]>" + Envelope("<opResponse><return>&x;</return></opResponse>")), 200},
        {Xml(200, "<soap:Envelope xmlns:soap=\"urn:not-soap\"><soap:Body><opResponse><return>x</return>"
                  "</opResponse></soap:Body></soap:Envelope>"),
         200},
        {Xml(200, "<Envelope><Body><opResponse><return>x</return></opResponse></Body></Envelope>"), 200},
        {Xml(200, Envelope("<opResponse><return>caf\xe9</return></opResponse>")), 200},
        {Xml(200, Envelope("")), 200},
        {Xml(200, Envelope("<unrelatedResponse><return>x</return></unrelatedResponse>")), 200},
        {Xml(200, Envelope("<op><return>x</return></op>")), 200},
    };
    SoapClient client(kTestPort, server_.Url("/ws"));
    for (const Case& c : cases) {
        server_.Answer("/ws", c.answer);
        try {
            client.Invoke("op", "<x/>");
            ADD_FAILURE() << c.answer.Body;
        } catch (const SoapTransportError& error) {
            EXPECT_EQ(error.Status(), c.status) << c.answer.Body;
            EXPECT_TRUE(IsValidUtf8(error.what())) << c.answer.Body;
        }
    }
    EXPECT_EQ(server_.Requests().size(), std::size(cases));
}

TEST_F(SoapClientTest, Soap12AnswersAndWhitespaceValuesReadAsSent) {
    SoapClient client(kTestPort, server_.Url("/ws"));
    server_.Answer("/ws", Xml(200, "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
                                   "<opResponse><return> \t </return><return>\n</return><return/></opResponse>"
                                   "</env:Body></env:Envelope>"));
    EXPECT_EQ(client.Invoke("op", "<x/>").Returns<std::string>(), (std::vector<std::string>{" \t ", "\n", ""}));

    server_.Answer("/ws", Xml(500, "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
                                   "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
                                   "<env:Reason><env:Text xml:lang=\"it\">Servizio non disponibile</env:Text>"
                                   "</env:Reason><env:Detail><ns2:WSException xmlns:ns2=\"urn:test:port\">"
                                   "<error>7</error><message>m</message></ns2:WSException></env:Detail>"
                                   "</env:Fault></env:Body></env:Envelope>"));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const TestWsFault& fault) {
        EXPECT_STREQ(fault.what(), "Servizio non disponibile");
        EXPECT_EQ(fault.FaultCode(), "env:Receiver");
        EXPECT_EQ(fault.Bean.error, 7);
        EXPECT_EQ(fault.Bean.message, "m");
    }
}

TEST_F(SoapClientTest, AResultThatIsMissingIsAnErrorUnlessItMayBeAbsent) {
    server_.Answer("/ws", Xml(200, Envelope("<opResponse><other>1</other></opResponse>")));
    SoapClient client(kTestPort, server_.Url("/ws"));
    const SoapResponse response = client.Invoke("op", "<x/>");
    EXPECT_THROW(response.Return<std::string>(), QOException);
    EXPECT_THROW(response.Return<TSoapBinary>(), QOException);
    EXPECT_EQ(response.Return<std::optional<std::string>>(), std::nullopt);
    EXPECT_TRUE(response.Returns<std::string>().empty());
}

TEST_F(SoapClientTest, AServiceTextReachesTheCallerCutToItsLimit) {
    const std::string longText(5 * 1024 * 1024, 'e');
    server_.Answer("/ws", Xml(500, Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>\xc3\xa8" +
                                            longText + "</faultstring></soap:Fault>")));
    SoapClient client(kTestPort, server_.Url("/ws"));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const SoapFault& fault) {
        const std::string text = fault.what();
        EXPECT_LE(text.size(), kServiceTextLimit + 64);
        EXPECT_TRUE(text.starts_with("\xc3\xa8"
                                     "eee"));
        EXPECT_NE(text.find("bytes more]"), std::string::npos);
        EXPECT_TRUE(IsValidUtf8(text));
    }
}

TEST_F(SoapClientTest, AnAnswerBeyondTheLimitEndsTheCallWhileItArrives) {
    // The server would send for ever: only a limit counted while the bytes arrive ends the call.
    server_.Answer("/ws", test::ScriptedAnswer::Endless(Envelope("<opResponse><return>"), 'x'));
    SoapClient client(kTestPort, server_.Url("/ws"));
    try {
        client.Invoke("op", "<x/>");
        FAIL();
    } catch (const SoapTransportError& error) {
        // 16 MiB, written out: a changed limit must show here.
        EXPECT_NE(error.Reason().find("16777216"), std::string::npos) << error.Reason();
    }
}

TEST_F(SoapClientTest, ATricklingAnswerEndsAtTheReceiveTimeOut) {
    // A byte every 100 ms never leaves the connection silent for the receive time-out; the whole answer
    // would take a minute.
    test::ScriptedAnswer trickle =
        test::ScriptedAnswer::Trickled(std::chrono::milliseconds(100), Envelope(std::string(600, ' ')));
    server_.Answer("/ws", trickle);
    SoapClient client(kTestPort, server_.Url("/ws"));
    client.ReceiveTimeout = 1000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.Invoke("op", "<x/>"), SoapTransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(SoapClientTest, ConnectionAndTrustFailuresRaiseTransportErrors) {
    test::LoopbackServer wrongHost(tls_.WrongHost);
    test::LoopbackServer untrusted(tls_.Untrusted);
    const test::RefusingPort holder;
    const std::string refused = "https://127.0.0.1:" + std::to_string(holder.Port()) + "/ws";
    for (const std::string& endpoint : {wrongHost.Url("/ws"), untrusted.Url("/ws"), refused}) {
        SoapClient client(kTestPort, endpoint);
        client.ReceiveTimeout = 10'000;
        try {
            client.Invoke("op", "<x/>");
            ADD_FAILURE() << endpoint;
        } catch (const SoapTransportError& error) {
            EXPECT_EQ(error.Status(), 0);
            EXPECT_STRNE(error.what(), "");
        }
    }
    EXPECT_TRUE(wrongHost.Requests().empty());
    EXPECT_TRUE(untrusted.Requests().empty());

    SoapClient pinned(kTestPort, server_.Url("/ws"));
    X509* seen = nullptr;
    pinned.PeerCheck = [&](X509* certificate) {
        seen = certificate;
        return false;
    };
    EXPECT_THROW(pinned.Invoke("op", "<x/>"), SoapTransportError);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SoapClientTest, ReceiveTimeOutEndsASilentCall) {
    test::ScriptedAnswer slow = Xml(200, Envelope("<opResponse/>"));
    slow.Delay = std::chrono::milliseconds(1500);
    server_.Answer("/ws", slow);
    SoapClient client(kTestPort, server_.Url("/ws"));
    client.ReceiveTimeout = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.Invoke("op", "<x/>"), SoapTransportError);
    // The call ended on its own time-out, well before the server would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

} // namespace
} // namespace qo
