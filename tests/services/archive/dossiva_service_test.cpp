/*
 * Tests the archive service client from end to end. The fixture writes a services INI with logging
 * switched on, builds a service registry over a test session, and adds the archive service pointed
 * at a fake archive server. Each test opens a fresh SOAP port from that service. Two plain tests
 * check how the writer type and a request envelope are serialised, with no server involved. The
 * fixture tests drive the three operations through the fake, which records operations, protocol
 * violations and stored documents, and check how result codes, faults, transport failures and log
 * text surface.
 */
#include "services/archive/dossiva_service.h"

#include "services/archive/dossiva_form_state.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "services/transport/soap_fault.h"
#include "support/fake_archive_service.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class DossivaServiceTest : public testing::Test {
protected:
    DossivaServiceTest() {
        // The file is written before the registry is built from skIniFile. Its LogActive=1 in the
        // archive section is what the log test's expectations assume.
        test::WriteFileBytes(env_.Settings().ProgramFolder() + "Services.ini", "[Dossiva]\nLogActive=1\n");
        services_ = std::make_unique<TQOServices>(&env_.Session(), skIniFile, ServiceTypeTable());
        // AddService takes the section name, the class info and the fake's URL. The cast recovers
        // the concrete service type so that Port can call CreateHTTPRIO on it.
        service_ = std::dynamic_pointer_cast<TQOServiceDossiva>(
            services_->AddService({"Dossiva", &TQOServiceDossiva::ClassInfo, fake_.Url()}));
    }

    // Each call wraps a new object from CreateHTTPRIO in a new port, so one test's calls share no
    // port between them.
    std::unique_ptr<DVWebServiceSoap> Port() {
        return std::make_unique<DVWebServiceSoap>(service_->CreateHTTPRIO(kDVWebServiceSoapPort));
    }
    // The default password comes from the fake's default options, so Login() is accepted while
    // Login("wrong") is refused. The first credential member is left as nullopt and is not sent.
    static dv::DVWEbAccessCredential Login(const std::string& password = test::FakeArchiveOptions().Password) {
        return {std::nullopt, "C01.S2", password};
    }

    test::SessionEnvironment env_;
    test::FakeArchiveService fake_;
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceDossiva> service_;
};

// Optional text members are written only once assigned, while numbers and dates always go out.
// With only DocumentoData set, the output holds that date, every numeric member at 0 and
// DataEvasione at the fixed default shown, and no text element.
TEST(DossivaTypesTest, AWriterSendsTextsOnlyOnceAssignedAndAlwaysItsNumbersAndDates) {
    dv::DVDocumentWriter writer;
    writer.DocumentoData = *ParseSoapDateTime("2025-03-01T10:15:00+01:00");
    std::string out;
    WriteSoapElement(out, "Document", writer);
    EXPECT_EQ(out, "<Document><DocumentoData>2025-03-01T10:15:00+01:00</DocumentoData><PeriodoAnno>0</PeriodoAnno>"
                   "<PeriodoMese>0</PeriodoMese><FileDigitalSigned>0</FileDigitalSigned>"
                   "<FileTimeStampSigned>0</FileTimeStampSigned><DataEvasione>1899-12-30T00:00:00</DataEvasione>"
                   "</Document>");

    // An empty string still counts as assigned and yields an empty element, so empty and absent
    // stay distinct. An engaged but default AnagrafeControParte likewise yields an empty element.
    writer.DocumentoNote = "";
    writer.AnagrafeRiferimento = {{std::nullopt, "ROSSI MARIO", "RSSMRA80A01H501U"}};
    writer.AnagrafeControParte.emplace();
    out.clear();
    WriteSoapElement(out, "Document", writer);
    // Elements follow the declaration order of the type, so DocumentoNote precedes DocumentoData
    // even though it was assigned later.
    EXPECT_THAT(out, HasSubstr("<DocumentoNote></DocumentoNote><DocumentoData>"));
    EXPECT_THAT(out, HasSubstr("<AnagrafeRiferimento><DVDocumentWriterContact><Denominazione>ROSSI MARIO"
                               "</Denominazione><CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale>"
                               "</DVDocumentWriterContact></AnagrafeRiferimento><AnagrafeControParte>"
                               "</AnagrafeControParte><PeriodoAnno>"));

    out.clear();
    // The enumerator's trailing underscore is dropped on the wire, so In_ is written as In.
    WriteSoapElement(out, "DocumentType", dv::DocumentTypeEnum::In_);
    EXPECT_EQ(out, "<DocumentType>In</DocumentType>");
}

