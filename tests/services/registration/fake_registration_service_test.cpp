// The fake registration service is what every client test trusts, so its own checks are tested here with
// requests written by hand, without the client.

#include "support/fake_registration_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <openssl/cms.h>
#include <openssl/x509.h>

namespace qo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Wraps the parameters in a SOAP 1.1 envelope whose body holds one element: the operation under
// the prefix m:, bound to the given namespace. Only the envelope and m: prefixes are declared. The
// third argument lets a case put the operation in a namespace other than the service's.
std::string Rewritten(const std::string& operation, const std::string& parameters,
                      const std::string& space = QOCA_RA_NAMESPACE) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><m:" +
           operation + " xmlns:m=\"" + space + "\">" + parameters + "</m:" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

RecordedRequest Post(const std::string& body) {
    // Builds a request with the headers the fake accepts: a POST to /ws with an empty quoted
    // SOAPAction. Tests change these headers by position, so Content-Type must stay at index 0 and
    // SOAPAction at index 1.
    return {"POST", "/ws", {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}}, body};
}

// The text of the result elements of an answer, or the faultstring of a fault.
struct Reply {
    int Status;
    pugi::xml_document Document;
    // Collects the first text child of every element named return anywhere in the answer, in
    // document order. A return that holds only child elements gives an empty string.
    std::vector<std::string> Returns() const {
        std::vector<std::string> texts;
        for (const pugi::xpath_node& node : Document.select_nodes("//return")) {
            texts.emplace_back(node.node().child_value());
        }
        return texts;
    }
    // pugixml gives an empty string for a null node. So an answer without faultstring, or a body
    // that did not parse, reads as an empty fault.
    std::string Fault() const { return Document.select_node("//faultstring").node().child_value(); }
};

std::unique_ptr<Reply> Call(FakeRegistrationService& fake, const RecordedRequest& request) {
    // The request goes straight to Handle, with no network between, so each check tests only the
    // fake's own rules.
    const ScriptedAnswer answer = fake.Handle(request);
    auto reply = std::make_unique<Reply>();
    reply->Status = answer.Status;
    // The parse result is not checked: a body that is not XML leaves an empty document, whose
    // Returns is empty and whose Fault is "".
    reply->Document.load_string(answer.Body.c_str());
    return reply;
}

std::unique_ptr<Reply> Call(FakeRegistrationService& fake, const std::string& operation,
                            const std::string& parameters = {}) {
    // Shorthand for a well-formed call: the accepted headers around the rewritten form of the
    // operation, with no parameters by default.
    return Call(fake, Post(Rewritten(operation, parameters)));
}

std::string SignText(const TestIdentity& signer, const std::string& text, const EVP_MD* digest, bool cades) {
    // Returns the base64 of a CMS signature over the text. With cades false the fake refuses it
    // for lacking signing-certificate-v2, as a refusal case below shows.
    return FakeRegistrationService::EncodeBase64(SignChallengeCms(signer, text, digest, cades));
}

std::string Pkcs10(TestKeyType keyType, const std::string& subject = {}, bool attribute = false,
                   const EVP_MD* digest = EVP_sha256()) {
    // By default a base64 PKCS#10 request with no subject, no attributes and SHA-256. Each
    // argument lets one refusal case break exactly one of these rules.
    return FakeRegistrationService::EncodeBase64(MakeCertificateRequest(keyType, subject, attribute, digest));
}

TestCertificateOptions Holder(const std::string& name, const std::string& keyUsage) {
    TestCertificateOptions options;
    options.commonName = name;
    options.keyUsage = keyUsage;
    return options;
}

std::string Csr(const std::string& type, const std::string& pkcs10) {
    // Inside each csr, certificateType comes before pkcs10.
    return "<csr><certificateType>" + type + "</certificateType><pkcs10>" + pkcs10 + "</pkcs10></csr>";
}

std::string GoodRequests() {
    // The pair the fake accepts: SOTTOSCRIZIONE first with a 2048-bit RSA key, then AUTENTICAZIONE
    // with a 1024-bit key. Swapping them, or giving SOTTOSCRIZIONE 1024 bits, is refused below.
    return Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa2048)) + Csr("AUTENTICAZIONE", Pkcs10(TestKeyType::Rsa1024));
}

class FakeRegistrationServiceTest : public ::testing::Test {
protected:
    // Members are built in declaration order: fake_ takes pki_ and holder_ is issued by pki_, so
    // pki_ must stay first.
    TestPki pki_;
    FakeRegistrationService fake_{pki_};
    TestIdentity holder_ = pki_.Issue(Holder("Holder", "digitalSignature"));

