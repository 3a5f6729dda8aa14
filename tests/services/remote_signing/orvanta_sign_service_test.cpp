/*
 * Integration tests for the remote sign service and the state behind its credentials window, run
 * against a fake signing SOAP server and a fake registration server that both use TLS under a test
 * CA. Each test writes a service section into the current-user registry hive, reloads the
 * session's services and looks the service up by section name, so settings keys reach it as they
 * would at run time. Credentials come from the host's OnCredentialsRequest handler, the session
 * parameters, or a scripted dialog in the fake UI. The tests check what each request carries, when
 * the OTP is asked again, how faults, refused ports and cancels are reported, and which
 * registration operations the window's look-ups call.
 */
#include "services/remote_signing/orvanta_sign_service.h"

#include "app/data_module.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "core/session/lang_manager.h"
#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "core/texts/message_texts.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_service_links.h"
#include "platform/os_info.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "services/registry/service_registry.h"
#include "services/remote_signing/orvanta_sign_credentials_state.h"
#include "services/remote_signing/remote_credentials.h"
#include "services/remote_signing/scribant_service.h"
#include "services/transport/soap_fault.h"
#include "support/fake_registration_service.h"
#include "support/fake_signing_service.h"
#include "support/session_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <map>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The services' start-up steps, as at program start.
struct ServiceModules {
    // Registry start-up runs before credentials start-up and is shut down after it. As a fixture
    // member declared before env_, this object starts before the session environment and stops
    // after it.
    ServiceModules() {
        ServiceRegistryStartUp();
        RemoteCredentialsStartUp();
    }
    ~ServiceModules() {
        RemoteCredentialsShutDown();
        ServiceRegistryShutDown();
    }
};

