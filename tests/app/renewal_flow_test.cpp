/*
 * Tests the certificate renewal flows of the main window's state against a token behind a
 * middleware shim and a fake registration service served over TLS. Most tests follow one order:
 * write the holder's current certificates, make the state, select the token with the reader and
 * PIN dialogs answered in advance, click renew, then check the view's label, the dialogs, the
 * program's log, the operations the fake recorded and the token as read back through a separate
 * PKCS#11 session. The fixture shares one session environment, one token and one fake across each
 * test. Scripted answers on the fake steer single calls of an operation, and shim faults steer
 * single PKCS#11 calls. LarRenewalTest runs the same checks on the registration-office flow, where
 * an operator's account and the device's code take the place of the self-service challenge.
 */
#include "app/main_window_state.h"

#include "app/data_module.h"
#include "common/base64_codec.h"
#include "common/installation_values.h"
#include "core/messages/ui_port.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_data_objects.h"
#include "devices/cards/pkcs11/token_objects.h"
#include "devices/cards/pkcs11/token_writing.h"
#include "devices/cards/renewal_device.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "services/registry/service_registry.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"
#include "support/recording_main_view.h"
#include "support/session_environment.h"
#include "support/token_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;
using testing::HasSubstr;
using testing::Not;

// The installation's default self-service account, which the fake is also set to accept;
// ExpectNoSecretInLog checks that the key never reaches the program's log.
constexpr char kSelfUser[] = "sportello";
constexpr char kSelfKey[] = "00112233445566778899aabbccddeeff";
// Compared for exact equality with each message dialog's text by SuccessShown, so it must match
// the program's text character for character.
constexpr char kSuccessText[] = "Rinnovo certificati avvenuto con succeso";
// The start of every label shown when a run fails after the old objects left the device; tests
// match it with StartsWith or build the whole label with AfterClearing.
constexpr char kClearedText[] = "Rinnovo non completato: i certificati precedenti sono stati rimossi dal dispositivo";

// The label of a failure after the device was cleared: what failed, in brackets after the warning.
std::string AfterClearing(const std::string& failure) {
    // For example, AfterClearing("Impossibile connettersi al servizio (0)") gives kClearedText
    // followed by "; ripetere il rinnovo per completarlo (Impossibile connettersi al servizio
    // (0))".
    return std::string(kClearedText) + "; ripetere il rinnovo per completarlo (" + failure + ")";
}

// What the token holds, read through PKCS#11 after a run.
struct TokenState {
    // One certificate object: its CKA_ID and CKA_LABEL and the parsed DER, which is null when
    // d2i_X509 cannot read the bytes.
    struct Certificate {
        std::string Id;
        std::string Label;
        X509Ptr Value;
    };
    // Sorted by Id in ReadToken, so with both purposes present index 0 is "CNS0" and index 1 is
    // "DS"; several tests index on that order.
    std::vector<Certificate> Certificates;
    // Counts by object class only; keys are not matched to ids here.
    int PublicKeys = 0;
    int PrivateKeys = 0;
    // DataLabels is sorted and keeps duplicate labels, while DataValues keeps one value per label,
    // the last one read.
    std::vector<std::string> DataLabels;
    std::map<std::string, std::string> DataValues;
};

// A token with a DS and a CNS certificate of the service's PKI, the fake registration service in stateful mode
// over TLS, the installation's pins of the fake's certificate and the default self-service account, and the
// main window's state with a recording view.
class RenewalFlowTest : public testing::Test {
protected:
    // Trusts the test CA, serves the fake on the server identity and pins that identity before any
    // window is made, since a window reads its service settings when it is made.
    RenewalFlowTest() {
        tls_.TrustTestCa();
        fake_.Serve(tls_.Server);
        tls_.PinServer();
        // The self-service account goes into the local machine's installation values, where the
        // program looks for its default login.
        OpenHive(RegistryRoot::LocalMachine)
            .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceUser, kSelfUser);
        OpenHive(RegistryRoot::LocalMachine)
            .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceKey, kSelfKey);
        // The fake is given the same account, so a self-service run that logs in with the
        // installation's values is accepted.
        test::FakeRegistrationOptions options;
        options.User = kSelfUser;
        options.Password = kSelfKey;
        fake_.SetOptions(options);
        // Both service URLs of the session's settings point at the fake.
        UseAddress(fake_.Url());
    }

    // Writes the service pin the program checks the server certificate against;
    // TheServiceCheckFailsClosed passes a SHA-1 fingerprint of the server's certificate here, or
    // its lowercase form, or a malformed value.
    void PinServer(const std::string& pin) {
        OpenHive(RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, kInstallationServicePin1, pin);
    }
    void UseAddress(const std::string& address) {
        // Both the self-service and the registration-office addresses are set, so either mode of
        // the state reaches the same fake.
        session_.GetSettingOptions().WriteString("Url", "DeviceManagerSelf", address);
        session_.GetSettingOptions().WriteString("Url", "DeviceManager", address);
    }

    // The holder's current certificates, written with the purposes' ids.
    void WriteCurrentCertificates(bool ds = true, bool cns = true) {
        // Each wanted purpose gets a certificate issued by the test PKI, written with certificate
        // id and key id both equal to the purpose's id: "DS" with nonRepudiation and "CNS0" with
        // digitalSignature. WriteCurrentCertificates(true, false) writes the DS pair alone.
        Write([&](Pkcs11Session& writer) {
            for (const auto& [wanted, id, keyUsage] : {std::tuple{ds, "DS", "critical,nonRepudiation"},
                                                       std::tuple{cns, "CNS0", "critical,digitalSignature"}}) {
                // A purpose not wanted is skipped, so the token then holds no object of that id.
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

    // The token as the holder brings it: the current certificates and their keys, nothing else.
    void ResetToken(bool ds = true, bool cns = true) {
        // Every object goes, data objects included, so a qoAuthToken, PDATA or logo left by an
        // earlier case does not carry into the next one.
        Write([](Pkcs11Session& writer) {
            for (const TokenObjectInfo& object : ListTokenObjects(writer)) {
                DestroyTokenObject(writer, object.Handle);
            }
        });
        // The same flags pass on, so ResetToken(true, false) leaves a token with only the
        // signature identity.
        WriteCurrentCertificates(ds, cns);
    }

    // Opens a session of its own on the first slot the module lists, logs in if needed, runs the
    // work and logs out only when this call made the login.
    template <typename Work> void Write(Work work) {
        auto module = Pkcs11ModuleRegistry::Acquire(token_.Library());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        // The login belongs to the process: while the program's device session is open it is already there, and
        // logging out would end it.
        const bool loggedIn = writer.Login(CKU_USER, test::MiddlewareToken::kUserPin);
        work(writer);
        // Login's result tells whether this call logged in; logging out otherwise would end the
        // program's own device session.
        if (loggedIn) {
            writer.Logout();
        }
    }

    // Reads every object of the token once: certificates are parsed, public and private keys
    // counted, and each data object's value read by label.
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
        // Ordering by Id makes certificate lists comparable by index across two reads of the same
        // token.
        std::ranges::sort(state.Certificates, {}, &TokenState::Certificate::Id);
        std::ranges::sort(state.DataLabels);
        return state;
    }

    // Whether the token's private key of the id signs what the certificate's public key verifies.
    bool KeyPairMatches(const std::string& id, X509* certificate) {
        // Stays false when the id has no private key or more than one, as after a clearing or a
        // duplicate generation.
        bool matches = false;
        Write([&](Pkcs11Session& reader) {
            std::string idValue = id;
            const auto keys = FindObjectsOfClass(reader, CKO_PRIVATE_KEY, {MakeAttribute(CKA_ID, idValue)});
            if (keys.size() != 1) {
                return;
            }
            // Signs the five bytes "probe" with SHA-256 and RSA on the token, then verifies the
            // signature with the certificate's public key; the verify call passes 5, the length of
            // "probe".
            const std::string signature = SignSha256RsaOnToken(reader, keys.front(), "probe");
            const EvpMdCtxPtr context(EVP_MD_CTX_new());
            matches = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                                           X509_get0_pubkey(certificate)) == 1 &&
                      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                       signature.size(), reinterpret_cast<const unsigned char*>("probe"), 5) == 1;
        });
        return matches;
    }

    // X509_check_issued compares the CA's subject with the certificate's issuer and the key
    // identifiers; it does not verify the signature.
    bool IssuedByFake(X509* certificate) const {
        return X509_check_issued(fake_.IssuingCa().certificate.get(), certificate) == X509_V_OK;
    }

    // FormCreate runs the window's start-up, which reads the service settings; true selects the
    // registration-office flow used by LarRenewalTest.
    std::unique_ptr<TqocaMainState> MakeState(bool registrationOfficeMode) {
        auto state = std::make_unique<TqocaMainState>(view_, session_, registrationOfficeMode);
        state->FormCreate();
        return state;
    }

    // The reader and PIN dialogs are answered before the click that opens them; a failing ASSERT
    // here ends only this helper and the test goes on.
    void Select(TqocaMainState& state) {
        token_.AnswerReaderDialog();
        ui_.AnswerPinDialog(test::MiddlewareToken::kUserPin);
        state.buttonSelectSmartcardClick();
        // An empty label means the selection raised no error.
        ASSERT_EQ(view_.ErrorText.value_or(""), "");
    }

    bool SuccessShown() const {
        // True if any message dialog of the run showed the success text; tests clear MsgDialogs
        // between runs so that an earlier success does not count.
        return std::ranges::any_of(ui_.MsgDialogs, [](const MsgDialogRequest& r) { return r.Text == kSuccessText; });
    }

    void ExpectNoSecretInLog() {
        // Checks the whole log, from the start of the test, for the user PIN and the self-service
        // key.
        const std::string log = environment_.ProgramLog();
        EXPECT_THAT(log, Not(HasSubstr(test::MiddlewareToken::kUserPin)));
        EXPECT_THAT(log, Not(HasSubstr(kSelfKey)));
    }

    // Settings objects made from now on make their service registry, as after the program's start-up.
    struct ServiceRegistryModule {
        ServiceRegistryModule() { ServiceRegistryStartUp(); }
        ~ServiceRegistryModule() { ServiceRegistryShutDown(); }
    } serviceRegistryModule_;
    // Member order matters: session_, ui_ and token_ are taken from environment_, and fake_ is
    // built on tls_.Pki, so each of these must come after what it uses.
    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    test::MiddlewareToken token_{environment_};
    test::TestTlsIdentities tls_;
    test::FakeRegistrationService fake_{tls_.Pki};
    test::RecordingView view_;
};

