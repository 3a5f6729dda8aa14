// Every operation of the registration port against the fake service over loopback HTTPS: the request text
// the service receives after rewriting, and answers as a typical service writes them.

#include "services/quillora_services.h"

#include "common/byte_array.h"
#include "services/orvanta_ra_service.h"
#include "services/service_registry.h"
#include "services/soap_fault.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace qo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono;

// The TLS setup runs before the fake starts serving, so the fake serves with the trusted, pinned
// server identity. The registry here gets no type table and adds the registration service directly
// at the fake's URL.
class QuilloraServicesTest : public testing::Test {
protected:
    QuilloraServicesTest() {
        tls_.TrustTestCa();
        tls_.PinServer();
        fake_.Serve(tls_.Server);
        services_ = std::make_unique<TQOServices>(session_.get(), skIniFile);
        service_ = std::dynamic_pointer_cast<TQOServiceOrvantaRA>(
            services_->AddService({"ORVANTARA", &TQOServiceOrvantaRA::ClassInfo, fake_.Url()}));
    }

    // Each call returns a new port over the same service, so one call's state does not carry into
    // the next.
    std::unique_ptr<IQuilloraServices> Port() { return GetRaService(*service_); }
    // The answer of the operation's next call: its envelope around these result elements.
    void Answer(const std::string& operation, const std::string& results) {
        fake_.Script(operation, fake_.ResultAnswer(operation, results));
    }

    test::SettingsEnvironment settings_;
    std::unique_ptr<test::FakeSettingSession> session_ = std::make_unique<test::FakeSettingSession>();
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceOrvantaRA> service_;
    test::TestTlsIdentities tls_;
    test::FakeRegistrationService fake_{tls_.Pki};
};

