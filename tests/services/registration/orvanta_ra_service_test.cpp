/*
 * Tests the registration service object the way the main window registers it: built through
 * TQOServices from a Services.ini store, talking over loopback HTTPS to the fake registration
 * service, which records each request. The fixture trusts the test CA, pins the fake's server
 * certificate and starts the fake; Service() then writes the store and registers a fresh service
 * object. The tests check where credentials, logging and time-outs come from, and that a server
 * failing the pin check or lacking TLS receives nothing. A separate test runs the fake as its own
 * program and reaches it through installation values.
 */
#include "services/registration/orvanta_ra_service.h"

#include "common/installation_values.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "services/transport/soap_fault.h"
#include "support/fake_ra_process.h"
#include "support/fake_registration_service.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/settings_fixture.h"
#include "support/temp_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class OrvantaRaServiceTest : public testing::Test {
protected:
    OrvantaRaServiceTest() {
        tls_.TrustTestCa();
        tls_.PinServer();
        fake_.Serve(tls_.Server);
    }

    // The service object as the main window registers it, with a services store holding these lines.
    std::shared_ptr<TQOServiceOrvantaRA> Service(const std::string& storeLines = {}) {
        // Each call rewrites the store file and builds a new TQOServices, so the given lines apply
        // to the service returned. dynamic_pointer_cast gives null if the registered object is of
        // another type.
        test::WriteFileBytes(settings_.ProgramFolder() + "Services.ini", storeLines);
        services_ = std::make_unique<TQOServices>(session_.get(), skIniFile, ServiceTypeTable());
        return std::dynamic_pointer_cast<TQOServiceOrvantaRA>(
            services_->AddService({"ORVANTARA", &TQOServiceOrvantaRA::ClassInfo, fake_.Url()}));
    }

    test::SettingsEnvironment settings_;
    std::unique_ptr<test::FakeSettingSession> session_ = std::make_unique<test::FakeSettingSession>();
    std::unique_ptr<TQOServices> services_;
    // tls_ is declared before fake_ because fake_ is built from tls_.Pki.
    test::TestTlsIdentities tls_;
    test::FakeRegistrationService fake_{tls_.Pki};
};

TEST_F(OrvantaRaServiceTest, TheAccountFieldsDecideTheCredentialsOfEachCall) {
    // The store's own keys are not read for the account.
    const auto service = Service("[ORVANTARA]\nAuthentication=basic\nUsername=store\nPassword=store-secret\n");
    // Authentication=basic with a user and password in the store still leaves the type at atNone
    // and installs no OnBeforePost hook, so the request carries no Authorization header.
    EXPECT_EQ(service->GetAuthenticationType(), atNone);
    EXPECT_FALSE(GetRaService(*service)->Client().OnBeforePost);
    GetRaService(*service)->requestSession();
    EXPECT_FALSE(fake_.Requests().back().Header("Authorization"));

    test::FakeRegistrationOptions options;
    options.User = "utente";
    options.Password = "pàss:1";
    fake_.SetOptions(options);
    // Once the fake demands the account, the same service without credentials fails at transport
    // level.
    EXPECT_THROW(GetRaService(*service)->requestSession(), SoapTransportError);

    service->User = "utente";
    service->SetPassword("wrong");
    // This port is created while the password is wrong; the later SetPassword does not reach it,
    // only ports created afterwards.
    const auto port = GetRaService(*service);
    EXPECT_THROW(port->requestSession(), SoapTransportError);
    // A field changed between calls counts from the next client on.
    service->SetPassword("pàss:1");
    EXPECT_EQ(service->GetAuthenticationType(), atBasic);
    EXPECT_EQ(GetRaService(*service)->requestSession().size(), 32u);
    EXPECT_EQ(GetRaService(*service)->requestSession().size(), 32u);
    const std::vector<test::RecordedRequest> requests = fake_.Requests();
    // The password holds a colon and a non-ASCII letter. Basic splits at the first colon only, so
    // the header is the base64 of user:password exactly as given.
    EXPECT_EQ(requests.back().Header("Authorization"),
              "Basic " + test::FakeRegistrationService::EncodeBase64("utente:pàss:1"));
    EXPECT_THAT(fake_.Violations(), IsEmpty());
}

TEST_F(OrvantaRaServiceTest, TheLogFieldNotTheStoreKeyDecidesAndSecretsStayOut) {
    test::FakeRegistrationOptions options;
    options.User = "lar";
    options.Password = "lar-secret";
    fake_.SetOptions(options);
    auto service = Service("[ORVANTARA]\nLogActive=1\n");
    service->User = "lar";
    service->SetPassword("lar-secret");
    GetRaService(*service)->requestSession();
    // LogActive=1 in the store alone does not turn logging on: nothing of the call reaches the
    // log.
    EXPECT_THAT(settings_.LogText(), Not(HasSubstr("TQOWebService.BeforeExecute")));

    service = Service("[ORVANTARA]\nLogActive=0\n");
    service->User = "lar";
    service->SetPassword("lar-secret");
    // The field set to true turns logging on, even though the store says 0.
    service->LogActive = true;
    GetRaService(*service)->getRenewApprovedDeviceListByOwner("", std::nullopt, "C1", 0);
    const std::string log = settings_.LogText();
    EXPECT_THAT(log, HasSubstr("TQOWebService.BeforeExecute ORVANTARA: MethodName=getRenewApprovedDeviceListByOwner"));
    EXPECT_THAT(log, HasSubstr("<m:getRenewApprovedDeviceListByOwner"));
    // The log holds the request envelope and the device number from the answer.
    EXPECT_THAT(log, HasSubstr("<numDispositivo>C1</numDispositivo>"));
    // The registration office's password in the answer and the account's password never reach the log.
    EXPECT_THAT(log, Not(HasSubstr("rao-secret")));
    EXPECT_THAT(log, Not(HasSubstr("lar-secret")));
}