TEST_F(RenewalFlowTest, SelfServiceRenewsBothCertificatesOnKeysTheTokenMade) {
    // The whole self-service path on a token with both current identities.
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();

    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    EXPECT_THAT(fake_.Violations(), testing::IsEmpty());
    // The full self-service sequence: the challenge session first, a first enrollCerts that finds
    // nothing pending, the renewal's purposes, the enrollCerts with the new requests, then one
    // finalization.
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"requestSession", "initSession", "enrollCerts", "getCertificateRenew",
                                        "enrollCerts", "finalizeRenewSelf"}));
    // The buttons are enabled again and neither the busy state nor the progress stays after the
    // run ends.
    EXPECT_EQ(view_.RenewalButtonsEnabled, true);
    EXPECT_FALSE(state->Busy());
    EXPECT_FALSE(ui_.ProgressVisible);

    const TokenState token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    for (const auto& [id, label] :
         {std::pair{"DS", "DS User Certificate"}, std::pair{"CNS0", "CNS User Certificate"}}) {
        SCOPED_TRACE(id);
        // Looked up by id rather than by index, so the check does not depend on the order of the
        // certificates.
        const auto found = std::ranges::find(token.Certificates, std::string(id), &TokenState::Certificate::Id);
        ASSERT_NE(found, token.Certificates.end());
        EXPECT_EQ(found->Label, label);
        EXPECT_TRUE(IssuedByFake(found->Value.get()));
        // Each new certificate must be of a key the token generated during the run.
        EXPECT_TRUE(KeyPairMatches(id, found->Value.get()));
    }
    EXPECT_EQ(token.PublicKeys, 2) << "the import makes no public-key object";
    EXPECT_EQ(token.PrivateKeys, 2);
    // PDATA and logo come from the contents the fake answered with; the stored access token is
    // gone after a completed run.
    EXPECT_THAT(token.DataLabels, testing::UnorderedElementsAre("PDATA", "logo"));
    EXPECT_EQ(token.DataValues.at("PDATA"), "personal data of Test Holder");

    const std::string log = environment_.ProgramLog();
    // Each line is one step the run must have logged, from the start message to the final message.
    for (const char* line :
         {"Init renew with Quillora - Device Manager ver. ", "Richiesta autorizzazioni...",
          "Generazione richiesta sottoscrizione...", "Certificate DS Index: 0",
          "Certificate added (DS) : Test Holder DS", "Processo completamento con successo", "Final message: \n"}) {
        EXPECT_THAT(log, HasSubstr(line));
    }
    ExpectNoSecretInLog();
    // The certificate list in the view is refreshed with the two new certificates.
    EXPECT_EQ(view_.CertificateRows.size(), 2u) << "the list shows the new certificates";
}

} // namespace
} // namespace qo