    std::string Token() {
        // Runs the two-step login. requestSession's challenge is signed by holder_ with SHA-256 in
        // CAdES form and sent to initSession, whose first result is the token. at(0) throws if
        // either answer has no result, and gtest reports that as a failure.
        const std::string challenge = Call(fake_, "requestSession")->Returns().at(0);
        const std::string signedChallenge = SignText(holder_, challenge, EVP_sha256(), true);
        return Call(fake_, "initSession", "<signedChallenge>" + signedChallenge + "</signedChallenge>")
            ->Returns()
            .at(0);
    }
};

TEST_F(FakeRegistrationServiceTest, RefusesCallsNotInTheRewrittenForm) {
    struct Case {
        const char* name;
        RecordedRequest request;
        const char* problem;
    };
    // Each case starts from an accepted request and breaks one thing: the method, the SOAPAction
    // value (the operation name instead of ""), or the content type (the SOAP 1.2 one).
    RecordedRequest get = Post(Rewritten("requestSession", ""));
    get.Method = "GET";
    RecordedRequest soapAction = Post(Rewritten("requestSession", ""));
    soapAction.Headers[1].second = "requestSession";
    RecordedRequest contentType = Post(Rewritten("requestSession", ""));
    contentType.Headers[0].second = "application/soap+xml; charset=utf-8";
    const Case cases[] = {
        {"GET", get, "method GET"},
        {"SOAPAction", soapAction, "SOAPAction requestSession"},
        {"content type", contentType, "content type"},
        {"unprefixed operation",
         Post("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><requestSession xmlns=\"" +
              std::string(QOCA_RA_NAMESPACE) + "\"/></S:Body></S:Envelope>"),
         "not m: in the target namespace"},
        {"other namespace", Post(Rewritten("requestSession", "", "urn:other")), "not m: in the target namespace"},
        {"empty declaration left",
         Post(Rewritten("getCertificateRenew", R"(<authenticationToken XMLNS="">AA==</authenticationToken>)")),
         "empty default namespace"},
        {"qualified parameter",
         Post(Rewritten("getCertificateRenew", "<m:authenticationToken>AA==</m:authenticationToken>")),
         "unexpected parameter"},
        {"misspelt parameter", Post(Rewritten("finalizeRenew", "<lraId/><deviceCode>1</deviceCode>")),
         "unexpected parameter element \"lraId\""},
        {"scalar parameter missing", Post(Rewritten("finalizeRenew", "<deviceCode>1</deviceCode>")),
         "\"lraid\" written 0 times"},
        {"not XML", Post("not xml"), "no SOAP 1.1 envelope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = Call(fake_, c.request);
        EXPECT_EQ(reply->Status, 500);
        EXPECT_THAT(reply->Fault(), HasSubstr(c.problem));
        // fake_ keeps its violations across cases, so Contains only needs the current problem to
        // be among them. Every refused call must also answer 500 with the problem in its
        // faultstring.
        EXPECT_THAT(fake_.Violations(), Contains(HasSubstr(c.problem)));
    }
}

TEST_F(FakeRegistrationServiceTest, AsksForTheAccountWhenOneIsSet) {
    FakeRegistrationOptions options;
    options.User = "utente";
    options.Password = "segreto";
    fake_.SetOptions(options);
    RecordedRequest request = Post(Rewritten("requestSession", ""));
    // With an account set, a request without Authorization gets 401 and so does one with the wrong
    // password. Only the right user:password in Basic form gets 200, and none of these calls
    // counts as a violation.
    EXPECT_EQ(Call(fake_, request)->Status, 401);
    request.Headers.emplace_back("Authorization", "Basic " + FakeRegistrationService::EncodeBase64("utente:altro"));
    EXPECT_EQ(Call(fake_, request)->Status, 401);
    request.Headers.back().second = "Basic " + FakeRegistrationService::EncodeBase64("utente:segreto");
    EXPECT_EQ(Call(fake_, request)->Status, 200);
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(FakeRegistrationServiceTest, SelfServiceRenewalIssuesTheRequestedCertificates) {
    const std::string token = Token();
    const std::string tokenElement = "<authenticationToken>" + token + "</authenticationToken>";
    // Before getCertificateRenew has been called with this token, enrollCerts with no csr has
    // nothing to hand back.
    EXPECT_THAT(Call(fake_, "enrollCerts", tokenElement)->Fault(), HasSubstr("no certificates are waiting"));
    // The purposes come in the order DS then CNS, the same order GoodRequests sends its
    // SOTTOSCRIZIONE and AUTENTICAZIONE requests.
    EXPECT_THAT(Call(fake_, "getCertificateRenew", tokenElement)->Returns(), ElementsAre("DS", "CNS"));

    const auto issued = Call(fake_, "enrollCerts", tokenElement + GoodRequests());
    ASSERT_EQ(issued->Status, 200) << issued->Fault();
    std::vector<std::string> shape;
    // Each result becomes one line: its purpose, then each object's type, with the key usage of
    // each issued certificate in brackets.
    for (const pugi::xpath_node& content : issued->Document.select_nodes("//return")) {
        std::string line = content.node().child_value("purpose");
        for (pugi::xml_node object : content.node().children("objects")) {
            line += std::string(" ") + object.child_value("objectType");
            if (std::string_view(object.child_value("objectType")) == "X509Cert") {
                const std::string der = *FakeRegistrationService::DecodeBase64(object.child_value("content"));
                // d2i_X509 moves the cursor it is given past the parsed bytes, so a separate
                // pointer is passed rather than der's own data.
                const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
                X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
                ASSERT_TRUE(certificate);
                // The certificate must verify with the public key of the fake's issuing CA;
                // X509_verify returns 1 only on success.
                EXPECT_EQ(X509_verify(certificate.get(), X509_get0_pubkey(fake_.IssuingCa().certificate.get())), 1);
                // The nonRepudiation bit gives "(nr)" and any other key usage gives "(ds,ke)", so
                // the expected shape requires that only DS carries nonRepudiation.
                line += X509_get_key_usage(certificate.get()) & KU_NON_REPUDIATION ? "(nr)" : "(ds,ke)";
            }
        }
        shape.push_back(line);
    }
    EXPECT_THAT(shape, ElementsAre("DS X509Cert(nr) PersonalData", "CNS X509Cert(ds,ke) Image NetLink"));

    // Issued but not finalised: the contents wait for the token.
    EXPECT_THAT(Call(fake_, "enrollCerts", tokenElement)->Returns().size(), 2u);
    // finalizeRenewSelf ends the renewal: FinalizedCount rises to 1 and the token is no longer
    // known, so getCertificateRenew with it faults.
    EXPECT_EQ(Call(fake_, "finalizeRenewSelf", tokenElement)->Status, 200);
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    EXPECT_THAT(Call(fake_, "getCertificateRenew", tokenElement)->Fault(), HasSubstr("unknown authentication token"));
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(FakeRegistrationServiceTest, TakesChallengesSignedWithACertificateItIssued) {
    // A holder issued by the fake's own issuing CA, rather than by the test root, must also be
    // able to log in.
    holder_ = TestPki::IssueBy(fake_.IssuingCa(), Holder("Renewed Holder", "digitalSignature"));
    EXPECT_FALSE(Token().empty());
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(FakeRegistrationServiceTest, RefusesChallengesNotSignedAsAgreed) {
    const TestPki otherPki("Other Root CA");
    const TestIdentity stranger = otherPki.Issue(Holder("Stranger", "digitalSignature"));
    struct Case {
        const char* name;
        const TestIdentity* signer;
        const EVP_MD* digest;
        bool cades;
        bool issuedChallenge;
        const char* fault;
    };
    // Every case asks for a fresh challenge, so only the named defect can cause the refusal. The
    // last case signs a fixed text the service never issued.
    const Case cases[] = {
        {"another CA", &stranger, EVP_sha256(), true, true, "does not verify"},
        {"SHA-1", &holder_, EVP_sha1(), true, true, "SHA-256"},
        {"no signing-certificate-v2", &holder_, EVP_sha256(), false, true, "signing-certificate-v2"},
        {"not a challenge", &holder_, EVP_sha256(), true, false, "no challenge of this service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string challenge = Call(fake_, "requestSession")->Returns().at(0);
        const std::string text = c.issuedChallenge ? challenge : "ABCDEF";
        const auto reply =
            Call(fake_, "initSession",
                 "<signedChallenge>" + SignText(*c.signer, text, c.digest, c.cades) + "</signedChallenge>");
        EXPECT_EQ(reply->Status, 500);
        EXPECT_THAT(reply->Fault(), HasSubstr(c.fault));
    }
}

TEST_F(FakeRegistrationServiceTest, RefusesRequestsNotMadeAsAgreed) {
    const std::string tokenElement = "<authenticationToken>" + Token() + "</authenticationToken>";
    const std::string cns = Csr("AUTENTICAZIONE", Pkcs10(TestKeyType::Rsa1024));
    std::string wrapped = Pkcs10(TestKeyType::Rsa2048);
    // Inserting CRLF after 64 characters splits the base64 over two lines but keeps it decodable,
    // so only the one-line rule is broken.
    wrapped.insert(64, "\r\n");
    struct Case {
        const char* name;
        std::string requests;
        const char* fault;
    };
    // The reversed order and a lone AUTENTICAZIONE both fail the same in-order check, since
    // SOTTOSCRIZIONE must come first.
    const Case cases[] = {
        {"subject", Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa2048, "Mario")) + cns, "has a subject"},
        {"1024-bit signature key", Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa1024)) + cns, "not RSA of 2048 bits"},
        {"attributes", Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa2048, "", true)) + cns, "has attributes"},
        {"SHA-1", Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa2048, "", false, EVP_sha1())) + cns,
         "sha256WithRSAEncryption"},
        {"line breaks", Csr("SOTTOSCRIZIONE", wrapped) + cns, "one line"},
        {"order", cns + Csr("SOTTOSCRIZIONE", Pkcs10(TestKeyType::Rsa2048)), "in order"},
        {"purpose missing", cns, "in order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Call(fake_, "enrollCerts", tokenElement + c.requests)->Fault(), HasSubstr(c.fault));
    }
}

