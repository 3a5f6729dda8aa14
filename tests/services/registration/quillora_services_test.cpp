// Every operation of the registration port against the fake service over loopback HTTPS: the request text
// the service receives after rewriting, and answers as a typical service writes them.

#include "services/registration/quillora_services.h"

#include "common/byte_array.h"
#include "services/catalogue/service_type_table.h"
#include "services/registration/orvanta_ra_service.h"
#include "services/registry/service_registry.h"
#include "services/transport/soap_fault.h"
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

class QuilloraServicesTest : public testing::Test {
protected:
    // Unlike the service-object tests, the service is registered once here, with no store file
    // written.
    QuilloraServicesTest() {
        tls_.TrustTestCa();
        tls_.PinServer();
        fake_.Serve(tls_.Server);
        services_ = std::make_unique<TQOServices>(session_.get(), skIniFile, ServiceTypeTable());
        service_ = std::dynamic_pointer_cast<TQOServiceOrvantaRA>(
            services_->AddService({"ORVANTARA", &TQOServiceOrvantaRA::ClassInfo, fake_.Url()}));
    }

    // Returns a new client on each call. Callers use it for one operation, so scripted answers and
    // options set beforehand apply to it.
    std::unique_ptr<IQuilloraServices> Port() { return GetRaService(*service_); }
    // The answer of the operation's next call: its envelope around these result elements.
    void Answer(const std::string& operation, const std::string& results) {
        // Queues one answer for the operation's next call, with the given result elements inside
        // that operation's answer envelope. An empty string makes an answer with no result at all.
        fake_.Script(operation, fake_.ResultAnswer(operation, results));
    }

    test::SettingsEnvironment settings_;
    std::unique_ptr<test::FakeSettingSession> session_ = std::make_unique<test::FakeSettingSession>();
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceOrvantaRA> service_;
    test::TestTlsIdentities tls_;
    // fake_ is built from tls_.Pki, so tls_ must be declared before it.
    test::FakeRegistrationService fake_{tls_.Pki};
};