// Builds the exact body expected after rewriting. The envelope declares SOAP-ENV, xsd and xsi. The
// operation element uses the m: prefix bound to QOCA_RA_NAMESPACE, which is joined as a literal at
// compile time. The parameters follow as unprefixed children.
std::string Rewritten(const std::string& operation, const std::string& parameters) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body><m:" +
           operation + " xmlns:m=\"" QOCA_RA_NAMESPACE "\">" + parameters + "</m:" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST_F(QuilloraServicesTest, EveryOperationSendsItsRewrittenRequest) {
    // The token includes 0x00 and 0xFF, so the expected base64 text proves that binary bytes
    // survive encoding.
    const TBytes token{0xFF, 0x00, 0x7F};
    // The second request leaves certificateType as nullopt, so its element is omitted entirely, as
    // requestsXml shows.
    const ra::Array_Of_csr requests{{ra::certificateType::SOTTOSCRIZIONE, "MIIB"}, {std::nullopt, "MIIC"}};
    const std::string requestsXml = "<csr><certificateType>SOTTOSCRIZIONE</certificateType><pkcs10>MIIB</pkcs10></csr>"
                                    "<csr><pkcs10>MIIC</pkcs10></csr>";
    struct Case {
        const char* operation;
        std::function<void(IQuilloraServices&)> call;
        std::string parameters;
    };
    // These cases pin the rules of the writer. A nullopt parameter is omitted, as with titolare
    // and the middle argument of finalizeEnrollRAO, while an empty string is still written as an
    // empty element. A default titolare{} writes idTitolare 0, and trailing blanks in "0123 " are
    // kept. The negative expiryPeriod, the true/false booleans, escaped markup characters and an
    // empty request list that writes nothing are also covered. For credentials, only the assigned
    // username and the numeric idOtp (0) are written.
    const Case cases[] = {
        {"requestSession", [](IQuilloraServices& port) { port.requestSession(); }, ""},
        {"initSession",
         [](IQuilloraServices& port) {
             port.initSession({1, 2, 3});
         },
         "<signedChallenge>AQID</signedChallenge>"},
        {"enrollCerts", [&](IQuilloraServices& port) { port.enrollCerts(token, {}); },
         "<authenticationToken>/wB/</authenticationToken>"},
        {"enrollCerts", [&](IQuilloraServices& port) { port.enrollCerts(token, requests); },
         "<authenticationToken>/wB/</authenticationToken>" + requestsXml},
        {"getCertificateRenew", [&](IQuilloraServices& port) { port.getCertificateRenew(token); },
         "<authenticationToken>/wB/</authenticationToken>"},
        {"finalizeRenewSelf", [&](IQuilloraServices& port) { port.finalizeRenewSelf(token); },
         "<authenticationToken>/wB/</authenticationToken>"},
        {"getRenewApprovedDeviceListByOwner",
         [](IQuilloraServices& port) { port.getRenewApprovedDeviceListByOwner("", std::nullopt, "0123 ", 0); },
         "<lraid></lraid><deviceCode>0123 </deviceCode><expiryPeriod>0</expiryPeriod>"},
        {"getRenewApprovedDeviceListByOwner",
         [](IQuilloraServices& port) { port.getRenewApprovedDeviceListByOwner("L1", ra::titolare{}, "X", -30); },
         "<lraid>L1</lraid><titolare><idTitolare>0</idTitolare></titolare><deviceCode>X</deviceCode>"
         "<expiryPeriod>-30</expiryPeriod>"},
        {"renewSmartCardCerts", [&](IQuilloraServices& port) { port.renewSmartCardCerts("", requests, "0123"); },
         "<lraid></lraid>" + requestsXml + "<deviceCode>0123</deviceCode>"},
        {"finalizeRenew", [](IQuilloraServices& port) { port.finalizeRenew("", "0123"); },
         "<lraid></lraid><deviceCode>0123</deviceCode>"},
        {"getOtp", [](IQuilloraServices& port) { port.getOtp("mario", true, false, false); },
         "<username>mario</username><activated>true</activated><allowDisabled>false</allowDisabled>"
         "<all>false</all>"},
        {"getDispositiviFirmaRemota", [](IQuilloraServices& port) { port.getDispositiviFirmaRemota("a&b <c>"); },
         "<username>a&amp;b &lt;c&gt;</username>"},
        {"sendOtpSms", [](IQuilloraServices& port) { port.sendOtpSms("", 5, "firmare"); },
         "<lraid></lraid><idOtp>5</idOtp><operazione>firmare</operazione>"},
        {"enrollRequestRAO",
         [&](IQuilloraServices& port) {
             ra::credentials account;
             account.username = "u";
             port.enrollRequestRAO("L", "R1", {}, ra::deviceInfo{2, "D", std::nullopt}, account);
         },
         "<lraid>L</lraid><idRequest>R1</idRequest><deviceInfo><busta>2</busta><disp>D</disp></deviceInfo>"
         "<credentials><idOtp>0</idOtp><username>u</username></credentials>"},
        {"getRequestHolder", [](IQuilloraServices& port) { port.getRequestHolder("L", "ROSSI", "", "", "AND"); },
         "<lraid>L</lraid><cognome>ROSSI</cognome><nome></nome><codiceFiscale></codiceFiscale><And_Or>AND</And_Or>"},
        {"finalizeEnrollRAO", [](IQuilloraServices& port) { port.finalizeEnrollRAO("R1", std::nullopt, "L"); },
         "<idRequest>R1</idRequest><lraId>L</lraId>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const std::string_view operation = c.operation;
        // Only requestSession and initSession must answer a return, since an absent result makes
        // them throw. The other operations get an empty answer.
        Answer(c.operation, operation == "requestSession" || operation == "initSession" ? "<return>AQ==</return>" : "");
        c.call(*Port());
        // Only the latest request received is compared, so each case checks its own call.
        EXPECT_EQ(fake_.Requests().back().Body, Rewritten(c.operation, c.parameters));
    }
    // Violations are checked once, after every case has run.
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(QuilloraServicesTest, ReadsAnswersWhateverTheirPrefixesNilsAndExtraElements) {
    // Repeated return elements make up the list, in the order they arrive.
    Answer("getCertificateRenew", "<return>DS</return><return>CNS</return>");
    EXPECT_THAT(Port()->getCertificateRenew({1}), ElementsAre("DS", "CNS"));

    // The first device carries an xmlns:xsi on its return, a nil start date and an unknown futuro
    // element, which is ignored. The second device's end date is not in dateTime form.
    Answer("getDispositiviFirmaRemota",
           "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dataFineCert>2018-02-01T00:00:00+01:00"
           "</dataFineCert><dataInizioCert xsi:nil=\"true\"/><nDispRemota>DEV1</nDispRemota><futuro>x</futuro>"
           "</return><return><dataFineCert>31/12/2020</dataFineCert><nDispRemota>DEV2</nDispRemota></return>");
    const ra::Array_Of_dispRemota devices = Port()->getDispositiviFirmaRemota("mario");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].nDispRemota, "DEV1");
    ASSERT_TRUE(devices[0].dataFineCert);
    // The offset is kept with the value: "+01:00" reads as an Offset of 60 minutes with local date
    // 2018-02-01.
    EXPECT_EQ(floor<days>(devices[0].dataFineCert->LocalTime()), local_days{year(2018) / February / 1});
    EXPECT_EQ(devices[0].dataFineCert->Offset, minutes(60));
    EXPECT_FALSE(devices[0].dataInizioCert);
    // An unreadable date from the service reads as absent and is logged.
    EXPECT_FALSE(devices[1].dataFineCert);
    EXPECT_THAT(settings_.LogText(), HasSubstr("\"dataFineCert\" holds no known dateTime"));

    // The first return uses a prefix bound to another namespace and is still read. The unknown
    // objectType "Hologram" and purpose "XYZ" read as absent, and the second is logged with its
    // raw text.
    Answer("enrollCerts", "<ns3:return xmlns:ns3=\"urn:other\"><objects><item><content>AQI=</content>"
                          "<objectType>X509Cert</objectType></item><item><objectType>Hologram</objectType></item>"
                          "</objects><purpose>CNS</purpose></ns3:return><return><purpose>XYZ</purpose></return>");
    const ra::Array_Of_smartCardContent contents = Port()->enrollCerts({1}, {});
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0].purpose, ra::contentPurpose::CNS);
    ASSERT_EQ(contents[0].objects.size(), 2u);
    EXPECT_EQ(contents[0].objects[0].content->Bytes, std::string("\x01\x02"));
    EXPECT_EQ(contents[0].objects[0].objectType, ra::objectType::X509Cert);
    // Members the program does not know read as absent, with a log line.
    EXPECT_FALSE(contents[0].objects[1].objectType);
    EXPECT_FALSE(contents[1].purpose);
    EXPECT_THAT(settings_.LogText(), HasSubstr("\"purpose\" holds no known member name (\"XYZ\")"));
}