TEST_F(FakeRegistrationServiceTest, ScriptedAnswersComeFirstAndInOrder) {
    // Scripted answers queue per operation and are used first in, first out: first the fault, then
    // the literal HTML. Only when the queue is empty does the fake answer on its own, with a
    // 32-character challenge.
    fake_.Script("requestSession", fake_.FaultAnswer("busy", 5, "x"));
    FakeRegistrationAnswer literal;
    literal.Status = 500;
    literal.ContentType = "text/html";
    literal.Body = "<html>down</html>";
    fake_.Script("requestSession", literal);

    const auto fault = Call(fake_, "requestSession");
    EXPECT_EQ(fault->Fault(), "busy");
    // local-name() is used because the detail element's prefix is not fixed. FaultAnswer's second
    // argument appears as its error member.
    EXPECT_STREQ(fault->Document.select_node("//detail/*[local-name()='WSException']/error").node().child_value(), "5");
    // Handle is called directly to compare the raw HTML body, which Call would only try to parse.
    const ScriptedAnswer html = fake_.Handle(Post(Rewritten("requestSession", "")));
    EXPECT_EQ(html.Status, 500);
    EXPECT_EQ(html.Body, "<html>down</html>");
    EXPECT_EQ(Call(fake_, "requestSession")->Returns().at(0).size(), 32u);
    // Operations records every call, whether it was scripted or not.
    EXPECT_THAT(fake_.Operations(), ElementsAre("requestSession", "requestSession", "requestSession"));
}

