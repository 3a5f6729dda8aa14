#include "app/main_window_state.h"

#include "app/data_module.h"
#include "common/installation_values.h"
#include "core/messages/ui_port.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/pkcs11/pkcs11_module.h"
#include "devices/pkcs11/pkcs11_session.h"
#include "devices/pkcs11/token_data_objects.h"
#include "devices/pkcs11/token_objects.h"
#include "devices/pkcs11/token_writing.h"
#include "platform/registry_hive.h"
#include "services/service_registry_module.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"
#include "support/recording_main_view.h"
#include "support/session_environment.h"
#include "support/token_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;
using testing::HasSubstr;
using testing::Not;

constexpr char kSelfUser[] = "sportello";
constexpr char kSelfKey[] = "00112233445566778899aabbccddeeff";
constexpr char kSuccessText[] = "Rinnovo certificati avvenuto con succeso";

// What the token holds, read through PKCS#11 after a run.
struct TokenState {
    struct Certificate {
        std::string Id;
        std::string Label;
        X509Ptr Value;
    };
    std::vector<Certificate> Certificates;
    int PublicKeys = 0;
    int PrivateKeys = 0;
    std::vector<std::string> DataLabels;
    std::map<std::string, std::string> DataValues;
};

// A token with a DS and a CNS certificate of the service's PKI, the fake registration service in stateful mode
// over TLS, the installation's pins of the fake's certificate and the default self-service account, and the
// main window's state with a recording view.
class RenewalFlowTest : public testing::Test {
protected:
    RenewalFlowTest() {
        tls_.TrustTestCa();
        fake_.Serve(tls_.Server);
        tls_.PinServer();
        OpenHive(RegistryRoot::LocalMachine)
            .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceUser, kSelfUser);
        OpenHive(RegistryRoot::LocalMachine)
            .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceKey, kSelfKey);
        test::FakeRegistrationOptions options;
        options.User = kSelfUser;
        options.Password = kSelfKey;
        fake_.SetOptions(options);
        UseAddress(fake_.Url());
    }

    void PinServer(const std::string& pin) {
        OpenHive(RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, kInstallationServicePin1, pin);
    }
    void UseAddress(const std::string& address) {
        session_.GetSettingOptions().WriteString("Url", "DeviceManagerSelf", address);
        session_.GetSettingOptions().WriteString("Url", "DeviceManager", address);
    }

    // The holder's current certificates, written with the purposes' ids.
    void WriteCurrentCertificates(bool ds = true, bool cns = true) {
        Write([&](Pkcs11Session& writer) {
            for (const auto& [wanted, id, keyUsage] : {std::tuple{ds, "DS", "critical,nonRepudiation"},
                                                       std::tuple{cns, "CNS0", "critical,digitalSignature"}}) {
                if (!wanted) {
                    continue;
                }
                test::TestCertificateOptions certificate;
                certificate.commonName = std::string("Mario Rossi ") + id;
                certificate.keyUsage = keyUsage;
                test::TokenKeyOptions options;
                options.CertificateId = options.KeyId = id;
                test::WriteIdentityToToken(writer, tls_.Pki.Issue(certificate), options);
            }
        });
    }

    template <typename Work> void Write(Work work) {
        auto module = Pkcs11ModuleRegistry::Acquire(token_.Library());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        writer.Login(CKU_USER, test::MiddlewareToken::kUserPin);
        work(writer);
        writer.Logout();
    }

    TokenState ReadToken() {
        TokenState state;
        Write([&](Pkcs11Session& reader) {
            for (const TokenObjectInfo& object : ListTokenObjects(reader)) {
                if (object.Class == CKO_CERTIFICATE) {
                    const std::string der = reader.GetAttributeBytes(object.Handle, CKA_VALUE);
                    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
                    state.Certificates.push_back(
                        {object.Id, object.Label, X509Ptr(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())))});
                } else if (object.Class == CKO_PUBLIC_KEY) {
                    ++state.PublicKeys;
                } else if (object.Class == CKO_PRIVATE_KEY) {
                    ++state.PrivateKeys;
                } else if (object.Class == CKO_DATA) {
                    state.DataLabels.push_back(object.Label);
                    state.DataValues[object.Label] = ReadDataObjectValue(reader, object.Handle);
                }
            }
        });
        return state;
    }

    // Whether the token's private key of the id signs what the certificate's public key verifies.
    bool KeyPairMatches(const std::string& id, X509* certificate) {
        bool matches = false;
        Write([&](Pkcs11Session& reader) {
            std::string idValue = id;
            const auto keys = FindObjectsOfClass(reader, CKO_PRIVATE_KEY, {MakeAttribute(CKA_ID, idValue)});
            if (keys.size() != 1) {
                return;
            }
            const std::string signature = SignSha256RsaOnToken(reader, keys.front(), "probe");
            const EvpMdCtxPtr context(EVP_MD_CTX_new());
            matches = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                                           X509_get0_pubkey(certificate)) == 1 &&
                      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                       signature.size(), reinterpret_cast<const unsigned char*>("probe"), 5) == 1;
        });
        return matches;
    }

    bool IssuedByFake(X509* certificate) const {
        return X509_check_issued(fake_.IssuingCa().certificate.get(), certificate) == X509_V_OK;
    }

    std::unique_ptr<TqocaMainState> MakeState(bool registrationOfficeMode) {
        auto state = std::make_unique<TqocaMainState>(view_, session_, registrationOfficeMode);
        state->FormCreate();
        return state;
    }

    void Select(TqocaMainState& state) {
        token_.AnswerReaderDialog();
        ui_.AnswerPinDialog(test::MiddlewareToken::kUserPin);
        state.buttonSelectSmartcardClick();
        ASSERT_EQ(view_.ErrorText.value_or(""), "");
    }

    bool SuccessShown() const {
        return std::ranges::any_of(ui_.MsgDialogs, [](const MsgDialogRequest& r) { return r.Text == kSuccessText; });
    }

    void ExpectNoSecretInLog() {
        const std::string log = environment_.ProgramLog();
        EXPECT_THAT(log, Not(HasSubstr(test::MiddlewareToken::kUserPin)));
        EXPECT_THAT(log, Not(HasSubstr(kSelfKey)));
    }

    // Settings objects made from now on make their service registry, as after the program's start-up.
    struct ServiceRegistryModule {
        ServiceRegistryModule() { ServiceRegistryStartUp(); }
        ~ServiceRegistryModule() { ServiceRegistryShutDown(); }
    } serviceRegistryModule_;
    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    test::MiddlewareToken token_{environment_};
    test::TestTlsIdentities tls_;
    test::FakeRegistrationService fake_{tls_.Pki};
    test::RecordingView view_;
};