namespace qo {
namespace {

TEST_F(RenewalFlowTest, TheServiceCheckFailsClosedAndNothingIsSent) {
    WriteCurrentCertificates();
    // A server certificate issued by the same trusted root: the chain is valid but its fingerprint
    // is not the pinned one.
    const test::TestIdentity rogue = tls_.Pki.Issue(test::LoopbackServerCertificateOptions());
    test::FakeRegistrationService rogueService(tls_.Pki);
    rogueService.Serve(rogue);
    test::FakeRegistrationService untrustedService(tls_.Pki);
    untrustedService.Serve(tls_.Untrusted);
    test::LoopbackServer plain;
    plain.Answer("/ra", test::ScriptedAnswer(200, "<html/>"));
    // The address of a loopback server that closes at the end of the block, so connecting to it is
    // refused.
    std::string refused;
    {
        test::LoopbackServer closed;
        refused = closed.Url("/ra");
    }
    // The pin is the SHA-1 fingerprint of the fake's real server certificate; the lowercase copy
    // shows in the last case that letter case does not matter.
    const std::string pin = test::CertificateSha1(tls_.Server.certificate.get());
    std::string lowerPin = pin;
    std::ranges::transform(lowerPin, lowerPin.begin(), [](unsigned char c) { return std::tolower(c); });

    struct Case {
        const char* what;
        std::string address;
        // The existing comment marks empty as no pin; the loop deletes the value instead of
        // writing it.
        std::string pin; // empty: none configured
        std::string label;
    } const cases[]{
        {"rogue leaf of the same root", rogueService.Url(), pin, "Il certificato SSL del servizio non è attendibile"},
        {"untrusted root", untrustedService.Url(), pin, "Il certificato SSL del servizio non è attendibile"},
        {"plain http that answers", plain.Url("/ra"), pin, "Il servizio non è sicuro"},
        {"refused", refused, pin, "Impossibile connettersi al servizio (0)"},
        {"no pins", fake_.Url(), "", "Il certificato SSL del servizio non è attendibile"},
        {"a malformed pin", fake_.Url(), "xyz", "Il certificato SSL del servizio non è attendibile"},
        {"the pin in small letters", fake_.Url(), lowerPin, ""},
    };
    // Each case makes a new session and window, because the address and the pin are read when the
    // window is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseAddress(c.address);
        if (c.pin.empty()) {
            OpenHive(RegistryRoot::LocalMachine)
                .DeleteValue(std::string(kInstallationKeyPath), std::string(kInstallationServicePin1));
        } else {
            PinServer(c.pin);
        }
        // A window of its own: the service's address is read when the window is made.
        const std::shared_ptr<TQoMemorySession> session = TQoMemorySession::Create();
        test::RecordingView view;
        TqocaMainState state(view, *session, false);
        state.FormCreate();
        // The check returns true exactly for the case with an empty label, where the lowercase pin
        // matches.
        EXPECT_EQ(state.CheckServiceCertificate(), c.label.empty());
        EXPECT_EQ(view.ErrorText.value_or(""), c.label);
        if (!c.label.empty()) {
            // A renew click after a failed check shows the same label, and RenewalButtonsEnabled
            // staying unset shows the view was never told to disable the buttons.
            state.buttonRenewCertClick();
            EXPECT_EQ(view.ErrorText.value_or(""), c.label);
            EXPECT_FALSE(view.RenewalButtonsEnabled.has_value()) << "the buttons were never disabled";
        }
    }
    // The certificate fetch is a plain GET; no SOAP operation reached any server.
    for (const test::FakeRegistrationService* service : {&rogueService, &untrustedService, &fake_}) {
        // Empty operation names are the check's plain requests, so counting only named ones shows
        // that no SOAP operation was sent to any of the three services.
        EXPECT_EQ(std::ranges::count_if(service->Operations(), [](const std::string& op) { return !op.empty(); }), 0);
    }
    // Two requests: one from CheckServiceCertificate and one from the renew click of the plain
    // http case.
    EXPECT_EQ(plain.Requests().size(), 2u) << "only the certificate fetches, no SOAP call";
    // Written by the "no pins" case, where the pin value was deleted.
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("No valid service pin is configured"));
}

// The first run is lost after the service has issued; the second must install those contents
// without making new keys.
TEST_F(RenewalFlowTest, AFailedRunKeepsTheTokenAndTheNextRunInstallsThePendingCertificates) {
    WriteCurrentCertificates();
    test::FakeRegistrationAnswer stateful;
    stateful.Stateful = true;
    // A copy of the stateful answer that also drops the connection, so the service issues but the
    // program never receives the answer.
    test::FakeRegistrationAnswer issuedThenDropped = stateful;
    issuedThenDropped.Drop = true;
    // The first enrollCerts answers from the service's state, finding nothing pending; the second
    // carries the requests and its answer is lost.
    fake_.Script("enrollCerts", stateful);
    fake_.Script("enrollCerts", issuedThenDropped);
    auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();
    EXPECT_NE(view_.ErrorText.value_or(""), "");
    EXPECT_FALSE(SuccessShown());
    TokenState token = ReadToken();
    // After the failure only the stored access token remains as data, and the two private keys are
    // the new ones made for the requests.
    EXPECT_THAT(token.DataLabels, testing::ElementsAre("qoAuthToken"));
    EXPECT_TRUE(token.Certificates.empty()) << "the old certificates went before the requests";
    EXPECT_EQ(token.PrivateKeys, 2);

    // The stored token skips the challenge; the first enrollCerts brings the pending contents for those keys.
    ui_.MsgDialogs.clear();
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    // Seven calls in all: five from the first run, then the second run's enrollCerts, which
    // returns the pending contents, and finalizeRenewSelf, with no new challenge.
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"requestSession", "initSession", "enrollCerts", "getCertificateRenew",
                                        "enrollCerts", "enrollCerts", "finalizeRenewSelf"}));
    token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    for (const TokenState::Certificate& certificate : token.Certificates) {
        EXPECT_TRUE(KeyPairMatches(certificate.Id, certificate.Value.get())) << certificate.Id;
    }
    // Still two private keys: the second run used the keys the first run made.
    EXPECT_EQ(token.PrivateKeys, 2) << "no key pair was generated again";
    EXPECT_THAT(token.DataLabels, testing::UnorderedElementsAre("PDATA", "logo"));
    ExpectNoSecretInLog();
}

TEST_F(RenewalFlowTest, AFailureBeforeTheWritingLeavesTheCertificatesWhereTheyWere) {
    // Each case arranges one failure before anything is written; operations lists only the calls
    // that case's click adds, and dataLabels lists the data objects left afterwards. A fault's
    // first letter is capitalised, so "errore x" shows as "Errore x", while "è scaduto" stays as
    // it is.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string label;
        std::vector<std::string> operations;
        std::vector<std::string> dataLabels;
    } const cases[]{
        {"a fault in small letters",
         [&] { fake_.Script("requestSession", fake_.FaultAnswer("errore x")); },
         "Errore x",
         {"requestSession"},
         {}},
        {"a fault beginning with an accented letter",
         [&] { fake_.Script("requestSession", fake_.FaultAnswer("è scaduto")); },
         "è scaduto",
         {"requestSession"},
         {}},
        {"a transport error on the first enrollCerts",
         [&] {
             // The connection of the first enrollCerts is dropped; such a label depends on the
             // transport, so the case only requires it to be non-empty.
             test::FakeRegistrationAnswer dropped;
             dropped.Drop = true;
             fake_.Script("enrollCerts", dropped);
         },
         "",
         {"requestSession", "initSession", "enrollCerts"},
         {"qoAuthToken"}},
        {"neither purpose to renew",
         [&] {
             // With no purposes the service has nothing to renew, and the run stops after
             // getCertificateRenew.
             test::FakeRegistrationOptions options = fake_.Options();
             options.Purposes.clear();
             fake_.SetOptions(options);
         },
         "Nessun certificato da rinnovare per il dispositivo",
         {"requestSession", "initSession", "enrollCerts", "getCertificateRenew"},
         {"qoAuthToken"}},
        {"a stale token on the device",
         [&] { Write([](Pkcs11Session& writer) { CreateDataObject(writer, "qoAuthToken", "", "stale", true); }); },
         "Unknown authentication token",
         {"enrollCerts", "getCertificateRenew"},
         {}},
    };
    // The token is read once, before any case, so each case is compared with the same original
    // certificates.
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    Select(*state);
    const TokenState before = ReadToken();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes every qoAuthToken an earlier case left, duplicates included, so each case starts
        // without a stored access token unless its arrange writes one.
        Write([](Pkcs11Session& writer) {
            while (const auto left = FindDataObject(writer, "qoAuthToken")) {
                DestroyTokenObject(writer, left->Handle);
            }
        });
        // The count before the click lets the case compare only the operations its own click
        // added.
        const std::size_t callsBefore = fake_.Operations().size();
        c.arrange();
        state->buttonRenewCertClick();

        if (c.label.empty()) {
            EXPECT_NE(view_.ErrorText.value_or(""), "");
        } else {
            EXPECT_EQ(view_.ErrorText.value_or(""), c.label);
        }
        EXPECT_FALSE(SuccessShown());
        const std::vector<std::string> calls = fake_.Operations();
        // For example, with three calls already recorded and the stale-token case adding two, the
        // slice from index 3 is {"enrollCerts", "getCertificateRenew"}.
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()),
                  c.operations);
        const TokenState after = ReadToken();
        // Comparing by index relies on ReadToken sorting by id, so "CNS0" is compared with "CNS0"
        // and "DS" with "DS".
        ASSERT_EQ(after.Certificates.size(), before.Certificates.size());
        for (std::size_t i = 0; i < after.Certificates.size(); ++i) {
            EXPECT_EQ(X509_cmp(after.Certificates[i].Value.get(), before.Certificates[i].Value.get()), 0);
        }
        EXPECT_EQ(after.PrivateKeys, 2);
        // The stale-token case expects no data left, so the refused token is removed; the
        // transport and no-purpose cases keep the new one.
        EXPECT_EQ(after.DataLabels, c.dataLabels);
        // After each failure the renewal buttons are enabled again.
        EXPECT_EQ(view_.RenewalButtonsEnabled, true);
    }
    // Logged by the stale-token case, whose stored token the service refused.
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("The access token kept on the device was refused"));
    ExpectNoSecretInLog();
}

} // namespace
} // namespace qo

