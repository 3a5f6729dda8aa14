/*
 * Tests SoapClient against a local TLS loopback server that returns scripted answers and records
 * each request it receives. A client is bound to a SoapPortDescriptor and an endpoint. Invoke
 * posts an envelope, built by SoapRequestWriter or passed as a string, and runs the
 * OnBeforeExecute, OnBeforePost and OnAfterExecute hooks around the exchange. It returns a
 * SoapResponse or throws: SOAP faults become SoapFault, or the subclass registered for the fault's
 * detail element. Non-SOAP answers, connection errors, certificate failures and time-outs become
 * SoapTransportError.
 */
#include "services/soap_client.h"

#include "services/soap_fault.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qo {
namespace {

// SoapFields maps the child elements error and message onto the members, and ReadSoapValue uses
// that mapping to fill the bean.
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

// Raiser registered for the WSException detail: it fills the bean from the detail element and
// throws the subclass, which still carries the base fault's code and string.
void RaiseTestWsFault(const SoapFault& fault, const pugi::xml_node& element) {
    TestFaultBean bean;
    ReadSoapValue(element, bean);
    throw TestWsFault(fault, bean);
}

// Detail names mapped to raisers; a detail name missing from this table yields a plain SoapFault.
constexpr SoapFaultType kTestFaults[] = {{"WSException", &RaiseTestWsFault}};
// As the tests below check, kTestPort sends an empty quoted SOAPAction, while kActionPort's
// SOAPAction is "Archive/" followed by the operation name.
constexpr SoapPortDescriptor kTestPort{"urn:test:port", "", false, kTestFaults, {}};
constexpr SoapPortDescriptor kActionPort{"urn:archive", "Archive/", true, {}, {}};

std::string Envelope(const std::string& body) {
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

// The fault string is escaped XML, and the client unescapes it, so what() reads "Richiesta
// <rifiutata>".
std::string Fault(const std::string& detail) {
    return Envelope(
        "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Richiesta &lt;rifiutata&gt;</faultstring>" +
        detail + "</soap:Fault>");
}

class SoapClientTest : public testing::Test {
protected:
    // Trusts the test CA so the client accepts the certificate presented by tls_.Server.
    SoapClientTest() { tls_.TrustTestCa(); }

    test::ScriptedAnswer Xml(int status, std::string body) {
        return test::ScriptedAnswer(status, std::move(body), {{"Content-Type", "text/xml; charset=utf-8"}});
    }

    // tls_ is declared before server_ so it is built first, since server_ takes tls_.Server in its
    // initializer.
    test::TestTlsIdentities tls_;
    test::LoopbackServer server_{tls_.Server};
};

TEST_F(SoapClientTest, PostsTheEnvelopeAsWrittenAndReadsTheReturns) {
    server_.Answer("/ws", Xml(200, Envelope("<ns1:echoResponse xmlns:ns1=\"urn:test:port\"><return>hi</return>"
                                            "<return>there</return></ns1:echoResponse>")));
    SoapClient client(kTestPort, server_.Url("/ws"));
    // A 1500-character parameter makes the body large, and the header checks below confirm that no
    // Expect header is sent with it.
    const std::string longText(1500, 'x');
    const SoapResponse response =
        client.Invoke("echo", SoapRequestWriter(kTestPort.Namespace, "echo").Param("text", longText).Param("n", 3));
    // Returns collects every return element in order, while Return gives only the first.
    EXPECT_EQ(response.Returns<std::string>(), (std::vector<std::string>{"hi", "there"}));
    EXPECT_EQ(response.Return<std::string>(), "hi");

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/ws");
    // Parameters are written as unqualified children, each with xmlns="", inside an operation
    // element in the port namespace, and the writer's output reaches the wire unchanged.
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
    server_.Answer("/ws", Xml(200, Envelope("<r/>")));
    SoapClient client(kActionPort, server_.Url("/ws"));
    std::string seenAnswer;
    // The hook receives the operation name and may rewrite the envelope before it is sent; here it
    // replaces the envelope whole.
    client.OnBeforeExecute = [](std::string_view operation, std::string& envelope) {
        envelope = "<replaced op=\"" + std::string(operation) + "\"/>";
    };
    client.OnAfterExecute = [&](std::string_view, const std::string& response) {
        seenAnswer = response;
    };
    client.OnBeforePost = [](TSoapHttpRequest& request) {
        request.Headers().Add("X-Test", "1");
    };
    client.Invoke("store", SoapRequestWriter(kActionPort.Namespace, "store"));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Body, "<replaced op=\"store\"/>");
    EXPECT_EQ(requests[0].Header("SOAPAction"), "\"Archive/store\"");
    EXPECT_EQ(requests[0].Header("X-Test"), "1");
    // OnAfterExecute sees the raw response text, envelope included.
    EXPECT_EQ(seenAnswer, Envelope("<r/>"));

    // An exception from OnBeforePost propagates out of Invoke and stops the post, so the server
    // still counts one request.
    client.OnBeforePost = [](TSoapHttpRequest&) {
        throw QOException("stopped before sending");
    };
    EXPECT_THROW(client.Invoke("store", "<x/>"), QOException);
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(SoapClientTest, FaultsRaiseTheTypeTheirDetailNames) {
    SoapClient client(kTestPort, server_.Url("/ws"));
    server_.Answer("/ws", Xml(500, Fault("")));
    // A fault with no detail raises the base SoapFault with an empty DetailName. The derived catch
    // comes first so that a wrongly chosen subclass would be caught and reported.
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

    // With a WSException detail in the port namespace, the registered raiser runs and the bean
    // holds the parsed values.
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

    // A fault raises even with status 200, and an unknown detail keeps its name and raw XML in the
    // base exception.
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
    // None of these answers carries a SOAP fault, so each becomes a transport error carrying the
    // HTTP status. The 302 is not followed, since the server logs exactly one request per case.
    const Case cases[] = {
        {Xml(500, "<html>Internal error</html>"), 500},
        {test::ScriptedAnswer(401, "denied", {{"WWW-Authenticate", "Basic realm=\"x\""}}), 401},
        {test::ScriptedAnswer(200, "<html><body>not soap</html>", {{"Content-Type", "text/html"}}), 200},
        {Xml(200, "<notAnEnvelope/>"), 200},
        {test::ScriptedAnswer::Redirect("/elsewhere"), 302},
    };
    SoapClient client(kTestPort, server_.Url("/ws"));
    for (const Case& c : cases) {
        server_.Answer("/ws", c.answer);
        try {
            client.Invoke("op", "<x/>");
            ADD_FAILURE() << c.status;
        } catch (const SoapTransportError& error) {
            EXPECT_EQ(error.Status(), c.status);
        }
    }
    EXPECT_EQ(server_.Requests().size(), std::size(cases));
}

TEST_F(SoapClientTest, ConnectionAndTrustFailuresRaiseTransportErrors) {
    test::LoopbackServer wrongHost(tls_.WrongHost);
    test::LoopbackServer untrusted(tls_.Untrusted);
    const test::RefusingPort holder;
    const std::string refused = "https://127.0.0.1:" + std::to_string(holder.Port()) + "/ws";
    // A host name mismatch, an untrusted issuer and a refused connection each fail before any HTTP
    // exchange. So Status is 0, the message is not empty, and neither server records a request.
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
    // PeerCheck receives the server's certificate, and returning false rejects a server the normal
    // trust check accepts, so no request is sent.
    pinned.PeerCheck = [&](X509* certificate) {
        seen = certificate;
        return false;
    };
    EXPECT_THROW(pinned.Invoke("op", "<x/>"), SoapTransportError);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SoapClientTest, ReceiveTimeOutEndsASilentCall) {
    test::ScriptedAnswer slow = Xml(200, Envelope("<r/>"));
    // The server holds its answer for 1500 ms, well past the client's receive time-out set below.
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