TEST_F(RenewalFlowTest, SelfServiceRenewsBothCertificatesOnKeysTheTokenMade) {
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();

    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    EXPECT_THAT(fake_.Violations(), testing::IsEmpty());
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"requestSession", "initSession", "enrollCerts", "getCertificateRenew",
                                        "enrollCerts", "finalizeRenewSelf"}));
    EXPECT_EQ(view_.RenewalButtonsEnabled, true);
    EXPECT_FALSE(state->Busy());
    EXPECT_FALSE(ui_.ProgressVisible);

    const TokenState token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    for (const auto& [id, label] :
         {std::pair{"DS", "DS User Certificate"}, std::pair{"CNS0", "CNS User Certificate"}}) {
        SCOPED_TRACE(id);
        const auto found = std::ranges::find(token.Certificates, std::string(id), &TokenState::Certificate::Id);
        ASSERT_NE(found, token.Certificates.end());
        EXPECT_EQ(found->Label, label);
        EXPECT_TRUE(IssuedByFake(found->Value.get()));
        EXPECT_TRUE(KeyPairMatches(id, found->Value.get()));
    }
    EXPECT_EQ(token.PublicKeys, 2) << "the import makes no public-key object";
    EXPECT_EQ(token.PrivateKeys, 2);
    EXPECT_THAT(token.DataLabels, testing::UnorderedElementsAre("PDATA", "logo"));
    EXPECT_EQ(token.DataValues.at("PDATA"), "personal data of Test Holder");

    const std::string log = environment_.ProgramLog();
    for (const char* line :
         {"Init renew with Quillora - Device Manager ver. ", "Richiesta autorizzazioni...",
          "Generazione richiesta sottoscrizione...", "Certificate DS Index: 0",
          "Certificate added (DS) : Test Holder DS", "Processo completamento con successo", "Final message: \n"}) {
        EXPECT_THAT(log, HasSubstr(line));
    }
    ExpectNoSecretInLog();
    EXPECT_EQ(view_.CertificateRows.size(), 2u) << "the list shows the new certificates";
}

} // namespace
} // namespace qo