namespace qo {
namespace {

// Every failure the holder meets is said in the program's language: a fault in the service's own words, the
// libraries' and the peer's failures in Italian with their own text in the log.
TEST_F(RenewalFlowTest, EveryFailureIsSaidInItalianAndTheLibrarysTextGoesToTheLog) {
    // Builds a plain HTTP answer with the given status, content type and body, for failures that
    // carry no SOAP fault.
    const auto answer = [](int status, const char* contentType, const char* body) {
        test::FakeRegistrationAnswer made;
        made.Status = status;
        made.ContentType = contentType;
        made.Body = body;
        return made;
    };
    // Drops the connection without any answer.
    test::FakeRegistrationAnswer dropped;
    dropped.Drop = true;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string label;
        std::string detail; // in the log's "Error detail: " line; empty: the label is the failure's own text
    } const cases[]{
        {"a fault of the service", [&] { fake_.Script("requestSession", fake_.FaultAnswer("sessione scaduta")); },
         "Sessione scaduta", ""},
        {"a connection the service drops", [&] { fake_.Script("requestSession", dropped); },
         "Impossibile connettersi al servizio (0)", " "},
        {"HTTP 401 without a fault",
         [&] { fake_.Script("requestSession", answer(401, "text/html", "<html>no</html>")); },
         "Accesso al servizio negato (401): verificare i dati di accesso", "HTTP 401"},
        {"HTTP 500 without a fault",
         [&] { fake_.Script("enrollCerts", answer(500, "text/html", "<html>down</html>")); },
         "Impossibile connettersi al servizio (500)", "HTTP 500"},
        {"an answer that is no SOAP", [&] { fake_.Script("requestSession", answer(200, "text/html", "<html/>")); },
         "Il servizio ha inviato una risposta non valida", "is no SOAP message"},
        {"an answer without its result",
         [&] { fake_.Script("requestSession", fake_.ResultAnswer("requestSession", "")); },
         "Il servizio ha inviato una risposta non valida", "holds no result"},
        {"a token that cannot sign the challenge", [&] { token_.Shim().Set("fault.C_Sign", "30"); },
         "Non è stato possibile firmare la richiesta di rinnovo", "CKR_DEVICE_ERROR"},
        {"a token whose memory runs out at the key pair", [&] { token_.Shim().Set("fault.C_GenerateKeyPair", "31"); },
         AfterClearing("Memoria del dispositivo di firma esaurita"), "C_GenerateKeyPair: CKR_DEVICE_MEMORY"},
    };
    // The state is made before the certificates are written; the selection that follows opens the
    // device with both identities present.
    const auto state = MakeState(false);
    WriteCurrentCertificates();
    Select(*state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the holder's token, since an earlier case may have cleared it or
        // generated keys.
        ResetToken();
        GetTDM(session_).CloseSession(true); // the renewal opens the device again, as it holds now
        // The log's length before the click; the checks below read only the text this case added.
        const std::size_t logBefore = environment_.ProgramLog().size();
        c.arrange();
        state->buttonRenewCertClick();
        // Both shim faults are cleared after each click, so the next case's ResetToken and
        // selection run without them.
        for (const char* fault : {"fault.C_Sign", "fault.C_GenerateKeyPair"}) {
            token_.Shim().Set(fault, "");
        }

        EXPECT_EQ(view_.ErrorText.value_or(""), c.label);
        const std::string log = environment_.ProgramLog().substr(logBefore);
        // Every label is also logged on a line of its own after "Error: ".
        EXPECT_THAT(log, HasSubstr("Error: " + c.label + "\n"));
        if (c.detail.empty()) {
            EXPECT_THAT(log, Not(HasSubstr("Error detail: ")));
        } else {
            // The detail is matched as a regular expression after "Error detail: " on the same
            // line.
            EXPECT_THAT(log, testing::ContainsRegex("Error detail: [^\n]*" + c.detail));
        }
    }
    ExpectNoSecretInLog();
}

// The hourglass shows while the flows work, the normal cursor around the signing question and at the end,
// whatever way the flow ends; the button's handler takes it back once more as it returns.
TEST_F(RenewalFlowTest, TheHourglassShowsWhileTheFlowWorksAndNeverAtAQuestionOrAfterTheEnd) {
    // Each case lists, in order, the cursor changes and dialogs the view recorded during one
    // click.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> events;
    } const cases[]{
        {"a signature certificate alone: the holder is asked",
         [&] {
             // A token with only the signature identity makes the flow ask before signing; the
             // default answer yes lets it go on. Seven events result: one hourglass-and-normal
             // pair around the question, one around the work, the box, and the handler's last
             // normal cursor.
             ResetToken(true, false);
             ui_.DefaultMsgDialogAnswer = {mrYes, false};
         },
         {"hourglass", "normal cursor", "question", "hourglass", "normal cursor", "box", "normal cursor"}},
        {"an authentication certificate: no question",
         [&] { ResetToken(); },
         {"hourglass", "normal cursor", "hourglass", "normal cursor", "box", "normal cursor"}},
        {"a fault of the service",
         [&] {
             ResetToken();
             fake_.Script("requestSession", fake_.FaultAnswer("errore"));
         },
         {"hourglass", "normal cursor", "normal cursor"}},
    };
    const auto state = MakeState(false);
    WriteCurrentCertificates();
    Select(*state);
    // Dialogs are recorded into the same event list the view fills with cursor changes, so their
    // order relative to the hourglass can be checked; yes-no dialogs count as the question.
    ui_.WhileMsgDialogOpen = [this](const MsgDialogRequest& request) {
        view_.Events.push_back(request.Buttons == kButtonsYesNo ? "question" : "box");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Closing the device session after arrange makes the renewal open the token again in its
        // new state.
        GetTDM(session_).CloseSession(true); // the renewal opens the device again, as it holds now
        view_.Events.clear();
        state->buttonRenewCertClick();
        EXPECT_EQ(view_.Events, c.events);
    }
}