std::string Rewritten(const std::string& operation, const std::string& parameters) {
    // The exact text the client sends, compared byte for byte; unlike the fake's own tests, it
    // also declares xsd and xsi on the envelope. QOCA_RA_NAMESPACE is joined by literal
    // concatenation, so it must expand to a string literal.
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body><m:" +
           operation + " xmlns:m=\"" QOCA_RA_NAMESPACE "\">" + parameters + "</m:" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST_F(QuilloraServicesTest, EveryOperationSendsItsRewrittenRequest) {
    // The bytes FF 00 7F split into the six-bit groups 63, 48, 1, 63, giving the base64 /wB/ that
    // every token parameter below must carry.
    const TBytes token{0xFF, 0x00, 0x7F};
    // The second request has no type, so its csr must carry only pkcs10; an empty list writes no
    // csr at all.
    const ra::Array_Of_csr requests{{ra::certificateType::SOTTOSCRIZIONE, "MIIB"}, {std::nullopt, "MIIC"}};
    const std::string requestsXml = "<csr><certificateType>SOTTOSCRIZIONE</certificateType><pkcs10>MIIB</pkcs10></csr>"
                                    "<csr><pkcs10>MIIC</pkcs10></csr>";
    struct Case {
        const char* operation;
        std::function<void(IQuilloraServices&)> call;
        std::string parameters;
    };
    // Absent optional arguments leave their element out, while a default titolare still writes
    // idTitolare 0. Strings keep trailing blanks and have &, < and > escaped. finalizeEnrollRAO
    // writes lraId with a capital I, unlike the other operations' lraid.
    const Case cases[] = {
        {"requestSession", [](IQuilloraServices& port) { port.requestSession(); }, ""},
        {"initSession",
         [](IQuilloraServices& port) {
             // The bytes 01 02 03 give the six-bit groups 0, 16, 8, 3, so the signed challenge is
             // written as AQID.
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
             // The empty third argument writes nothing, the absent third member of deviceInfo is
             // left out, and a default credentials record still writes idOtp 0 before username.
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
        // The parameters serve as the trace because operation names repeat across cases.
        SCOPED_TRACE(c.parameters);
        const std::string_view operation = c.operation;
        // requestSession and initSession refuse an answer without a result, so they get a one-byte
        // base64 result; the other operations accept an empty answer.
        Answer(c.operation, operation == "requestSession" || operation == "initSession" ? "<return>AQ==</return>" : "");
        c.call(*Port());
        // Requests().back() is the request this case's call made, since each case makes exactly
        // one call.
        EXPECT_EQ(fake_.Requests().back().Body, Rewritten(c.operation, c.parameters));
    }
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(QuilloraServicesTest, ReadsAnswersWhateverTheirPrefixesNilsAndExtraElements) {
    Answer("getCertificateRenew", "<return>DS</return><return>CNS</return>");
    // Unprefixed, repeated return elements read as a list in answer order.
    EXPECT_THAT(Port()->getCertificateRenew({1}), ElementsAre("DS", "CNS"));

    // The first device's end date carries an offset of +01:00, its start date an explicit nil, and
    // it has an unknown element futuro. The second device's date is not in dateTime form.
    Answer("getDispositiviFirmaRemota",
           "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dataFineCert>2018-02-01T00:00:00+01:00"
           "</dataFineCert><dataInizioCert xsi:nil=\"true\"/><nDispRemota>DEV1</nDispRemota><futuro>x</futuro>"
           "</return><return><dataFineCert>31/12/2020</dataFineCert><nDispRemota>DEV2</nDispRemota></return>");
    const ra::Array_Of_dispRemota devices = Port()->getDispositiviFirmaRemota("mario");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].nDispRemota, "DEV1");
    ASSERT_TRUE(devices[0].dataFineCert);
    // 2018-02-01T00:00:00+01:00 keeps its local date, 1 February 2018, with an offset of 60
    // minutes, rather than moving to the UTC date of 31 January.
    EXPECT_EQ(floor<days>(devices[0].dataFineCert->LocalTime()), local_days{year(2018) / February / 1});
    EXPECT_EQ(devices[0].dataFineCert->Offset, minutes(60));
    // xsi:nil reads as absent, not as an empty value.
    EXPECT_FALSE(devices[0].dataInizioCert);
    // An unreadable date from the service reads as absent and is logged.
    EXPECT_FALSE(devices[1].dataFineCert);
    EXPECT_THAT(settings_.LogText(), HasSubstr("\"dataFineCert\" holds no known dateTime"));

    // A return under another namespace prefix is still read. objects wraps each object in item,
    // and the second item names an objectType the program does not know.
    Answer("enrollCerts", "<ns3:return xmlns:ns3=\"urn:other\"><objects><item><content>AQI=</content>"
                          "<objectType>X509Cert</objectType></item><item><objectType>Hologram</objectType></item>"
                          "</objects><purpose>CNS</purpose></ns3:return><return><purpose>XYZ</purpose></return>");
    const ra::Array_Of_smartCardContent contents = Port()->enrollCerts({1}, {});
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0].purpose, ra::contentPurpose::CNS);
    ASSERT_EQ(contents[0].objects.size(), 2u);
    // AQI= decodes to the two bytes 01 02.
    EXPECT_EQ(contents[0].objects[0].content->Bytes, std::string("\x01\x02"));
    EXPECT_EQ(contents[0].objects[0].objectType, ra::objectType::X509Cert);
    // Members the program does not know read as absent, with a log line.
    EXPECT_FALSE(contents[0].objects[1].objectType);
    // The second return's purpose, XYZ, is unknown and reads as absent.
    EXPECT_FALSE(contents[1].purpose);
    EXPECT_THAT(settings_.LogText(), HasSubstr("\"purpose\" holds no known member name (\"XYZ\")"));
}