TEST_F(OrvantaRaServiceTest, TimeOutsComeFromItsStoreSectionAndParameters) {
    session_->SetParam("ORVANTARA.ReceiveTimeout", "300");
    const auto service = Service("[ORVANTARA]\nConnectTimeout=4000\nReceiveTimeout=9000\n");
    const auto port = GetRaService(*service);
    EXPECT_EQ(port->Client().ConnectTimeout, 4000);
    // The session parameter named after the service overrides the store's ReceiveTimeout, giving
    // 300 rather than 9000. ConnectTimeout still comes from the store as 4000.
    EXPECT_EQ(port->Client().ReceiveTimeout, 300);

    test::FakeRegistrationAnswer late;
    late.Stateful = true;
    late.Delay = std::chrono::milliseconds(3000);
    fake_.Script("requestSession", late);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(port->requestSession(), SoapTransportError);
    // The scripted answer waits 3000 ms. With a 300 ms receive time-out the call must fail well
    // before 2000 ms have passed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
}

// The fake service as a program: started on any port with a PKI folder of its own, it answers a
// requestSession with a challenge and ends on SIGTERM.
TEST(FakeRaProgram, ServesAChallengeOverTheTrustedCa) {
    test::SettingsEnvironment settings;
    test::TempDir pki;
    // Port 0 lets the program choose its port, read back through Port(). It writes its root CA
    // into the given folder and reports the SHA-1 of its TLS certificate as 40 hex digits.
    test::FakeRaProcess program(QOCA_FAKE_RA_EXECUTABLE, {"--pki-dir", pki.Path().string(), "--port", "0"});
    EXPECT_EQ(program.CaFile(), (pki.Path() / "root-ca.pem").string());
    EXPECT_EQ(program.TlsSha1().size(), 40u);
    // The client is made to trust the program's CA and pin its certificate through the
    // installation values in the local-machine hive.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationTrustedCaFile, program.CaFile());
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationServicePin1, program.TlsSha1());

    test::FakeSettingSession session;
    TQOServices services(&session, skIniFile, ServiceTypeTable());
    const auto service = std::dynamic_pointer_cast<TQOServiceOrvantaRA>(
        services.AddService({"ORVANTARA", &TQOServiceOrvantaRA::ClassInfo,
                             "https://127.0.0.1:" + std::to_string(program.Port()) + "/any/path"}));
    EXPECT_EQ(GetRaService(*service)->requestSession().size(), 32u);

    // Stop ends the program and returns its wait status; a normal exit with code 0 is expected.
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace qo

namespace qo {
namespace {

TEST_F(OrvantaRaServiceTest, AServerThatFailsThePinCheckReceivesNoRequest) {
    const auto service = Service();
    struct Case {
        const char* what;
        std::string pin;
    } const cases[]{{"no pin", ""},
                    {"another certificate's pin", test::CertificateSha1(tls_.WrongHost.certificate.get())},
                    {"a malformed pin", "not a thumbprint"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty pin stands for no pin at all: the value is deleted rather than written empty.
        if (c.pin.empty()) {
            platform::OpenHive(platform::RegistryRoot::LocalMachine)
                .DeleteValue(std::string(kInstallationKeyPath), std::string(kInstallationServicePin1));
        } else {
            platform::OpenHive(platform::RegistryRoot::LocalMachine)
                .WriteString(kInstallationKeyPath, kInstallationServicePin1, c.pin);
        }
        EXPECT_THROW(GetRaService(*service)->requestSession(), SoapTransportError);
        // The fake must record nothing: a failed pin check stops the call before any request
        // reaches it.
        EXPECT_THAT(fake_.Requests(), IsEmpty());
    }
    EXPECT_THAT(settings_.LogText(), HasSubstr("matches no service pin"));

    test::LoopbackServer plain;
    plain.Answer("/ra", test::ScriptedAnswer(200, "<x/>"));
    // An address without TLS is refused with QOException rather than SoapTransportError, and the
    // plain server sees no request.
    EXPECT_THROW(GetRaService(*service, plain.Url("/ra"))->requestSession(), QOException);
    EXPECT_THAT(plain.Requests(), IsEmpty()) << "nothing goes to an address without TLS";
}

} // namespace
} // namespace qo