TEST_F(RenewalFlowTest, RenewingOnlyTheAuthenticationKeepsTheSignatureKeyAndCertificate) {
    // Only the authentication purpose is to be renewed.
    WriteCurrentCertificates();
    test::FakeRegistrationOptions options = fake_.Options();
    options.Purposes = {"CNS"};
    fake_.SetOptions(options);
    // Personal data written before the run; the CNS contents bring none, so the value must
    // survive.
    Write([](Pkcs11Session& writer) { CreateDataObject(writer, "PDATA", "", "dati attuali", false); });
    const TokenState before = ReadToken();
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();

    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    const TokenState after = ReadToken();
    ASSERT_EQ(after.Certificates.size(), 2u);
    // Index 0 is CNS0 because ReadToken sorts by id.
    EXPECT_EQ(after.Certificates[0].Id, "CNS0");
    EXPECT_TRUE(IssuedByFake(after.Certificates[0].Value.get()));
    EXPECT_TRUE(KeyPairMatches("CNS0", after.Certificates[0].Value.get()));
    EXPECT_EQ(after.Certificates[1].Id, "DS");
    // before.Certificates[1] is the DS certificate in the same sorted order, which must be the
    // very same certificate.
    EXPECT_EQ(X509_cmp(after.Certificates[1].Value.get(), before.Certificates[1].Value.get()), 0);
    EXPECT_TRUE(KeyPairMatches("DS", after.Certificates[1].Value.get()));
    EXPECT_THAT(after.DataLabels, testing::ElementsAre("PDATA", "logo"));
    EXPECT_EQ(after.DataValues.at("PDATA"), "dati attuali") << "the contents brought no personal data";
}

TEST_F(RenewalFlowTest, ASignatureCertificateAloneAsksAndNoLeavesTheDeviceUntouched) {
    WriteCurrentCertificates(true, false);
    const TokenState before = ReadToken();
    const auto state = MakeState(false);
    Select(*state);
    // No is answered to the signing question of a DS-only token.
    ui_.AnswerMsgDialog(mrNo);
    state->buttonRenewCertClick();

    // Refusing to sign shows the same label as a token that cannot sign the challenge.
    EXPECT_EQ(view_.ErrorText.value_or(""), "Non è stato possibile firmare la richiesta di rinnovo");
    ASSERT_FALSE(ui_.MsgDialogs.empty());
    const MsgDialogRequest& question = ui_.MsgDialogs.front();
    EXPECT_EQ(question.Buttons, kButtonsYesNo);
    // The question's parts are joined with "\r"; the challenge text sits between the two fixed
    // parts.
    EXPECT_THAT(question.Text, testing::StartsWith("Per poter effettuare il rinnovo occorre firmare digitalmente del "
                                                   "seguente messaggio:\r"));
    EXPECT_THAT(question.Text, testing::EndsWith("\rSi desidera procedere con la firma?"));
    // The last call is the challenge request: nothing follows the refusal.
    EXPECT_EQ(fake_.Operations().back(), "requestSession");
    const TokenState after = ReadToken();
    ASSERT_EQ(after.Certificates.size(), 1u);
    EXPECT_EQ(X509_cmp(after.Certificates[0].Value.get(), before.Certificates[0].Value.get()), 0);
    // Not even an access token is stored when the holder says no.
    EXPECT_TRUE(after.DataLabels.empty());

    // Yes signs with the non-repudiation key and the renewal goes through.
    ui_.AnswerMsgDialog(mrYes);
    // The same state renews on the second click with yes answered.
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
}

TEST_F(RenewalFlowTest, AnAnswerWhoseCertificateIsNotOfTheNewKeyWritesNothing) {
    // i2d_X509 with a null output pointer allocates the buffer itself, which is freed with
    // OPENSSL_free once copied into the string.
    const auto der = [](X509* certificate) {
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(certificate, &bytes);
        std::string value(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        OPENSSL_free(bytes);
        return value;
    };
    // Each case sends DS contents the program must refuse; reason is the part of the label naming
    // why.
    struct Case {
        const char* what;
        std::string certificate;
        const char* reason;
    } const cases[]{
        {"bytes that are no certificate", "not a certificate", "certificato DS illeggibile"},
        {"a certificate of another key pair", der(fake_.IssuingCa().certificate.get()),
         "il certificato DS non corrisponde alla chiave del dispositivo"},
    };
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first enrollCerts faults as if nothing were pending, so the run makes new requests;
        // the second answers with one DS content holding the case's bytes.
        fake_.Script("enrollCerts", fake_.FaultAnswer("no certificates are waiting for this device"));
        // The result body: one X509Cert object, its bytes in base64, under the DS purpose.
        const std::string answer = "<return><objects><content>" +
                                   test::FakeRegistrationService::EncodeBase64(c.certificate) +
                                   "</content><contentType>application/pkix-cert</contentType><objectType>X509Cert"
                                   "</objectType></objects><purpose>DS</purpose></return>";
        fake_.Script("enrollCerts", fake_.ResultAnswer("enrollCerts", answer));
        // Selected again in each case, since the device session of the earlier case may not be
        // open any more.
        Select(*state);
        state->buttonRenewCertClick();

        EXPECT_THAT(view_.ErrorText.value_or(""), HasSubstr("contenuti non validi"));
        EXPECT_THAT(view_.ErrorText.value_or(""), HasSubstr(c.reason));
        const TokenState after = ReadToken();
        // The clearing happened before the requests, so the refused answer leaves no certificate
        // at all.
        EXPECT_TRUE(after.Certificates.empty()) << "the requests cleared the old certificates, nothing more went";
        EXPECT_EQ(after.PrivateKeys, 2) << "the new key pairs stay for a later answer";
        // The access token stays for a later run that picks up the pending contents.
        EXPECT_THAT(after.DataLabels, testing::ElementsAre("qoAuthToken"));
    }
    // No run finalized: a refused content stops the flow before the finalization.
    EXPECT_EQ(fake_.FinalizedCount(), 0);
}

// The registration-office flow: an operator's account, the device named by its code.
class LarRenewalTest : public RenewalFlowTest {
protected:
    // The operator's account replaces the self-service one on the fake, and the shim reports the
    // token's serial, which the office flow uses as the device's code.
    LarRenewalTest() {
        test::FakeRegistrationOptions options = fake_.Options();
        options.User = "operatore";
        options.Password = "segreto";
        fake_.SetOptions(options);
        token_.Shim().Set(std::string("serial.") + test::MiddlewareToken::kLabel, "QO00123456");
        WriteCurrentCertificates();
    }
};

TEST_F(LarRenewalTest, TheApprovedDeviceIsRenewedWithTheOperatorsAccount) {
    const auto state = MakeState(true);
    Select(*state);
    // The access data dialog is answered with the operator's account before the click that asks
    // for it.
    ui_.AnswerAccessData(std::pair<std::string, std::string>{"operatore", "segreto"});
    state->buttonRenewCertClick();

    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    // The office flow calls three operations: the approved devices of the owner, the renewal
    // itself, and the finalization.
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"getRenewApprovedDeviceListByOwner", "renewSmartCardCerts", "finalizeRenew"}));
    const TokenState token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    for (const TokenState::Certificate& certificate : token.Certificates) {
        EXPECT_TRUE(IssuedByFake(certificate.Value.get()));
        EXPECT_TRUE(KeyPairMatches(certificate.Id, certificate.Value.get())) << certificate.Id;
    }
    // The operator's password never reaches the log.
    EXPECT_THAT(environment_.ProgramLog(), Not(HasSubstr("segreto")));
}