// The fake can write default arrays either as repeated elements or as wrapped items, and the
// reader must give the same structure for both.
TEST_F(QuilloraServicesTest, ApprovedDevicesInBothDefaultArrayForms) {
    for (const auto form : {test::DefaultArrayForm::RepeatedElements, test::DefaultArrayForm::WrappedItems}) {
        test::FakeRegistrationOptions options;
        options.ArrayForm = form;
        options.LarDevices = 2;
        options.LarRenewContents = true;
        fake_.SetOptions(options);
        const std::optional<ra::deviceHolder> holder =
            Port()->getRenewApprovedDeviceListByOwner("", std::nullopt, "C1", 0);
        ASSERT_TRUE(holder);
        ASSERT_EQ(holder->requestedDevice.size(), 2u);
        const ra::requestedDevice& entry = holder->requestedDevice[1];
        ASSERT_TRUE(entry.device && entry.renewDevice);
        EXPECT_EQ(entry.device->numDispositivo, "C1");
        ASSERT_EQ(entry.device->certificati.size(), 2u);
        EXPECT_EQ(entry.device->certificati[0].keySize, 2048);
        // This certificate's scadenza carries a zero offset, unlike the +01:00 date above, so
        // offsets are read per value.
        EXPECT_EQ(entry.device->certificati[1].scadenza->Offset, minutes(0));
        EXPECT_EQ(entry.device->rao->tipoBusteGestibili, (std::vector<int>{1, 2}));
        ASSERT_EQ(entry.renewDevice->smartCardContents.size(), 2u);
        EXPECT_EQ(entry.renewDevice->smartCardContents[0].purpose, ra::contentPurpose::DS);
        EXPECT_EQ(entry.renewDevice->smartCardContents[1].objects.size(), 3u);
        EXPECT_EQ(holder->titolare->idTitolare, 1);
    }
    // An answer without a holder is none.
    Answer("getRenewApprovedDeviceListByOwner", "");
    EXPECT_FALSE(Port()->getRenewApprovedDeviceListByOwner("", std::nullopt, "C1", 0));
}