// The operation element carries the service namespace as its default xmlns, so its children are
// qualified without prefixes. The "<" in the password is escaped to &lt;. The SOAPAction header is
// the namespace, a slash and the operation, quoted.
TEST(DossivaTypesTest, TheRequestQualifiesEveryParameterAndMemberInTheServiceNamespace) {
    SoapRequestWriter request(kDVWebServiceSoapPort, "CredentialCheck");
    request.Param("Credential", dv::DVWEbAccessCredential{std::nullopt, "C01", "p<w"});
    EXPECT_THAT(request.Envelope(), HasSubstr("<SOAP-ENV:Body><CredentialCheck xmlns=\"DossivaWeb\"><Credential>"
                                              "<UserName>C01</UserName><UserPassword>p&lt;w</UserPassword>"
                                              "</Credential></CredentialCheck></SOAP-ENV:Body>"));
    EXPECT_EQ(kDVWebServiceSoapPort.SoapActionHeader("CredentialCheck"), "\"DossivaWeb/CredentialCheck\"");
}

TEST_F(DossivaServiceTest, TheThreeOperationsReachTheServiceAsItExpectsThem) {
    EXPECT_TRUE(Port()->CredentialCheck(Login()).Succeeded());
    // A refused login comes back as a result with a code and the server's message, not as an
    // exception.
    const dv::DVServiceResult refused = Port()->CredentialCheck(Login("wrong"));
    EXPECT_EQ(refused.Code(), dv::ResultCodeEnum::UserCheckLoginError);
    EXPECT_EQ(refused.ResultMessage, "Credenziali non valide");

    // The fake answers three profile rows. The checks on row 1 show each member read in its own
    // type: an integer RowID, a GUID string, an enum, and a Note absent from the answer read as
    // nullopt.
    const std::vector<dv::DVRowProfileData> profiles = Port()->ProfilesReader(Login());
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[1].Codice, "CAF.730.IntCng");
    EXPECT_EQ(profiles[1].Descrizione, "Modello 730 integrativo congiunto");
    EXPECT_EQ(profiles[1].RowID, 2);
    EXPECT_EQ(profiles[1].RowGC, "6f9619ff-8b86-d011-b42d-00c04fc964f2");
    EXPECT_EQ(profiles[1].DocumentType, dv::DocumentTypeEnum::In_);
    EXPECT_EQ(profiles[1].lnkIDDepartment, 3);
    EXPECT_EQ(profiles[1].Note, std::nullopt);
    // A document type this program does not know costs that member only.
    EXPECT_EQ(profiles[2].Codice, "Doc.InfVa");
    // A document type name the program does not know reads as None2, while the row's other
    // members, such as lnkIDDepartment, still read.
    EXPECT_EQ(profiles[2].DocumentType, dv::DocumentTypeEnum::None2);
    EXPECT_EQ(profiles[2].lnkIDDepartment, 3);

    dv::DVDocumentWriter writer;
    writer.DocumentoNome = "730.pdf.p7m";
    // The explicit length 6 keeps the bytes after the embedded NUL, so the exact stored bytes
    // prove that binary content travels intact.
    writer.DocumentoImage = TSoapBinary{std::string("%PDF\0\xff", 6)};
    writer.ProfiloCodice = "CAF.730.IntCng";
    writer.AnagrafeRiferimento = {{std::nullopt, "ROSSI MARIO", "RSSMRA80A01H501U"}};
    EXPECT_TRUE(Port()->DocumentWriter(Login(), writer).Succeeded());

    // After every call the fake reports no protocol violations and lists the four operations in
    // call order, even though each call went through its own port.
    EXPECT_THAT(fake_.Violations(), IsEmpty());
    EXPECT_THAT(fake_.Operations(),
                ElementsAre("CredentialCheck", "CredentialCheck", "ProfilesReader", "DocumentWriter"));
    ASSERT_EQ(fake_.Documents().size(), 1u);
    const test::FakeArchivedDocument document = fake_.Documents().front();
    EXPECT_EQ(document.Bytes, std::string("%PDF\0\xff", 6));
    // The fake records the item element name of each contact and each subject as code|name, which
    // confirms the contact list was written in the expected shape.
    EXPECT_THAT(document.ItemNames, ElementsAre("DVDocumentWriterContact"));
    EXPECT_THAT(document.Subjects, ElementsAre("RSSMRA80A01H501U|ROSSI MARIO"));
}