TEST_F(LarRenewalTest, AnAnomalousOrUnusableAnswerLeavesTheDeviceUntouched) {
    // Shown for both zero and two approved devices; the text is compared as the program writes it.
    constexpr char kAnomalous[] =
        "Attenzione stato della smarcard anomalo : risulta più di un dispositivo associato alla smartcard";
    struct Case {
        const char* what;
        int devices;
        bool renewContents;
        std::string label;
    } const cases[]{
        {"no approved device", 0, false, kAnomalous},
        {"two approved devices", 2, false, kAnomalous},
        {"contents issued for keys the device does not hold", 1, true, "contenuti non validi"},
    };
    const TokenState before = ReadToken();
    const auto state = MakeState(true);
    Select(*state);
    // Setting the access data directly means no dialog asks for it during the cases.
    state->SetAccessData("operatore", "segreto");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeRegistrationOptions options = fake_.Options();
        // LarDevices sets how many approved devices the fake lists; LarRenewContents makes it
        // answer with contents for keys the device does not hold.
        options.LarDevices = c.devices;
        options.LarRenewContents = c.renewContents;
        fake_.SetOptions(options);
        state->buttonRenewCertClick();
        EXPECT_THAT(view_.ErrorText.value_or(""), HasSubstr(c.label));
        const TokenState after = ReadToken();
        // Every case leaves the two original certificates in place, compared by index in sorted
        // order.
        ASSERT_EQ(after.Certificates.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(X509_cmp(after.Certificates[i].Value.get(), before.Certificates[i].Value.get()), 0);
        }
    }
    // No case reaches the renewal call, and none finalizes.
    EXPECT_EQ(std::ranges::count(fake_.Operations(), "renewSmartCardCerts"), 0);
    EXPECT_EQ(fake_.FinalizedCount(), 0);
}

TEST_F(LarRenewalTest, ABlankDeviceCodeStopsBeforeAnyCall) {
    // A serial of only spaces counts as no device code.
    token_.Shim().Set(std::string("serial.") + test::MiddlewareToken::kLabel, "   ");
    const auto state = MakeState(true);
    Select(*state);
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "Codice dispositivo assente");
    // Only empty-named plain requests may have gone out before the stop.
    EXPECT_EQ(std::ranges::count_if(fake_.Operations(), [](const std::string& op) { return !op.empty(); }), 0);
    // The operator was never asked for access data.
    EXPECT_TRUE(ui_.AccessDataRequests.empty());
}

} // namespace
} // namespace qo

namespace qo {
namespace {

TEST_F(LarRenewalTest, EveryFailureIsSaidInItalianAndTheLibrarysTextGoesToTheLog) {
    test::FakeRegistrationAnswer refused;
    refused.Status = 403;
    refused.ContentType = "text/html";
    refused.Body = "<html>forbidden</html>";
    test::FakeRegistrationAnswer dropped;
    dropped.Drop = true;
    const auto state = MakeState(true);
    Select(*state);
    state->SetAccessData("operatore", "segreto");

    // The list of approved devices: its failure only fills the label; the detail is still logged.
    fake_.Script("getRenewApprovedDeviceListByOwner", refused);
    // Each step slices the log from its own starting length.
    std::size_t logBefore = environment_.ProgramLog().size();
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "Accesso al servizio negato (403): verificare i dati di accesso");
    std::string log = environment_.ProgramLog().substr(logBefore);
    // The list's failure is not logged as an "Error: " line, unlike the failures of the renewal
    // itself.
    EXPECT_THAT(log, Not(HasSubstr("Error: Accesso")));
    EXPECT_THAT(log, HasSubstr("Error detail: HTTP 403"));

    // The renewal's connection is dropped after the device was cleared, so the label takes the
    // cleared form.
    fake_.Script("renewSmartCardCerts", dropped);
    logBefore = environment_.ProgramLog().size();
    state->buttonRenewCertClick();
    const std::string label = AfterClearing("Impossibile connettersi al servizio (0)");
    EXPECT_EQ(view_.ErrorText.value_or(""), label);
    log = environment_.ProgramLog().substr(logBefore);
    EXPECT_THAT(log, HasSubstr("Error: " + label + "\n"));
    // A dropped connection still writes a detail line, whatever its text.
    EXPECT_THAT(log, HasSubstr("Error detail: "));
}

TEST_F(RenewalFlowTest, AStoreSectionThatTakesTheServicesNameLeavesRenewalOffWithAClearText) {
    const std::shared_ptr<TQoMemorySession> session = TQoMemorySession::Create();
    TQOServices& services = *session->GetSettingOptions().Services();
    TRegIniStore store = services.NewStoreFile();
    // A store section under this name with another id and URL takes the name the service would
    // have, so the registration service cannot be found.
    store.WriteString("ORVANTARA", "Id", "com.orvanta.dossiva");
    store.WriteString("ORVANTARA", "Url", "https://elsewhere.example/");
    // Reloading makes the services read the new store file before the window is made.
    services.Reload();
    test::RecordingView view;
    TqocaMainState state(view, *session, false);
    state.FormCreate();
    // With no service the renew click stops with a label naming the section.
    EXPECT_EQ(state.RaService(), nullptr);
    state.buttonRenewCertClick();
    EXPECT_THAT(view.ErrorText.value_or(""), HasSubstr("sezione \"ORVANTARA\""));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("certificate renewal is not available"));
    // Not even the plain certificate fetch was made.
    EXPECT_TRUE(fake_.Operations().empty());
}

} // namespace
} // namespace qo

namespace qo {
namespace {

// What the token makes of bytes enciphered to the certificate of the purpose's key pair with C_UnwrapKey into
// an extractable secret key: the bytes, or the error it answers.
std::variant<std::string, CK_RV> UnwrapWith(Pkcs11Session& session, const std::string& id, X509* certificate) {
    // A 32-byte secret, each byte 0x5a, enciphered to the certificate's public key with PKCS#1
    // v1.5 padding.
    const std::string secret(32, '\x5a');
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(X509_get0_pubkey(certificate), nullptr));
    std::size_t length = 0;
    EVP_PKEY_encrypt_init(context.get());
    EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
    const auto* plain = reinterpret_cast<const unsigned char*>(secret.data());
    // The first call with a null output only gives the needed length; the second writes the
    // ciphertext.
    EVP_PKEY_encrypt(context.get(), nullptr, &length, plain, secret.size());
    std::string wrapped(length, '\0');
    EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(wrapped.data()), &length, plain, secret.size());
    // The second call may report fewer bytes than the first, so the string is cut to the actual
    // length.
    wrapped.resize(length);

    std::string idValue = id;
    const auto keys = FindObjectsOfClass(session, CKO_PRIVATE_KEY, {MakeAttribute(CKA_ID, idValue)});
    if (keys.size() != 1) {
        // A missing or duplicated private key is reported as an invalid handle, without calling
        // the token.
        return CK_RV(CKR_KEY_HANDLE_INVALID);
    }
    CK_OBJECT_CLASS secretClass = CKO_SECRET_KEY;
    CK_KEY_TYPE generic = CKK_GENERIC_SECRET;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    // The unwrapped key is a generic secret in the session only, extractable and not sensitive, so
    // its CKA_VALUE can be read back.
    CK_ATTRIBUTE attributes[] = {MakeAttribute(CKA_CLASS, secretClass), MakeAttribute(CKA_KEY_TYPE, generic),
                                 MakeAttribute(CKA_TOKEN, no), MakeAttribute(CKA_EXTRACTABLE, yes),
                                 MakeAttribute(CKA_SENSITIVE, no)};
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    CK_OBJECT_HANDLE unwrapped = CK_INVALID_HANDLE;
    // Unwraps with the purpose's private key; the token's return value is handed back unchanged
    // when it is not CKR_OK.
    const CK_RV rv = session.Functions()->C_UnwrapKey(session.Handle(), &mechanism, keys.front(),
                                                      reinterpret_cast<CK_BYTE*>(wrapped.data()), wrapped.size(),
                                                      attributes, std::size(attributes), &unwrapped);
    if (rv != CKR_OK) {
        return rv;
    }
    // On success the secret's bytes, which should equal the 32 bytes enciphered above.
    return session.GetAttributeBytes(unwrapped, CKA_VALUE);
}