TEST_F(QuilloraServicesTest, ApprovedDevicesInBothDefaultArrayForms) {
    // The same devices in either array form must read into the same records.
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
        // The second device is checked, so a reader that stopped after the first element would
        // fail.
        const ra::requestedDevice& entry = holder->requestedDevice[1];
        ASSERT_TRUE(entry.device && entry.renewDevice);
        EXPECT_EQ(entry.device->numDispositivo, "C1");
        ASSERT_EQ(entry.device->certificati.size(), 2u);
        EXPECT_EQ(entry.device->certificati[0].keySize, 2048);
        EXPECT_EQ(entry.device->certificati[1].scadenza->Offset, minutes(0));
        // A list of ints inside the nested rao record reads in answer order.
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

// One member of a record: its element and text in the answer, and how the record gives it back as text.
template <typename Record> struct MemberRow {
    const char* element;
    const char* text;
    // Turns the member into text, so every row can compare with the text it sent.
    std::function<std::string(const Record&)> read;
};

// These overloads decide which member types a Row accepts: optional string, optional bool, int and
// uint16_t. An absent optional reads as "(absent)".
std::string AsText(const std::optional<std::string>& value) {
    return value.value_or("(absent)");
}
std::string AsText(const std::optional<bool>& value) {
    return !value ? "(absent)" : *value ? "true" : "false";
}
std::string AsText(int value) {
    return std::to_string(value);
}
std::string AsText(std::uint16_t value) {
    return std::to_string(value);
}

template <typename Record, typename Member>
MemberRow<Record> Row(const char* element, const char* text, Member Record::*member) {
    // Member is deduced from the pointer to member, and the lambda keeps that pointer so it can
    // read the member from any record later.
    return {element, text, [member](const Record& record) {
                return AsText(record.*member);
            }};
}

template <typename Record> std::string ElementsOf(const std::vector<MemberRow<Record>>& rows) {
    // Writes each row as an unprefixed element holding its text, in row order.
    std::string xml;
    for (const MemberRow<Record>& row : rows) {
        xml += std::string("<") + row.element + ">" + row.text + "</" + row.element + ">";
    }
    return xml;
}

template <typename Record>
void ExpectMembers(const std::optional<Record>& record, const std::vector<MemberRow<Record>>& rows) {
    // ASSERT_TRUE only returns from this helper, so a caller that dereferences the record
    // afterwards must check it again.
    ASSERT_TRUE(record.has_value());
    for (const MemberRow<Record>& row : rows) {
        // Every failure names its element, since all rows share one loop.
        EXPECT_EQ(row.read(*record), row.text) << row.element;
    }
}

// The registration office's nested records, every member with a text of its own, read back member by member.
TEST_F(QuilloraServicesTest, EveryMemberOfTheNestedRecordsIsRead) {
    using ra::richiesta;
    // Each member gets a distinct text, so a value read into the wrong member shows as a mismatch.
    // Numbers and booleans are written in the form AsText gives back.
    const std::vector<MemberRow<richiesta>> request{
        Row("altriFirma", "af", &richiesta::altriFirma),
        Row("altriNonFirma", "anf", &richiesta::altriNonFirma),
        Row("capResidenza", "00100", &richiesta::capResidenza),
        Row("cittadinanza", "italiana", &richiesta::cittadinanza),
        Row("codTitolo", "T1", &richiesta::codTitolo),
        Row("codiceCatastale", "H501", &richiesta::codiceCatastale),
        Row("comuneResidenza", "Roma", &richiesta::comuneResidenza),
        Row("creazione_area_privata", "true", &richiesta::creazione_area_privata),
        Row("docDiverso", "65535", &richiesta::docDiverso),
        Row("domicilio", "2", &richiesta::domicilio),
        Row("email", "m@r.it", &richiesta::email),
        Row("emessoDa", "Comune", &richiesta::emessoDa),
        Row("emessoIl", "01/02/2020", &richiesta::emessoIl),
        Row("frazione", "Ostia", &richiesta::frazione),
        Row("idRichiesta", "R-9", &richiesta::idRichiesta),
        Row("idTitolare", "41", &richiesta::idTitolare),
        Row("indirizzoResidenza", "Via Roma 1", &richiesta::indirizzoResidenza),
        Row("iscrizioneData", "03/04/2010", &richiesta::iscrizioneData),
        Row("iscrizioneNum", "N77", &richiesta::iscrizioneNum),
        Row("iscrizioneProv", "RM", &richiesta::iscrizioneProv),
        Row("iscrizioneSez", "A", &richiesta::iscrizioneSez),
        Row("lar", "LAR1", &richiesta::lar),
        Row("larUtente", "operatore", &richiesta::larUtente),
        Row("newPEC", "nuova@pec.it", &richiesta::newPEC),
        Row("numBusta", "12", &richiesta::numBusta),
        Row("numDispositivo", "D-3", &richiesta::numDispositivo),
        Row("numeroDocumento", "AX123", &richiesta::numeroDocumento),
        Row("partitaIva", "01234567890", &richiesta::partitaIva),
        Row("pec", "vecchia@pec.it", &richiesta::pec),
        Row("phoneFax", "06-1", &richiesta::phoneFax),
        Row("phoneMobile", "333-2", &richiesta::phoneMobile),
        Row("phoneWork", "06-3", &richiesta::phoneWork),
        Row("poteriFirma", "pf", &richiesta::poteriFirma),
        Row("poteriNonFirma", "pnf", &richiesta::poteriNonFirma),
        Row("provinciaResidenza", "RM", &richiesta::provinciaResidenza),
        Row("scadenzaDocumento", "05/06/2030", &richiesta::scadenzaDocumento),
        Row("statoResidenza", "Italia", &richiesta::statoResidenza),
        Row("tipoRiconoscimento", "CI", &richiesta::tipoRiconoscimento),
        Row("valuta", "EUR", &richiesta::valuta),
    };
    using ra::terzoInteressato;
    const std::vector<MemberRow<terzoInteressato>> thirdParty{
        Row("cap", "20100", &terzoInteressato::cap),
        Row("citta", "Milano", &terzoInteressato::citta),
        Row("denom_estesa", "Rossi S.p.A. estesa", &terzoInteressato::denom_estesa),
        Row("denominazione", "Rossi S.p.A.", &terzoInteressato::denominazione),
        Row("email", "info@rossi.it", &terzoInteressato::email),
        Row("indirizzo", "Corso Como 2", &terzoInteressato::indirizzo),
        Row("piva", "09876543210", &terzoInteressato::piva),
        Row("prov", "MI", &terzoInteressato::prov),
        Row("telefono", "02-4", &terzoInteressato::telefono),
    };
    using ra::transactionLimit;
    const std::vector<MemberRow<transactionLimit>> limit{
        Row("codiceValuta", "EUR", &transactionLimit::codiceValuta),
        Row("quantitaLimite", "5000", &transactionLimit::quantitaLimite),
    };
    using ra::attributiCertificato;
    const std::vector<MemberRow<attributiCertificato>> attributes{
        Row("altri_firma", "a-f", &attributiCertificato::altri_firma),
        Row("altri_non_firma", "a-nf", &attributiCertificato::altri_non_firma),
        Row("carica", "3", &attributiCertificato::carica),
        Row("codiceConvenzione", "CV1", &attributiCertificato::codiceConvenzione),
        Row("descrizioneConvenzione", "Convenzione", &attributiCertificato::descrizioneConvenzione),
        Row("fineTitolo", "31/12/2030", &attributiCertificato::fineTitolo),
        Row("inizioTitolo", "01/01/2020", &attributiCertificato::inizioTitolo),
        Row("orgUnit", "ou1", &attributiCertificato::orgUnit),
        Row("orgUnit2", "ou2", &attributiCertificato::orgUnit2),
        Row("orgUnit3", "ou3", &attributiCertificato::orgUnit3),
        Row("orgUnit4", "ou4", &attributiCertificato::orgUnit4),
        Row("orgUnit5", "ou5", &attributiCertificato::orgUnit5),
        Row("orgUnitState", "IT", &attributiCertificato::orgUnitState),
        Row("poteri_firma", "p-f", &attributiCertificato::poteri_firma),
        Row("poteri_non_firma", "p-nf", &attributiCertificato::poteri_non_firma),
    };
    using ra::opzioniRichiesta;
    const std::vector<MemberRow<opzioniRichiesta>> options{
        Row("dispFirma", "4", &opzioniRichiesta::dispFirma),
        Row("ifControlloPEC", "false", &opzioniRichiesta::ifControlloPEC),
        Row("lettore", "5", &opzioniRichiesta::lettore),
        Row("tipoBusta", "6", &opzioniRichiesta::tipoBusta),
        Row("tipoOtp", "7", &opzioniRichiesta::tipoOtp),
        Row("usoTimbro", "true", &opzioniRichiesta::usoTimbro),
        Row("nHSM", "8", &opzioniRichiesta::nHSM),
    };
    // The same richiesta and terzoInteressato elements appear in both answers below.
    const std::string requestXml = "<richiesta>" + ElementsOf(request) + "</richiesta>";
    const std::string thirdPartyXml = "<terzoInteressato>" + ElementsOf(thirdParty) + "</terzoInteressato>";

    // In this answer, requestedDevice holds richiesta and terzoInteressato directly under it.
    Answer("getRenewApprovedDeviceListByOwner", "<return><requestedDevice>" + requestXml + thirdPartyXml +
                                                    "</requestedDevice><titolare><idTitolare>41</idTitolare>"
                                                    "</titolare></return>");
    const std::optional<ra::deviceHolder> devices =
        Port()->getRenewApprovedDeviceListByOwner("", std::nullopt, "C1", 0);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->requestedDevice.size(), 1u);
    ExpectMembers(devices->requestedDevice[0].richiesta, request);
    ExpectMembers(devices->requestedDevice[0].terzoInteressato, thirdParty);

    // Here attributiCertificato nests transactionLimit, and tipoCertificati repeats to form a
    // list.
    Answer("getRequestHolder", "<return><requestData><attributiCertificato>" + ElementsOf(attributes) +
                                   "<transactionLimit>" + ElementsOf(limit) +
                                   "</transactionLimit></attributiCertificato><opzioniRichiesta>" +
                                   ElementsOf(options) + "</opzioniRichiesta>" + requestXml + thirdPartyXml +
                                   "<tipoCertificati>DS</tipoCertificati><tipoCertificati>CNS</tipoCertificati>"
                                   "</requestData><titolare><idTitolare>41</idTitolare></titolare></return>");
    const ra::Array_Of_requestHolder holders = Port()->getRequestHolder("L", "ROSSI", "", "", "AND");
    ASSERT_EQ(holders.size(), 1u);
    ASSERT_EQ(holders[0].requestData.size(), 1u);
    const ra::requestData& data = holders[0].requestData[0];
    ExpectMembers(data.attributiCertificato, attributes);
    // ExpectMembers cannot end the test, so the record is checked here before its transactionLimit
    // is dereferenced.
    ASSERT_TRUE(data.attributiCertificato);
    ExpectMembers(data.attributiCertificato->transactionLimit, limit);
    ExpectMembers(data.opzioniRichiesta, options);
    ExpectMembers(data.richiesta, request);
    ExpectMembers(data.terzoInteressato, thirdParty);
    EXPECT_THAT(data.tipoCertificati, ElementsAre("DS", "CNS"));
    ASSERT_TRUE(holders[0].titolare);
    EXPECT_EQ(holders[0].titolare->idTitolare, 41);
    // No member fell back to absent: every text written was read.
    EXPECT_THAT(settings_.LogText(), Not(HasSubstr("holds no known")));
}