TEST_F(FakeRegistrationServiceTest, RegistrationOfficeDevicesInBothArrayForms) {
    // Each array form is tried with 0, 1 and 2 devices. WrappedItems puts each device in an item
    // under requestedDevice; RepeatedElements repeats requestedDevice itself.
    for (const DefaultArrayForm form : {DefaultArrayForm::RepeatedElements, DefaultArrayForm::WrappedItems}) {
        for (const int count : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(count) + (form == DefaultArrayForm::WrappedItems ? " wrapped" : ""));
            FakeRegistrationOptions options;
            options.LarDevices = count;
            options.ArrayForm = form;
            fake_.SetOptions(options);
            const auto holder = Call(fake_, "getRenewApprovedDeviceListByOwner",
                                     "<lraid/><deviceCode>C1</deviceCode><expiryPeriod>0</expiryPeriod>");
            const char* path =
                form == DefaultArrayForm::WrappedItems ? "//return/requestedDevice/item" : "//return/requestedDevice";
            EXPECT_EQ(holder->Document.select_nodes(path).size(), static_cast<std::size_t>(count));
        }
    }
    const auto renewed =
        Call(fake_, "renewSmartCardCerts", "<lraid/>" + GoodRequests() + "<deviceCode>C1</deviceCode>");
    EXPECT_EQ(renewed->Returns().size(), 2u) << renewed->Fault();
    // A renewal is finalised once; a second finalizeRenew for the same device finds nothing to
    // finalise.
    EXPECT_EQ(Call(fake_, "finalizeRenew", "<lraid/><deviceCode>C1</deviceCode>")->Status, 200);
    EXPECT_THAT(Call(fake_, "finalizeRenew", "<lraid/><deviceCode>C1</deviceCode>")->Fault(),
                HasSubstr("no renewal to finalise"));
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

} // namespace
} // namespace qo::test