TEST_F(RenewalFlowTest, TheNewSignatureKeySignsButNeverUnwrapsWhatIsEncipheredToItsCertificate) {
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();
    ASSERT_EQ(view_.ErrorText.value_or(""), "");
    const TokenState token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    Write([&](Pkcs11Session& session) {
        for (const TokenState::Certificate& certificate : token.Certificates) {
            SCOPED_TRACE(certificate.Id);
            const auto result = UnwrapWith(session, certificate.Id, certificate.Value.get());
            // The signature key must refuse to unwrap with exactly CKR_KEY_FUNCTION_NOT_PERMITTED.
            if (certificate.Id == "DS") {
                ASSERT_TRUE(std::holds_alternative<CK_RV>(result)) << "the signature key gave the bytes back";
                EXPECT_EQ(std::get<CK_RV>(result), CKR_KEY_FUNCTION_NOT_PERMITTED);
            } else {
                // The authentication key keeps its unwrap right: the same call works with it.
                ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<CK_RV>(result);
                EXPECT_EQ(std::get<std::string>(result), std::string(32, '\x5a'));
            }
        }
    });
    // token.Certificates[1] is DS in sorted order; the signing right must survive the refused
    // unwrap.
    EXPECT_TRUE(KeyPairMatches("DS", token.Certificates[1].Value.get())) << "the signature key still signs";
}

TEST_F(RenewalFlowTest, EveryContentShapeOfTheServiceIsWrittenAndEachCertificateGoesWithItsKey) {
    // Each case sets a content shape on the fake and lists the certificate ids expected after the
    // run: with the issuer's certificate first both purposes are written, while with CNS contents
    // holding only the logo only DS gets a certificate.
    struct Case {
        const char* what;
        bool issuerFirst;
        bool cnsLogoOnly;
        std::vector<std::string> certificateIds;
    } const cases[]{
        {"an issuer's certificate before the holder's", true, false, {"CNS0", "DS"}},
        {"an authentication content with only the logo", false, true, {"DS"}},
    };
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeRegistrationOptions options = fake_.Options();
        options.IssuerCertificateFirst = c.issuerFirst;
        options.CnsLogoOnly = c.cnsLogoOnly;
        fake_.SetOptions(options);
        // Cleared so SuccessShown looks only at this case's dialogs.
        ui_.MsgDialogs.clear();
        // Selected again each case, since the previous case's run may have closed the device
        // session.
        Select(*state);
        state->buttonRenewCertClick();

        EXPECT_EQ(view_.ErrorText.value_or(""), "");
        EXPECT_TRUE(SuccessShown());
        const TokenState token = ReadToken();
        std::vector<std::string> ids;
        for (const TokenState::Certificate& certificate : token.Certificates) {
            ids.push_back(certificate.Id);
            // An issuer's certificate written under a purpose's id would fail this check, since it
            // is not issued by the fake's issuing CA.
            EXPECT_TRUE(IssuedByFake(certificate.Value.get())) << "no issuer's certificate under a purpose's id";
            EXPECT_TRUE(KeyPairMatches(certificate.Id, certificate.Value.get())) << certificate.Id;
        }
        EXPECT_EQ(ids, c.certificateIds);
        EXPECT_EQ(token.PrivateKeys, 2);
        EXPECT_THAT(token.DataLabels, testing::UnorderedElementsAre("PDATA", "logo"));
    }
    // One of the runs logged a certificate it did not write under DS.
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("Certificate skipped (DS) : "));
    // Two cases, each finalized once.
    EXPECT_EQ(fake_.FinalizedCount(), 2);
}

TEST_F(RenewalFlowTest, AnInterruptedRenewalKeepsItsAccessTokenWhileTheDeviceCannotAuthenticateAgain) {
    WriteCurrentCertificates();
    // The requests reach the service, the answer is lost: keys made, certificates gone.
    test::FakeRegistrationAnswer stateful;
    stateful.Stateful = true;
    test::FakeRegistrationAnswer issuedThenDropped = stateful;
    issuedThenDropped.Drop = true;
    // The first enrollCerts finds nothing pending and the second's issued answer is lost, leaving
    // new keys and no certificates.
    fake_.Script("enrollCerts", stateful);
    fake_.Script("enrollCerts", issuedThenDropped);
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();
    ASSERT_TRUE(ReadToken().Certificates.empty());

    // The service refuses the token once.
    fake_.Script("enrollCerts", fake_.FaultAnswer("servizio momentaneamente non disponibile"));
    fake_.Script("getCertificateRenew", fake_.FaultAnswer("servizio momentaneamente non disponibile"));
    Select(*state);
    state->buttonRenewCertClick();
    // "ervizio" matches whether or not the label capitalised the fault's first letter.
    EXPECT_THAT(view_.ErrorText.value_or(""), HasSubstr("ervizio momentaneamente non disponibile"));
    // The access token must stay: with no certificate left the device could not answer a new
    // challenge.
    EXPECT_THAT(ReadToken().DataLabels, testing::ElementsAre("qoAuthToken"))
        << "without a certificate the device could never authenticate again";

    ui_.MsgDialogs.clear();
    // The third run uses the kept access token and installs the pending contents.
    Select(*state);
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    const TokenState token = ReadToken();
    ASSERT_EQ(token.Certificates.size(), 2u);
    for (const TokenState::Certificate& certificate : token.Certificates) {
        EXPECT_TRUE(KeyPairMatches(certificate.Id, certificate.Value.get())) << certificate.Id;
    }
}

TEST_F(RenewalFlowTest, AFaultWhoseDetailDoesNotReadIsStillTheServicesNoToTheFirstEnrolment) {
    // Same token setup as the other self-service tests.
    WriteCurrentCertificates();
    // An error number outside 32 bits: the fault is still the service's fault, and new requests follow.
    fake_.Script("enrollCerts",
                 fake_.FaultAnswerWithMembers("nessun certificato in attesa", "<error>4294967296</error>"));
    const auto state = MakeState(false);
    Select(*state);
    state->buttonRenewCertClick();
    EXPECT_EQ(view_.ErrorText.value_or(""), "");
    EXPECT_TRUE(SuccessShown());
    // The same six calls as a normal run: the fault counted as the service's answer that nothing
    // was pending.
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"requestSession", "initSession", "enrollCerts", "getCertificateRenew",
                                        "enrollCerts", "finalizeRenewSelf"}));
}