TEST_F(QuilloraServicesTest, FaultsArriveTypedAndFailuresAsTransportErrors) {
    // A fault with a WSException detail throws ra::WSException. Its what() is the faultstring, and
    // its error and message_ come from the detail.
    fake_.Script("requestSession", fake_.FaultAnswer("Sessione non valida", 5, "x"));
    try {
        Port()->requestSession();
        ADD_FAILURE() << "no fault";
    } catch (const ra::WSException& fault) {
        EXPECT_STREQ(fault.what(), "Sessione non valida");
        EXPECT_EQ(fault.error, 5);
        EXPECT_EQ(fault.message_, "x");
    }

    // A fault without a detail must not be caught as ra::wsFaultBean, only as the general
    // SoapFault.
    fake_.Script("requestSession", fake_.FaultAnswer("senza dettaglio"));
    try {
        Port()->requestSession();
        ADD_FAILURE() << "no fault";
    } catch (const ra::wsFaultBean&) {
        ADD_FAILURE() << "a fault without detail is no typed fault";
    } catch (const SoapFault& fault) {
        EXPECT_STREQ(fault.what(), "senza dettaglio");
    }

    // The detail is inserted just before the closing S:Fault of a generated fault. Each name must
    // then throw its own exception type, and the check on type confirms the branch matches the
    // case.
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
    // An HTML 500, a 200 whose body is not XML, and a plain-text 401 are no SOAP faults. Each
    // throws SoapTransportError carrying its HTTP status.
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
    // An empty error, a self-closed error, and 4294967296, which is 2^32 and too large for 32
    // bits. In each case the fault stays typed with error at 0, and the log must name the member
    // that was not read.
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
    // An initSession answer without a return, or with a nil return, throws QOException instead of
    // yielding an empty token.
    EXPECT_THROW(Port()->initSession({1}), QOException);
    Answer("initSession", "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>");
    EXPECT_THROW(Port()->initSession({1}), QOException);
    Answer("requestSession", "");
    EXPECT_THROW(Port()->requestSession(), QOException);
    // xs:string keeps whitespace: a challenge of blanks is a challenge of blanks.
    Answer("requestSession", "<return>  </return>");
    // Blanks are kept exactly as sent: the challenge is two spaces.
    EXPECT_EQ(Port()->requestSession(), "  ");
    // Zero purposes are an empty list, not a missing result.
    Answer("getCertificateRenew", "");
    // For a list result, an empty answer is an empty list.
    EXPECT_THAT(Port()->getCertificateRenew({1}), IsEmpty());
}