// Scripted answers queue per operation and are used one per call, so the first two DocumentWriter
// calls below get these two answers in order.
TEST_F(DossivaServiceTest, ACodeThatIsNoKnownNameOrNoResultAtAllIsNeverSuccess) {
    fake_.Script("DocumentWriter", test::FakeArchiveService::ResultAnswer("DocumentWriter", "Succesfull", "ok"));
    fake_.Script("DocumentWriter",
                 test::ScriptedAnswer(200, "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                           "<DocumentWriterResponse xmlns=\"DossivaWeb\"/></s:Body></s:Envelope>"));
    // "Succesfull" is not a known result code name, so Code() is nullopt and Succeeded() is false.
    // The failure text then quotes the raw code and message.
    const dv::DVServiceResult unknown = Port()->DocumentWriter(Login(), {});
    EXPECT_FALSE(unknown.Succeeded());
    EXPECT_EQ(unknown.Code(), std::nullopt);
    EXPECT_EQ(ArchiveFailureText(Translator("TformQOServiceDossiva"), unknown),
              "Archiviazione non riuscita.\rErrore: Succesfull - ok");
    // The second scripted answer has no result element at all, and that throws QOException instead
    // of returning a result.
    EXPECT_THROW(Port()->DocumentWriter(Login(), {}), QOException);

    // A SOAP fault surfaces as SoapFault. An HTTP 500 with a non-XML body surfaces as
    // SoapTransportError instead.
    fake_.Script("CredentialCheck", test::FakeArchiveService::FaultAnswer("Database offline"));
    EXPECT_THROW(Port()->CredentialCheck(Login()), SoapFault);
    fake_.Script("ProfilesReader", test::ScriptedAnswer(500, "Internal Server Error"));
    EXPECT_THROW(Port()->ProfilesReader(Login()), SoapTransportError);
}

// A 3000-byte image is logged only as its byte count, while the contact's fields appear as sent.
// The three negative checks cover the image content and the password.
TEST_F(DossivaServiceTest, TheLogShowsTheDocumentBySizeAndNeverThePassword) {
    dv::DVDocumentWriter writer;
    writer.DocumentoNome = "doc.p7m";
    writer.DocumentoImage = TSoapBinary{std::string(3000, 'x')};
    writer.AnagrafeRiferimento = {{std::nullopt, "ROSSI MARIO", "RSSMRA80A01H501U"}};
    Port()->DocumentWriter(Login(), writer);
    const std::string log = env_.ProgramLog();
    EXPECT_THAT(log, HasSubstr("MethodName=DocumentWriter , Request="));
    EXPECT_THAT(log, HasSubstr("<DocumentoImage>[3000 bytes]</DocumentoImage>"));
    EXPECT_THAT(log, HasSubstr("<CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale>"));
    EXPECT_THAT(log, Not(HasSubstr("eHh4eHh4")));
    EXPECT_THAT(log, Not(HasSubstr("pa$$")));
    EXPECT_THAT(log, Not(HasSubstr("w0rd")));
}

} // namespace
} // namespace qo