TEST_F(RenewalFlowTest, AFailureAfterTheClearingSaysSoNamesItsStepAndTheRetryCompletes) {
    test::P11Shim& shim = token_.Shim();
    // Sets a fault at the moment the requests have reached the service and were answered.
    const auto whenIssued = [&](std::function<void()> fault) {
        test::FakeRegistrationAnswer stateful;
        stateful.Stateful = true;
        fake_.Script("enrollCerts", stateful);
        stateful.BeforeAnswer = std::move(fault);
        fake_.Script("enrollCerts", stateful);
    };
    // Each case arranges one failure after the clearing started, names the step the log must
    // report, and repairs the shim afterwards; clearingDone is false only where the clearing
    // itself failed and the certificates stayed.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> repair;
        const char* step;
        bool clearingDone = true;
    } const cases[]{
        {"a deletion during the clearing", [&] { shim.FailCall("C_DestroyObject", 2, "30"); },
         [&] { shim.Set("fault_at.C_DestroyObject", ""); }, "clearing the device", false},
        {"the first key generation", [&] { shim.FailCall("C_GenerateKeyPair", 1, "30"); },
         [&] { shim.Set("fault_at.C_GenerateKeyPair", ""); }, "generating the DS key pair"},
        {"the second key generation", [&] { shim.FailCall("C_GenerateKeyPair", 2, "30"); },
         [&] { shim.Set("fault_at.C_GenerateKeyPair", ""); }, "generating the CNS key pair"},
        {"writing a certificate", [&] { whenIssued([&] { shim.FailCall("C_CreateObject", 1, "31"); }); },
         [&] { shim.Set("fault_at.C_CreateObject", ""); }, "writing the contents"},
        {"the token removed after the requests were sent",
         [&] { whenIssued([&] { shim.Set("fault.C_GetTokenInfo", "E0"); }); },
         [&] { shim.Set("fault.C_GetTokenInfo", ""); }, "opening the device again"},
    };
    WriteCurrentCertificates();
    const auto state = MakeState(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selected again in each case, since the previous case ended with a retry run.
        Select(*state);
        c.arrange();
        state->buttonRenewCertClick();
        // Every case shows the cleared form of the label, never the text saying that nothing was
        // changed.
        EXPECT_THAT(view_.ErrorText.value_or(""), testing::StartsWith(kClearedText));
        EXPECT_THAT(view_.ErrorText.value_or(""), Not(HasSubstr("nessuna modifica effettuata")));
        EXPECT_THAT(environment_.ProgramLog(), HasSubstr(std::string("The renewal stopped at the step \"") + c.step +
                                                         "\", after the device was cleared"));
        // The fault is removed before the token is read back and before the retry.
        c.repair();
        const TokenState failed = ReadToken();
        // A failed deletion leaves certificates; every later failure leaves none.
        EXPECT_EQ(failed.Certificates.empty(), c.clearingDone);
        // The access token is kept in every case, so the retry can go on without a new challenge.
        EXPECT_THAT(failed.DataLabels, testing::Contains("qoAuthToken")) << "the access token is kept";

        // Cleared so SuccessShown sees only the retry's dialogs.
        ui_.MsgDialogs.clear();
        Select(*state);
        state->buttonRenewCertClick();
        EXPECT_EQ(view_.ErrorText.value_or(""), "");
        EXPECT_TRUE(SuccessShown());
        const TokenState token = ReadToken();
        ASSERT_EQ(token.Certificates.size(), 2u);
        for (const TokenState::Certificate& certificate : token.Certificates) {
            EXPECT_TRUE(KeyPairMatches(certificate.Id, certificate.Value.get())) << certificate.Id;
        }
        // The retry ends with exactly two private keys.
        EXPECT_EQ(token.PrivateKeys, 2);
    }
}

// The device steps of a renewal, each called by its name on the selected token, do what the flows rely on.
TEST_F(RenewalFlowTest, TheDeviceStepsClearMakeTheRequestsAndWriteOneContentEach) {
    WriteCurrentCertificates();
    // An access token labelled in capitals; both clearings below must leave it.
    Write([](Pkcs11Session& writer) { CreateDataObject(writer, "QOAUTHTOKEN", "", "kept", true); });
    const auto state = MakeState(false);
    Select(*state);

    // Clearing with false removes the certificates but keeps both private keys.
    state->ClearTokenObjects(false, TRenewalScope{});
    TokenState token = ReadToken();
    EXPECT_TRUE(token.Certificates.empty());
    EXPECT_EQ(token.PrivateKeys, 2);
    EXPECT_THAT(token.DataLabels, testing::ElementsAre("QOAUTHTOKEN")) << "the access token in any case stays";
    // Clearing with true also removes every key, public and private.
    state->ClearTokenObjects(true, TRenewalScope{});
    token = ReadToken();
    EXPECT_EQ(token.PublicKeys + token.PrivateKeys, 0);
    EXPECT_THAT(token.DataLabels, testing::ElementsAre("QOAUTHTOKEN"));

    // Each request maker is a member function of the state, paired with the key size and id its
    // key pair must have: 2048 bits for DS, 1024 for CNS0.
    struct Request {
        std::string (TqocaMainState::*make)();
        int bits;
        const char* id;
    } const requests[]{{&TqocaMainState::MakeDsRequest, 2048, "DS"}, {&TqocaMainState::MakeCnsRequest, 1024, "CNS0"}};
    std::map<std::string, EvpPkeyPtr> requestKeys;
    for (const Request& r : requests) {
        SCOPED_TRACE(r.id);
        // Calls the member through its pointer on the selected state.
        const std::string text = ((*state).*r.make)();
        // The request is one line of base64 with no carriage return or line feed.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        const std::optional<std::string> der = Base64DecodeText(text);
        ASSERT_TRUE(der.has_value());
        auto bytes = reinterpret_cast<const unsigned char*>(der->data());
        const X509ReqPtr request(d2i_X509_REQ(nullptr, &bytes, static_cast<long>(der->size())));
        ASSERT_NE(request, nullptr);
        EVP_PKEY* key = X509_REQ_get0_pubkey(request.get());
        // The request's self-signature verifies with the key it carries, which the token made.
        EXPECT_EQ(X509_REQ_verify(request.get(), key), 1) << "signed by the token's new key";
        EXPECT_EQ(EVP_PKEY_get_bits(key), r.bits);
        Write([&](Pkcs11Session& reader) {
            std::string id = r.id;
            const auto onToken = FindObjectsOfClass(reader, CKO_PUBLIC_KEY, {MakeAttribute(CKA_ID, id)});
            ASSERT_EQ(onToken.size(), 1u);
            // The public key object of the same id on the token must equal the request's key.
            EXPECT_EQ(EVP_PKEY_eq(ReadTokenRsaPublicKey(reader, onToken.front()).get(), key), 1);
        });
        // X509_REQ_get0_pubkey returns a borrowed pointer; taking a reference lets EvpPkeyPtr own
        // it after the request is freed at the end of the iteration.
        EVP_PKEY_up_ref(key);
        requestKeys[r.id] = EvpPkeyPtr(key);
    }

    test::TestCertificateOptions certificate;
    // A certificate issued by the test PKI on the DS request's key.
    certificate.subjectKey = requestKeys["DS"].get();
    const test::TestIdentity issued = tls_.Pki.Issue(certificate);
    ra::smartCardContent ds;
    ds.purpose = ra::contentPurpose::DS;
    const TBytes der = issued.CertificateDer();
    // A DS content holding that certificate's DER as an X509Cert object.
    ds.objects.push_back({TSoapBinary{std::string(der.begin(), der.end())}, {}, ra::objectType::X509Cert});
    ra::smartCardContent cnsLogo;
    cnsLogo.purpose = ra::contentPurpose::CNS;
    // A CNS content holding only a logo image.
    cnsLogo.objects.push_back({TSoapBinary{"immagine"}, {}, ra::objectType::Image});
    state->InstallContent(ds);
    state->InstallContent(cnsLogo);
    token = ReadToken();
    // Only the DS content brings a certificate; the logo content writes data, not a certificate.
    ASSERT_EQ(token.Certificates.size(), 1u);
    EXPECT_EQ(token.Certificates.front().Id, "DS");
    EXPECT_EQ(token.Certificates.front().Label, "DS User Certificate");
    // The written certificate is byte for byte the issued one, under the DS id and label.
    EXPECT_EQ(X509_cmp(token.Certificates.front().Value.get(), issued.certificate.get()), 0);
    // The logo content becomes the data object labelled "logo" with the image's bytes.
    EXPECT_EQ(token.DataValues["logo"], "immagine");
}

} // namespace
} // namespace qo