TEST_F(QuilloraServicesTest, FaultsArriveTypedAndFailuresAsTransportErrors) {
    // A fault whose detail names WSException is raised as that type. Its what() is the fault
    // string, and error and message_ come from the detail members.
    fake_.Script("requestSession", fake_.FaultAnswer("Sessione non valida", 5, "x"));
    try {
        Port()->requestSession();
        ADD_FAILURE() << "no fault";
    } catch (const ra::WSException& fault) {
        EXPECT_STREQ(fault.what(), "Sessione non valida");
        EXPECT_EQ(fault.error, 5);
        EXPECT_EQ(fault.message_, "x");
    }

    // A fault without detail is raised as a plain SoapFault, not as the typed wsFaultBean.
    fake_.Script("requestSession", fake_.FaultAnswer("senza dettaglio"));
    try {
        Port()->requestSession();
        ADD_FAILURE() << "no fault";
    } catch (const ra::wsFaultBean&) {
        ADD_FAILURE() << "a fault without detail is no typed fault";
    } catch (const SoapFault& fault) {
        EXPECT_STREQ(fault.what(), "senza dettaglio");
    }

    // The element name inside detail selects which typed exception is thrown. Each pass inserts it
    // just before the closing Fault tag, and the catch checks that the type matches the name sent.
    for (const char* type : {"MessagingException", "ParseException"}) {
        test::FakeRegistrationAnswer typed = fake_.FaultAnswer("testo");
        const std::string detail =
            std::string("<detail><ns2:") + type + " xmlns:ns2=\"" QOCA_RA_NAMESPACE "\"/></detail>";
        typed.Body.insert(typed.Body.find("</S:Fault>"), detail);
        fake_.Script("requestSession", typed);
        try {
            Port()->requestSession();
            ADD_FAILURE() << "no fault";
        } catch (const ra::MessagingException2& fault) {
            EXPECT_EQ(std::string_view(type), "MessagingException");
            EXPECT_STREQ(fault.what(), "testo");
        } catch (const ra::ParseException2& fault) {
            EXPECT_EQ(std::string_view(type), "ParseException");
            EXPECT_STREQ(fault.what(), "testo");
        }
    }

    struct Case {
        const char* name;
        test::FakeRegistrationAnswer answer;
        int status;
    };
    // Three failures that are not SOAP: an HTML 500, a 200 whose body is not XML, and a plain-text
    // 401. Each one surfaces as SoapTransportError carrying its HTTP status.
    test::FakeRegistrationAnswer html;
    html.Status = 500;
    html.ContentType = "text/html";
    html.Body = "<html><body>Internal Server Error</body></html>";
    test::FakeRegistrationAnswer notXml;
    notXml.Body = "challenge";
    test::FakeRegistrationAnswer unauthorized;
    unauthorized.Status = 401;
    unauthorized.ContentType = "text/plain";
    unauthorized.Body = "Unauthorized";
    const Case cases[] = {{"HTML 500", html, 500}, {"not XML", notXml, 200}, {"401", unauthorized, 401}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.Script("requestSession", c.answer);
        try {
            Port()->requestSession();
            ADD_FAILURE() << "no error";
        } catch (const SoapTransportError& error) {
            EXPECT_EQ(error.Status(), c.status);
        }
    }
}