TEST_F(QuilloraServicesTest, SelfServiceRenewalAgainstTheStatefulService) {
    // Logging is on so the end of the test can check that the token stays out of the log.
    service_->LogActive = true;
    const test::TestIdentity holder = [&] {
        test::TestCertificateOptions options;
        options.keyUsage = "digitalSignature";
        return tls_.Pki.Issue(options);
    }();
    // The real client runs the login the fake's own tests run by hand: the holder signs the
    // challenge with SHA-256 in CAdES form.
    const std::string challenge = Port()->requestSession();
    const TBytes token =
        Port()->initSession(StringToBytes(test::SignChallengeCms(holder, challenge, EVP_sha256(), true)));
    // Before getCertificateRenew, nothing waits, so enrollCerts faults with the typed WSException.
    EXPECT_THROW(Port()->enrollCerts(token, {}), ra::WSException);
    EXPECT_THAT(Port()->getCertificateRenew(token), ElementsAre("DS", "CNS"));

    const ra::Array_Of_csr requests{
        {ra::certificateType::SOTTOSCRIZIONE,
         test::FakeRegistrationService::EncodeBase64(test::MakeCertificateRequest(test::TestKeyType::Rsa2048))},
        {ra::certificateType::AUTENTICAZIONE,
         test::FakeRegistrationService::EncodeBase64(test::MakeCertificateRequest(test::TestKeyType::Rsa1024))}};
    const ra::Array_Of_smartCardContent contents = Port()->enrollCerts(token, requests);
    ASSERT_EQ(contents.size(), 2u);
    std::vector<std::string> shape;
    for (const ra::smartCardContent& content : contents) {
        // purpose and objectType are dereferenced unchecked; this relies on the fake's contents
        // all carrying names the program knows.
        std::string line(EnumToName(*content.purpose));
        for (const ra::smartCardObject& object : content.objects) {
            line += " " + std::string(EnumToName(*object.objectType));
        }
        shape.push_back(line);
    }
    EXPECT_THAT(shape, ElementsAre("DS X509Cert PersonalData", "CNS X509Cert Image NetLink"));
    Port()->finalizeRenewSelf(token);
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    EXPECT_THAT(fake_.Violations(), IsEmpty());

    // The access token is logged neither as the answer of initSession nor as a parameter.
    const std::string log = settings_.LogText();
    EXPECT_THAT(log, HasSubstr("MethodName=initSession"));
    // The token's base64, the form it takes in every envelope, must appear nowhere in the log.
    EXPECT_THAT(log, Not(HasSubstr(test::FakeRegistrationService::EncodeBase64(BytesToString(token)))));
}

} // namespace
} // namespace qo