std::string Sha256(const std::string& data) {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

// Whether the signature verifies under the certificate's key as a PKCS#1 v1.5 SHA-256 signature of data.
bool VerifiesAsSha256Of(X509* certificate, const std::string& signature, const std::string& data) {
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    // The data is hashed here, so a test passes the original text and the check covers the
    // signature of Sha256(data) that the service produced.
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(certificate)) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

class OrvantaSignServiceTest : public testing::Test {
protected:
    OrvantaSignServiceTest() {
        tls_.TrustTestCa();
        tls_.PinServer();
        // The registration fake is served with the same server identity as the signing fake, so
        // both are reached under the trusted test CA.
        registration_.Serve(tls_.Server);
    }

    // The service of a store section "Firma" with these keys besides its Id and Url.
    std::shared_ptr<TQOServiceOrvantaSign> Service(const std::map<std::string, std::string>& keys = {},
                                                   std::string url = {}) {
        // Keys are only ever written, never deleted, so keys from an earlier call within the same
        // test remain unless they are overwritten.
        platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
        const std::string key = "Software\\Orvanta\\Quillora\\Services\\Firma";
        hive.WriteString(key, "Id", "com.orvanta.ca.sign");
        // An empty url points the section at the fake signing server.
        hive.WriteString(key, "Url", url.empty() ? fake_.Url() : url);
        for (const auto& [name, value] : keys) {
            hive.WriteString(key, name, value);
        }
        // Reload makes the session read the section just written; without it, FindHsmService would
        // see the old settings.
        env_.Session().GetSettingOptions().Services()->Reload();
        return std::dynamic_pointer_cast<TQOServiceOrvantaSign>(
            DeviceServiceLinks().FindHsmService(env_.Session(), "Firma"));
    }

    // The host answers every credentials request with these values, and counts the requests.
    void HostAnswers(std::string user, std::string password, std::string otp) {
        // The strings are captured by value, so the handler outlives the arguments. handled = true
        // tells the session the host answered; the cancel flag is left as it is.
        env_.Session().OnCredentialsRequest = [=, this](TQoMemorySession&, std::string& u, std::string& p,
                                                        std::string& o, bool&, bool& handled) {
            ++hostRequests_;
            u = user;
            p = password;
            o = otp;
            handled = true;
        };
    }

    // Marks the certificates as loaded and stores a complete set of credentials, so Sign sends
    // them without asking anyone.
    static void StoreCredentials(TQOServiceOrvantaSign& service, int otpId) {
        service.SetCertificatesLoaded(true);
        service.StoredCredentials().User = "DEV1";
        service.StoredCredentials().Password = "pin-1234";
        service.StoredCredentials().Otp = "otp-555";
        service.StoredCredentials().OtpId = otpId;
    }

    const test::TestTlsIdentities& tls_ = test::SharedTlsIdentities();
    ServiceModules modules_;
    test::SessionEnvironment env_;
    // A fresh identity signs for the fake; getCertificate returns its certificate, which the tests
    // compare with the loaded one.
    test::FakeSigningService fake_{tls_.Server, tls_.Pki.Issue({})};
    test::FakeRegistrationService registration_{tls_.Pki};
    int hostRequests_ = 0;
};

// The window that owns the look-ups' list boxes.
struct NoWindow : ISessionForm {
    // Only the address of this form is compared, as the owner of a look-up list.
    void SetModalResult(int) override {}
};

int CountOf(const std::vector<std::string>& operations, const std::string& operation) {
    return static_cast<int>(std::ranges::count(operations, operation));
}

TEST_F(OrvantaSignServiceTest, RequestsTakeTheRegistrationFormAndTheOtpDeviceOrMinusOne) {
    const auto service = Service();
    ASSERT_NE(service, nullptr);
    // An OTP device of 0 or any negative number is sent as "-1", while a positive one such as 7 is
    // sent as "7".
    for (const auto& [otpId, sent] : {std::pair{0, "-1"}, {-1, "-1"}, {-5, "-1"}, {7, "7"}}) {
        SCOPED_TRACE(otpId);
        StoreCredentials(*service, otpId);
        std::string signature;
        ASSERT_TRUE(service->Sign(Sha256("x"), signature));
        const test::FakeSigningCall call = fake_.Calls().back();
        EXPECT_THAT(call.Problems, IsEmpty());
        EXPECT_EQ(call.OperationElement, "m:signPKCS1WithSHA256");
        // Every call carries DYNAMIC as its implementation and the four credential fields; no
        // Authorization header is sent unless the section configures one.
        EXPECT_EQ(call.Impl, "DYNAMIC");
        EXPECT_EQ(call.Credentials,
                  (std::map<std::string, std::string>{
                      {"idOtp", sent}, {"otp", "otp-555"}, {"password", "pin-1234"}, {"username", "DEV1"}}));
        EXPECT_FALSE(call.Authorization);
    }

    // With Basic authentication configured, the header is "Basic " followed by the base64 of
    // "acct.user:acct-pw", separate from the signing credentials.
    const auto withAccount = Service({{"Authentication", "Basic"}, {"Username", "acct.user"}, {"Password", "acct-pw"}});
    StoreCredentials(*withAccount, 7);
    std::string signature;
    ASSERT_TRUE(withAccount->Sign(Sha256("x"), signature));
    EXPECT_EQ(fake_.Calls().back().Authorization,
              "Basic " + test::FakeRegistrationService::EncodeBase64("acct.user:acct-pw"));
}

TEST_F(OrvantaSignServiceTest, TheCertificateLoadsAndEachSignatureAsksTheOtpAgain) {
    const auto service = Service();
    HostAnswers("DEV1", "pin-1234", "otp-555");
    TQOMemoryCertificateStore store;
    // Loading asks the host once for all fields and calls getCertificate, which yields one
    // certificate identical to the signer's.
    ASSERT_TRUE(service->LoadCertificates(store));
    EXPECT_EQ(hostRequests_, 1);
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ(X509_cmp(store.Certificate(0).Handle(), fake_.Signer().certificate.get()), 0);
    EXPECT_EQ(fake_.Calls().back().Operation, "getCertificate");
    EXPECT_EQ(fake_.Calls().back().Impl, "DYNAMIC");
    service->SetSigningCertificate(store.Certificate(0));

    // The first signature uses the OTP from the load and clears it; the second finds the OTP blank
    // and asks the host again.
    for (const std::string data : {"primo documento", "secondo documento"}) {
        std::string signature;
        ASSERT_TRUE(service->SignHash(Sha256(data), signature));
        // The digest is sent as it is, not hashed again.
        EXPECT_EQ(fake_.Calls().back().Hash, Sha256(data)) << "the digest goes as it is";
        EXPECT_TRUE(VerifiesAsSha256Of(store.Certificate(0).Handle(), signature, data));
        EXPECT_EQ(service->GetCredentials().Otp, "");
    }
    EXPECT_EQ(hostRequests_, 2) << "the load asked everything, the second signature the OTP again";
    EXPECT_THAT(env_.Ui().MsgDialogs, IsEmpty());
}

TEST_F(OrvantaSignServiceTest, AFaultADeadPortOrNoSignatureIsOneErrorAndFalse) {
    test::RefusingPort refusing;
    const std::string deadUrl = "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
    struct Case {
        const char* name;
        std::string url;
        std::function<void(const char* operation)> arrange;
        const char* detail;
    };
    const Case cases[] = {
        {"fault",
         {},
         [this](const char* operation) { fake_.FailNext(operation, "utente sconosciuto"); },
         "utente sconosciuto"},
        {"dead port", deadUrl, [](const char*) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env_.Ui().MsgDialogs.clear();
        const auto service = Service({}, c.url);
        HostAnswers("DEV1", "pin-1234", "otp-555");
        hostRequests_ = 0;
        // For the fault case, the next call to the named operation fails with the given text. The
        // dead port fails every call, so its arrange does nothing.
        c.arrange("getCertificate");
        TQOMemoryCertificateStore store;
        EXPECT_FALSE(service->LoadCertificates(store));
        // The flag is set even though loading failed, so later requests ask for the post-load
        // fields.
        EXPECT_TRUE(service->CertificatesLoaded());
        ASSERT_EQ(env_.Ui().MsgDialogs.size(), 1u);
        EXPECT_THAT(env_.Ui().MsgDialogs[0].Text, StartsWith("Impossibile accedere al servizio di firma remota: "));
        EXPECT_THAT(env_.Ui().MsgDialogs[0].Text, HasSubstr(c.detail));
        // A failure shows one dialog, with a fixed prefix and the fault text if any, and leaves
        // the data module's last error code at kReadyTextCode.
        EXPECT_EQ(GetTDM(env_.Session()).LastErrorCode(), kReadyTextCode);

        // The next request asks for the password and the OTP too.
        service->StoredCredentials().Password.clear();
        EXPECT_EQ(service->GetCredentialsUI().Fields, cfPassword | cfOtp);
        service->RequestCredentials();
        EXPECT_EQ(hostRequests_, 2);

        c.arrange("signPKCS1WithSHA256");
        std::string signature = "kept";
        // A failed signature returns false, keeps the caller's output, and adds exactly one more
        // dialog.
        EXPECT_FALSE(service->Sign(Sha256("x"), signature));
        EXPECT_EQ(signature, "kept");
        EXPECT_EQ(env_.Ui().MsgDialogs.size(), 2u);
        EXPECT_EQ(GetTDM(env_.Session()).LastErrorCode(), kReadyTextCode);
    }

    const auto service = Service();
    StoreCredentials(*service, 7);
    // An answer with an empty signature counts as a failure: false, and the output stays empty.
    fake_.AnswerEmptySignatureNext();
    std::string signature;
    EXPECT_FALSE(service->Sign(Sha256("x"), signature));
    EXPECT_TRUE(signature.empty());
}

TEST_F(OrvantaSignServiceTest, AFaultOfThePortStaysTypedWithItsTextWhateverItsDetailMembersHold) {
    const auto service = Service();
    // The fault's detail holds an empty error, a self-closing one, or 4294967296, which is 2^32
    // and too large for a 32-bit int. In each case the port still throws wsFaultBean with its
    // text, and error stays 0.
    for (const char* members : {"<error></error><message>m</message>", "<error/>", "<error>4294967296</error>"}) {
        SCOPED_TRACE(members);
        fake_.FailNext("getCertificate", "certificato sospeso", members);
        try {
            service->GetScribantPort()->getCertificate(ra::credentials{}, ra::scribantImpl::DYNAMIC_);
            ADD_FAILURE() << "no fault";
        } catch (const ra::wsFaultBean& fault) {
            EXPECT_STREQ(fault.what(), "certificato sospeso");
            EXPECT_EQ(fault.error, 0);
        }
    }
}

TEST_F(OrvantaSignServiceTest, ACancelStopsTheSignatureWithMessageTwelveAndSignHashRaises) {
    const auto service = Service();
    service->SetCertificatesLoaded(true);
    service->SetSigningCertificate(TX509Certificate(X509Ptr(X509_dup(fake_.Signer().certificate.get()))));
    // A host that cancels sets both flags; handled alone would only mean the host answered.
    env_.Session().OnCredentialsRequest = [](TQoMemorySession&, std::string&, std::string&, std::string&,
                                             bool& cancelled, bool& handled) {
        cancelled = handled = true;
    };
    std::string signature;
    try {
        // The cancel stops SignHash before any call to the server. It raises an already reported
        // QOException, sets kSignatureCancelledCode and shows one dialog.
        service->SignHash(Sha256("x"), signature);
        ADD_FAILURE() << "a cancelled signature answered";
    } catch (const QOException& error) {
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_EQ(GetTDM(env_.Session()).LastErrorCode(), kSignatureCancelledCode);
    EXPECT_EQ(env_.Ui().MsgDialogs.size(), 1u);
    EXPECT_THAT(fake_.Calls(), IsEmpty());
}

// Without a certificate to check the answer against, the service is not asked: no credentials are asked for and no
// one-time password is spent.
TEST_F(OrvantaSignServiceTest, WithoutASigningCertificateTheServiceIsNotAsked) {
    const auto service = Service();
    service->SetCertificatesLoaded(true);
    HostAnswers("DEV1", "pin-1234", "otp-555");
    std::string signature;
    try {
        // The missing certificate is detected before credentials are requested, so neither the
        // host nor the server is contacted; one dialog explains why.
        service->SignHash(Sha256("x"), signature);
        ADD_FAILURE() << "a signature without a certificate answered";
    } catch (const QOException& error) {
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_THAT(fake_.Calls(), IsEmpty());
    EXPECT_EQ(hostRequests_, 0);
    ASSERT_EQ(env_.Ui().MsgDialogs.size(), 1u);
    EXPECT_EQ(env_.Ui().MsgDialogs[0].Text,
              "Impossibile accedere al servizio di firma remota: nessun certificato di firma è stato scelto per il "
              "servizio");
}

// The transport's words follow the session's language; the service's own message text is Italian in every one.
TEST_F(OrvantaSignServiceTest, ATransportFailureIsToldInTheSessionsLanguage) {
    test::RefusingPort refusing;
    const auto service = Service({}, "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/");
    const std::pair<TLanguageType, const char*> cases[] = {
        {ltItalian, "Impossibile accedere al servizio di firma remota: Impossibile connettersi al servizio"},
        {ltEnglish, "Impossibile accedere al servizio di firma remota: Unable to connect to the service"},
    };
    StartUpShellExtCommands(); // the language manager keeps the product-wide choice
    // ScopeExit shuts the commands down even if an ASSERT returns early from the test body.
    const ScopeExit shutDown([] { ShutDownShellExtCommands(); });
    for (const auto& [language, text] : cases) {
        SCOPED_TRACE(text);
        // Only the transport's part of the text follows the language; the service's prefix stays
        // the same in both cases.
        env_.Session().GetSettingOptions().SetGENERAL_LANGUAGE(language);
        env_.Ui().MsgDialogs.clear();
        StoreCredentials(*service, 7);
        std::string signature;
        EXPECT_FALSE(service->Sign(Sha256("x"), signature));
        ASSERT_EQ(env_.Ui().MsgDialogs.size(), 1u);
        EXPECT_EQ(env_.Ui().MsgDialogs[0].Text, text);
    }
}

TEST_F(OrvantaSignServiceTest, TheOtpDeviceComesFromTheStoreAndGoesBackOnOk) {
    // The stored IdOtp 5 is offered to the dialog as its OTP type; the device 9 the dialog returns
    // is written back to the store and sent as idOtp.
    const auto service = Service({{"IdOtp", "5"}});
    env_.Ui().AnswerOrvantaSignCredentials(test::FakeCredentialsAnswer{"DEV1", "", "", 9});
    TQOMemoryCertificateStore store;
    ASSERT_TRUE(service->LoadCertificates(store));
    ASSERT_EQ(env_.Ui().OrvantaSignRequests.size(), 1u);
    EXPECT_EQ(env_.Ui().OrvantaSignRequests[0].OtpType, 5);
    // Before the certificate is loaded, the dialog shows only the user name field.
    EXPECT_FALSE(env_.Ui().OrvantaSignRequests[0].PasswordShown) << "only the user name before the certificate";
    EXPECT_EQ(service->ReadValue("IdOtp"), "9");
    EXPECT_EQ(fake_.Calls().back().Credentials.at("idOtp"), "9");
}

TEST_F(OrvantaSignServiceTest, TheParametersGiveTheOtpDeviceTooAndTheHostLeavesIt) {
    const auto service = Service({{"IdOtp", "5"}});
    service->SetCertificatesLoaded(true);
    // Complete session parameters supply the credentials without any dialog; their OTP device 4 is
    // written to the store as IdOtp.
    TParamsEx& params = env_.Session().ParamsEx();
    params.SetValue("UsernameRS", "DEV1");
    params.SetValue("PasswordRS", "pin-1234");
    params.SetValue("OtpRS", "otp-555");
    params.SetValue("OtpRSId", "4");
    EXPECT_EQ(service->RequestCredentials().OtpId, 4);
    EXPECT_EQ(service->ReadValue("IdOtp"), "4");
    EXPECT_TRUE(env_.Ui().OrvantaSignRequests.empty());

    // A blank UsernameRS makes the parameters unusable. The host answers with no device, so the
    // device stored earlier, 4, is kept.
    params.SetValue("UsernameRS", "");
    service->ClearCredentials();
    HostAnswers("DEV1", "pin-1234", "otp-555");
    EXPECT_EQ(service->RequestCredentials().OtpId, 4) << "the stored device, as the host leaves it";
    EXPECT_EQ(hostRequests_, 1);
}

TEST_F(OrvantaSignServiceTest, TheAutomaticServiceAsksNoOtp) {
    platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\Auto", "Id", "com.orvanta.ca.automaticsign");
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\Auto", "Url", fake_.Url());
    env_.Session().GetSettingOptions().Services()->Reload();
    const auto service =
        std::dynamic_pointer_cast<TQOServiceOrvantaSign>(DeviceServiceLinks().FindHsmService(env_.Session(), "Auto"));
    ASSERT_NE(service, nullptr);
    service->SetCertificatesLoaded(true);
    service->SetSigningCertificate(TX509Certificate(X509Ptr(X509_dup(fake_.Signer().certificate.get()))));
    // The automatic service asks only for the password field, and it signs with an empty otp.
    EXPECT_EQ(service->GetCredentialsUI().Fields, cfPassword);
    HostAnswers("DEV1", "pin-1234", "");
    std::string signature;
    EXPECT_TRUE(service->SignHash(Sha256("x"), signature));
    EXPECT_EQ(fake_.Calls().back().Credentials.at("otp"), "");
}

TEST_F(OrvantaSignServiceTest, TheLogHoldsNoPasswordOrOtp) {
    const auto service = Service({{"LogActive", "1"}});
    HostAnswers("DEV1", "pin-1234", "otp-555");
    TQOMemoryCertificateStore store;
    ASSERT_TRUE(service->LoadCertificates(store));
    service->SetSigningCertificate(store.Certificate(0));
    std::string signature;
    ASSERT_TRUE(service->SignHash(Sha256("a"), signature));
    HostAnswers("DEV1", "pin-1234", "otp-666");
    ASSERT_TRUE(service->SignHash(Sha256("b"), signature));
    // The operation name is logged, but neither the PIN nor either OTP appears anywhere in the
    // log.
    const std::string log = env_.ProgramLog();
    EXPECT_THAT(log, HasSubstr("signPKCS1WithSHA256"));
    for (const char* secret : {"pin-1234", "otp-555", "otp-666"}) {
        EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
    }
}

TEST_F(OrvantaSignServiceTest, TheDeviceLookUpListsTheRemoteDevicesAndTakesTheNameBeforeTheBracket) {
    // Username2 and Url2 send the window's look-ups to the registration fake instead of the
    // signing server.
    const auto service = Service({{"Username2", "acct"}, {"Url2", registration_.Url()}});
    TformQOServiceOrvantaSignCredentialsState state(*service, env_.Session());
    NoWindow window;
    const char separator = platform::LocaleDateSeparator();
    // The listed line uses the locale's date separator; the chosen line comes back cut to the name
    // before the bracket, "DEV1".
    const std::string line = std::string("DEV1 (valido dal 01") + separator + "02" + separator + "2015 al 01" +
                             separator + "02" + separator + "2018)";
    env_.Ui().AnswerListLockUp(line);
    EXPECT_EQ(state.buttonDeviceLockUpClick(window, "OLD"), "DEV1");
    const ListLockUpRequest& request = env_.Ui().ListLockUps.at(0);
    EXPECT_EQ(request.Values, std::vector<std::string>{line}) << "the service's own calendar dates";
    EXPECT_EQ(request.Caption, "Selezione dispositivo virtuale");
    EXPECT_EQ(request.Value, "OLD");
    EXPECT_EQ(request.Owner, &window);

    // An answer without a bracket comes back whole, and a cancelled list returns nullopt. Each
    // click fetches the device list again, which gives three calls.
    env_.Ui().AnswerListLockUp("ALTRO");
    EXPECT_EQ(state.buttonDeviceLockUpClick(window, "OLD"), "ALTRO");
    env_.Ui().AnswerListLockUp(std::nullopt);
    EXPECT_EQ(state.buttonDeviceLockUpClick(window, "OLD"), std::nullopt);
    EXPECT_EQ(CountOf(registration_.Operations(), "getDispositiviFirmaRemota"), 3);
    EXPECT_THAT(registration_.Violations(), IsEmpty());
    EXPECT_THAT(fake_.Calls(), IsEmpty());
}

TEST_F(OrvantaSignServiceTest, TheOtpDevicesAreFetchedOncePerWindowAndSmsShowsTheButton) {
    const auto service = Service({{"Username2", "acct"}, {"Url2", registration_.Url()}});
    {
        TformQOServiceOrvantaSignCredentialsState state(*service, env_.Session());
        // While the window is being filled, a device change decides nothing; FormShow ends that
        // phase.
        EXPECT_FALSE(state.editOtpTypeChange(5)) << "nothing is decided while the window is filled";
        const CredentialsEditState edits("", "", "", true, true);
        const OrvantaSignShowing showing = state.FormShow(edits);
        // With blank edits, FormShow shows the device look-up, disables OK and puts the focus on
        // the user name.
        EXPECT_TRUE(showing.DeviceLookUpVisible);
        EXPECT_FALSE(showing.OkEnabled);
        EXPECT_EQ(showing.Focus, CredentialsEdit::User);
        // Device 5 is the SMS device in the fake's list, so only it turns on the send-SMS button;
        // 7 and -1 do not.
        EXPECT_TRUE(state.editOtpTypeChange(5));
        EXPECT_FALSE(state.editOtpTypeChange(7));
        EXPECT_FALSE(state.editOtpTypeChange(-1));

        NoWindow window;
        env_.Ui().AnswerListLockUp("7");
        // The OTP list presents each device as a line and preselects the current 5; the answer "7"
        // returns 7. getOtp has been called only once, shared by the change checks and this
        // look-up.
        EXPECT_EQ(state.buttonOTPLockUpClick(window, 5), 7);
        EXPECT_EQ(env_.Ui().ListLockUps.at(0).Values, (std::vector<std::string>{"5: SMS, P, 12", "7"}));
        EXPECT_EQ(env_.Ui().ListLockUps.at(0).Value, "5");
        EXPECT_EQ(CountOf(registration_.Operations(), "getOtp"), 1);

        // The SMS request names device 5 and the operation "firmare".
        state.buttonSendSMSClick(5);
        const std::string body = registration_.Requests().back().Body;
        EXPECT_THAT(body, HasSubstr("<idOtp>5</idOtp>"));
        EXPECT_THAT(body, HasSubstr("<operazione>firmare</operazione>"));
    }
    // The description "sMs" in mixed case is still recognised, as the true result below shows.
    registration_.Script("getOtp",
                         registration_.ResultAnswer("getOtp", "<return><descrizione>sMs</descrizione><idOtp>3</idOtp>"
                                                              "<idTipo>1</idTipo></return>"));
    TformQOServiceOrvantaSignCredentialsState next(*service, env_.Session());
    // Loading is cleared directly so editOtpTypeChange decides without a FormShow; this new state
    // fetches getOtp again.
    next.Loading = false;
    EXPECT_TRUE(next.editOtpTypeChange(3));
    EXPECT_EQ(CountOf(registration_.Operations(), "getOtp"), 2) << "a new window fetches again";
    EXPECT_THAT(registration_.Violations(), IsEmpty());
}

TEST_F(OrvantaSignServiceTest, ABlankAccountIsAskedForAndWithoutItNothingIsLookedUp) {
    const auto service = Service({{"Url2", registration_.Url()}});
    TformQOServiceOrvantaSignCredentialsState state(*service, env_.Session());
    // With no account there are no OTP devices, and no registration operation is called, as the
    // check below confirms.
    EXPECT_TRUE(state.GetOtpDevices().empty());
    NoWindow window;
    env_.Ui().AnswerRegistrationUser(std::nullopt);
    // A cancelled account prompt stops the look-up before any request is sent.
    EXPECT_EQ(state.buttonOTPLockUpClick(window, -1), std::nullopt);
    EXPECT_TRUE(registration_.Operations().empty());

    env_.Ui().AnswerRegistrationUser("acct");
    env_.Ui().AnswerListLockUp(std::nullopt);
    // The entered account is stored as Username2 and used by the device look-up. The second
    // account prompt is owned by the given window.
    EXPECT_EQ(state.buttonDeviceLockUpClick(window, ""), std::nullopt);
    EXPECT_EQ(service->GetUsername2(), "acct");
    EXPECT_EQ(env_.Ui().RegistrationUserRequests.at(1).Owner, &window);
    EXPECT_EQ(registration_.Operations(), std::vector<std::string>{"getDispositiviFirmaRemota"});
}

TEST_F(OrvantaSignServiceTest, LookUpFailuresLeaveTheHandlersAndABlankUrl2MeansTheServiceItself) {
    const auto service = Service({{"Username2", "acct"}, {"Url2", registration_.Url()}});
    TformQOServiceOrvantaSignCredentialsState state(*service, env_.Session());
    NoWindow window;
    registration_.Script("getDispositiviFirmaRemota", registration_.FaultAnswer("servizio fermo", 2, "fermo"));
    // A registration fault reaches the click handler's caller as a SoapFault instead of being
    // turned into a dialog.
    EXPECT_THROW(state.buttonDeviceLockUpClick(window, ""), SoapFault);

    // With a blank Url2, the OTP look-up goes to the signing service's own URL, which is why the
    // signing fake records getOtp.
    const auto own = Service({{"Username2", "acct"}, {"Url2", ""}});
    TformQOServiceOrvantaSignCredentialsState ownState(*own, env_.Session());
    EXPECT_THROW(ownState.GetOtpDevices(), SoapFault);
    EXPECT_EQ(fake_.Calls().back().Operation, "getOtp");
}

TEST_F(OrvantaSignServiceTest, TheAutomaticServiceHidesTheDeviceLookUp) {
    platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\Auto", "Id", "com.orvanta.ca.automaticsign");
    env_.Session().GetSettingOptions().Services()->Reload();
    const auto service =
        std::dynamic_pointer_cast<TQOServiceOrvantaSign>(DeviceServiceLinks().FindHsmService(env_.Session(), "Auto"));
    TformQOServiceOrvantaSignCredentialsState state(*service, env_.Session());
    // For the automatic service, filled user and PIN enable OK with no focus change, and no device
    // look-up is shown.
    const CredentialsEditState edits("DEV1", "pin", "", true, false);
    const OrvantaSignShowing showing = state.FormShow(edits);
    EXPECT_FALSE(showing.DeviceLookUpVisible);
    EXPECT_TRUE(showing.OkEnabled);
    EXPECT_EQ(showing.Focus, std::nullopt);
    EXPECT_TRUE(registration_.Operations().empty()) << "no OTP panel, no OTP look-up";
}

} // namespace
} // namespace qo