TEST_F(QuilloraServicesTest, AFaultStaysTypedWithItsTextWhateverItsDetailMembersHold) {
    // Each detail here holds an error member that fails to read. The fault still arrives typed
    // with its text, error keeps its default of 0, and the log notes the member.
    for (const char* members : {"<error></error><message>m</message>", "<error/>", "<error>4294967296</error>"}) {
        SCOPED_TRACE(members);
        fake_.Script("requestSession", fake_.FaultAnswerWithMembers("Sessione non valida", members));
        try {
            Port()->requestSession();
            ADD_FAILURE() << "no fault";
        } catch (const ra::WSException& fault) {
            EXPECT_STREQ(fault.what(), "Sessione non valida");
            EXPECT_EQ(fault.error, 0) << "a member that does not read keeps its default";
        }
    }
    EXPECT_THAT(settings_.LogText(), HasSubstr("SOAP: the member \"error\" of \"WSException\" is not read"));
}

TEST_F(QuilloraServicesTest, AResultIsReadAsSentOrItsAbsenceRefused) {
    // An access token that is not there must never be stored as an empty one.
    Answer("initSession", "");
    EXPECT_THROW(Port()->initSession({1}), QOException);
    Answer("initSession", "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>");
    EXPECT_THROW(Port()->initSession({1}), QOException);
    Answer("requestSession", "");
    EXPECT_THROW(Port()->requestSession(), QOException);
    // xs:string keeps whitespace: a challenge of blanks is a challenge of blanks.
    Answer("requestSession", "<return>  </return>");
    EXPECT_EQ(Port()->requestSession(), "  ");
    // Zero purposes are an empty list, not a missing result.
    Answer("getCertificateRenew", "");
    EXPECT_THAT(Port()->getCertificateRenew({1}), IsEmpty());
}

// Runs the whole self-service renewal against the stateful fake with logging on. The challenge is
// signed as a CMS with SHA-256 by a digitalSignature identity from the test PKI, which yields the
// access token. An enrollCerts sent straight after initSession is refused with WSException, while
// the same token is accepted after getCertificateRenew.
TEST_F(QuilloraServicesTest, SelfServiceRenewalAgainstTheStatefulService) {
    service_->LogActive = true;
    const test::TestIdentity holder = [&] {
        test::TestCertificateOptions options;
        options.keyUsage = "digitalSignature";
        return tls_.Pki.Issue(options);
    }();
    const std::string challenge = Port()->requestSession();
    const TBytes token =
        Port()->initSession(StringToBytes(test::SignChallengeCms(holder, challenge, EVP_sha256(), true)));
    EXPECT_THROW(Port()->enrollCerts(token, {}), ra::WSException);
    EXPECT_THAT(Port()->getCertificateRenew(token), ElementsAre("DS", "CNS"));

    // Two requests of different key sizes are sent, one per certificate type, each base64-encoded
    // by the fake's helper.
    const ra::Array_Of_csr requests{
        {ra::certificateType::SOTTOSCRIZIONE,
         test::FakeRegistrationService::EncodeBase64(test::MakeCertificateRequest(test::TestKeyType::Rsa2048))},
        {ra::certificateType::AUTENTICAZIONE,
         test::FakeRegistrationService::EncodeBase64(test::MakeCertificateRequest(test::TestKeyType::Rsa1024))}};
    const ra::Array_Of_smartCardContent contents = Port()->enrollCerts(token, requests);
    ASSERT_EQ(contents.size(), 2u);
    // Each line is a purpose followed by its object types in order. The optional enums are
    // dereferenced directly, so every one of them must have read.
    std::vector<std::string> shape;
    for (const ra::smartCardContent& content : contents) {
        std::string line(EnumToName(*content.purpose));
        for (const ra::smartCardObject& object : content.objects) {
            line += " " + std::string(EnumToName(*object.objectType));
        }
        shape.push_back(line);
    }
    EXPECT_THAT(shape, ElementsAre("DS X509Cert PersonalData", "CNS X509Cert Image NetLink"));
    // The finalize call is counted by the fake, and the whole exchange ends with no protocol
    // violation.
    Port()->finalizeRenewSelf(token);
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    EXPECT_THAT(fake_.Violations(), IsEmpty());

    // The access token is logged neither as the answer of initSession nor as a parameter.
    const std::string log = settings_.LogText();
    EXPECT_THAT(log, HasSubstr("MethodName=initSession"));
    EXPECT_THAT(log, Not(HasSubstr(test::FakeRegistrationService::EncodeBase64(BytesToString(token)))));
}

} // namespace
} // namespace qo
