/*
 * Tests TDM's device handling against a software PKCS#11 token reached through a shim, with a fake
 * UI port whose answers are queued before each call and whose dialogs are recorded. Each test
 * scripts reader choices, PINs and message buttons, then calls OpenStorageAndSession, OpenStorage
 * or OpenSession and checks the recorded dialogs, the shim's counters, the PKCS#11 module registry
 * and the program log. The cases cover keeping the chosen device across CloseSession(false) and
 * dropping it on CloseSession(true), missing tokens and cancelled choices, and a library that
 * fails to start. They also cover PUK unblocking, parent and child sessions sharing one device,
 * the progress text per device kind, and child parameters taken from the parent's device.
 */
#include "app/data_module.h"

#include "common/installation_values.h"
#include "common/start_up_values.h"
#include "core/messages/message_layer.h"
#include "core/messages/ui_port.h"
#include "core/session/lang_manager.h"
#include "core/session/params.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_selection.h"
#include "devices/cards/device_service_links.h"
#include "devices/cards/local_storage.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "platform/registry_hive.h"
#include "support/file_fixtures.h"
#include "support/middleware_token.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qo {
namespace {

using test::P11Shim;
using test::SoftHsm;

constexpr const char* kUserPin = test::MiddlewareToken::kUserPin;
constexpr const char* kSoPin = test::MiddlewareToken::kSoPin;
constexpr const char* kReader = test::MiddlewareToken::kReader;
// The PIN a PUK unblock sets in the tests below; like the other PINs it must never appear in the
// program log.
constexpr char kNewPin[] = "11223344";

// One filter for every smart-card test, so that repeated opens ask for the same kind of device and
// a kept choice can be reused.
TCardReaderFilter SmartCardsOnly() {
    return MakeCardReaderFilter({}, true, false, false, false);
}

// Members are built in declaration order: environment_ must come first, because session_, ui_, dm_
// and token_ are all taken from it, and shim_ from token_. Reordering them would bind references
// to objects not yet constructed.
class DataModuleDeviceTest : public testing::Test {
protected:
    std::string Library() const { return token_.Library(); }
    void AnswerReaderDialog() { token_.AnswerReaderDialog(); }
    // The texts of every message dialog recorded since the list was last cleared, in the order
    // they were shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const MsgDialogRequest& request : ui_.MsgDialogs) {
            texts.push_back(request.Text);
        }
        return texts;
    }
    // Expected text for a device message code, resolved through the session so that comparisons
    // follow its language instead of fixed strings.
    std::string DeviceText(int code) { return GetDeviceMessageText(&session_, code); }
    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        // The search restarts one character after each hit, so overlapping matches count: "aa" in
        // "aaa" gives 2.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    // The state of a token session as the token reports it.
    static CK_STATE SessionState(const Pkcs11Session& session) {
        CK_SESSION_INFO info{};
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(session.Functions()->C_GetSessionInfo(session.Handle(), &info), CKR_OK);
        return info.state;
    }

    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    TDM& dm_ = GetTDM(session_);
    test::MiddlewareToken token_{environment_};
    P11Shim& shim_ = token_.Shim();
};

TEST_F(DataModuleDeviceTest, TheChosenDeviceIsKeptUntilTheCardIsReleased) {
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    // The first open asks for the reader once and logs in once with the queued PIN.
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), true));
    ASSERT_NE(dm_.GetDeviceSession(), nullptr);
    EXPECT_TRUE(dm_.GetDeviceSession()->IsPKCS11());
    EXPECT_EQ(dm_.GetSmartCard()->Name, kReader);
    EXPECT_EQ(dm_.GetStorage()->GetDllName(), Library());
    EXPECT_EQ(ui_.CardReaderRequests.size(), 1u);
    EXPECT_EQ(shim_.LoginCalls(), 1);

    // The device session is already open, so OpenSession reuses it: no PIN dialog and no second
    // C_Login.
    EXPECT_TRUE(dm_.OpenSession(true)) << "an open device session";
    EXPECT_EQ(shim_.LoginCalls(), 1) << "no second login";
    EXPECT_EQ(ui_.PinDialogs.size(), 1u);

    // CloseSession(false) frees the storage and the device session and unloads the module, but
    // keeps the chosen smart card.
    dm_.CloseSession(false);
    EXPECT_EQ(dm_.GetStorage(), nullptr);
    EXPECT_EQ(dm_.GetDeviceSession(), nullptr);
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0);
    // Only a PIN is queued, with no reader answer, because the kept card must be reused without a
    // dialog.
    ui_.AnswerPinDialog(kUserPin);
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), true));
    EXPECT_EQ(ui_.CardReaderRequests.size(), 1u) << "the same device, without a choice";
    const std::string log = environment_.ProgramLog();
    const std::string atrLine = "SmartCard.ATR = " + dm_.GetSmartCard()->GetATRText();
    // The ATR is logged once per storage open (two so far), and OpenSession ends three times: the
    // first open, the explicit OpenSession and the reopen.
    EXPECT_EQ(Count(log, atrLine), 2) << log;
    EXPECT_EQ(Count(log, "TDM.OpenStorage - begin"), 2);
    EXPECT_EQ(Count(log, "TDM.OpenSession - end"), 3);

    // CloseSession(true) also releases the card, so the next open must show the reader dialog
    // again.
    dm_.CloseSession(true);
    EXPECT_EQ(dm_.GetSmartCard(), nullptr);
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    EXPECT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), true));
    EXPECT_EQ(ui_.CardReaderRequests.size(), 2u) << "released: chosen again";
    EXPECT_TRUE(Messages().empty());
    // The user PIN must not be written to the log at any point.
    EXPECT_EQ(environment_.ProgramLog().find(kUserPin), std::string::npos);
}

TEST_F(DataModuleDeviceTest, NoDeviceOrACancelledChoiceOpensNothing) {
    struct Case {
        const char* name;
        bool tokenPresent;
        bool cancel;
        bool biometricData;
        int messageCode; // 0: none
    };
    const Case cases[] = {
        {"cancelled", true, true, false, 0},
        {"no token", false, false, false, 113},
        {"no token, biometric data", false, false, true, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.MsgDialogs.clear();
        // An empty value clears the shim's fault; any other value makes C_GetTokenInfo fail, so no
        // token is found.
        shim_.Set("fault.C_GetTokenInfo", c.tokenPresent ? "" : "E0");
        // The BiometricData parameter chooses which device message is expected when no token is
        // found: 113 without it, 118 with it.
        session_.ParamsEx().SetValue("BiometricData", c.biometricData ? "1" : "");
        if (c.cancel) {
            // A nullopt answer cancels the reader dialog.
            ui_.AnswerSelectCardReader(std::nullopt);
        }
        // Starts as the opposite of the expected value, so the check below proves that OpenStorage
        // wrote the flag.
        bool cancelled = !c.cancel;
        EXPECT_FALSE(dm_.OpenStorage(SmartCardsOnly(), true, cancelled));
        EXPECT_EQ(cancelled, c.cancel);
        EXPECT_EQ(dm_.GetStorage(), nullptr);
        EXPECT_EQ(Messages(),
                  c.messageCode ? std::vector<std::string>{DeviceText(c.messageCode)} : std::vector<std::string>{});
    }
    // No case gets as far as asking for a PIN.
    EXPECT_TRUE(ui_.PinDialogs.empty());
}

TEST_F(DataModuleDeviceTest, ALibraryThatFailsToStartIsReportedWithItsNameAndTheStorageReleased) {
    AnswerReaderDialog();
    // A first open without login proves the library works. The close keeps the chosen card, so the
    // failing reopen needs no reader answer.
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), false));
    dm_.CloseSession(false);
    // From now on the shim makes C_Initialize fail.
    shim_.Set("fault.C_Initialize", "6");

    EXPECT_FALSE(dm_.OpenStorageAndSession(SmartCardsOnly(), true));
    ASSERT_EQ(Messages().size(), 1u) << "message 2 only";
    const std::string text = Messages().front();
    // rfind with position 0 tests that the text starts with the prefix.
    EXPECT_EQ(text.rfind("Errore durante il tentativo di lettura della smartcard: ", 0), 0u) << text;
    EXPECT_NE(text.find(Library() + "\r"), std::string::npos) << text;
    EXPECT_NE(text.find("C_Initialize"), std::string::npos) << text;
    EXPECT_EQ(ui_.MsgDialogs.front().Icon, kIconError);
    EXPECT_EQ(dm_.GetStorage(), nullptr);
    // The registry is empty again, so the module that failed to start was unloaded.
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0);
    EXPECT_TRUE(ui_.PinDialogs.empty());
}

TEST_F(DataModuleDeviceTest, ALockedPinIsOfferedTheUnblockWithThePuk) {
    struct Case {
        const char* name;
        // Case fields: question is the button pressed, puk holds the PUK and the new PIN, and
        // soPinTries is the shim's remaining officer tries. messageCode 110 or 111 is the device
        // message expected after a failed unblock.
        int question;                                           // the answer to "unblock with the PUK?"
        std::optional<std::pair<std::string, std::string>> puk; // the PUK dialog; nullopt cancels
        const char* soPinTries;
        bool opened;
        int messageCode; // the last message: 0 the question, -1 the unblock's success
    };
    const Case cases[] = {
        {"declined", mrNo, std::nullopt, "", false, 0},
        {"PUK dialog cancelled", mrYes, std::nullopt, "", false, 0},
        {"wrong PUK", mrYes, std::pair<std::string, std::string>{"00000000", kNewPin}, "3", false, 110},
        {"PUK locked", mrYes, std::pair<std::string, std::string>{"00000000", kNewPin}, "1", false, 111},
        {"right PUK", mrYes, std::pair<std::string, std::string>{kSoPin, kNewPin}, "3", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh token with three user-PIN tries, so one case's locked PIN
        // cannot carry over into the next.
        SoftHsm softHsm;
        softHsm.InitToken(test::MiddlewareToken::kLabel, kSoPin, kUserPin);
        P11Shim shim(SoftHsm::ModulePath());
        shim.Set(std::string("slot_description.") + test::MiddlewareToken::kLabel, kReader);
        shim.Set("user_pin_tries", "3");
        shim.Set("so_pin_tries", c.soPinTries);
        ui_.MsgDialogs.clear();
        ui_.PinDialogs.clear();
        ui_.MangePinDialogs.clear();

        AnswerReaderDialog();
        // Three wrong PINs use up the three tries set above, so the third attempt locks the PIN.
        for (const char* wrong : {"1", "2", "3"}) {
            ui_.AnswerPinDialog(wrong);
        }
        // Dismisses the locked-PIN notice; the next queued answer is the reply to the PUK
        // question.
        ui_.AnswerMsgDialog(mrOk); // the locked PIN
        ui_.AnswerMsgDialog(c.question);
        // Only what the flow will ask for: the scripts outlive the case.
        if (c.question == mrYes) {
            ui_.AnswerMangePinDialog(c.puk);
        }
        if (c.opened) {
            ui_.AnswerPinDialog(kNewPin);
        }

        EXPECT_EQ(dm_.OpenStorageAndSession(SmartCardsOnly(), true), c.opened);
        EXPECT_EQ(dm_.GetDeviceSession() != nullptr, c.opened);
        // Dialog 0 is the locked-PIN notice and dialog 1 the question. Every case reaches both,
        // whatever follows.
        ASSERT_GE(ui_.MsgDialogs.size(), 2u);
        EXPECT_EQ(ui_.MsgDialogs[0].Text, DeviceText(103)) << "the PIN locked on the third try";
        EXPECT_EQ(ui_.MsgDialogs[1].Text, "Si desidera inserire il PUK per sbloccare il dispositivo?");
        EXPECT_EQ(ui_.MsgDialogs[1].Buttons, kButtonsYesNo);
        const std::string last = ui_.MsgDialogs.back().Text;
        if (c.messageCode == -1) {
            EXPECT_EQ(last, "Sblocco PIN eseguito con successo.");
            // Four PIN dialogs: the three wrong tries plus the new PIN. The last one is not shown
            // as a retry.
            ASSERT_EQ(ui_.PinDialogs.size(), 4u) << "the new PIN is asked for";
            EXPECT_FALSE(ui_.PinDialogs.back().Retry);
            EXPECT_EQ(dm_.GetDeviceSession()->PIN, kNewPin);
        } else {
            // When no code is expected (declined, or PUK dialog cancelled), the question is the
            // last message shown.
            EXPECT_EQ(last, c.messageCode ? DeviceText(c.messageCode) : ui_.MsgDialogs[1].Text);
            EXPECT_EQ(ui_.PinDialogs.size(), 3u);
        }
        EXPECT_EQ(ui_.MangePinDialogs.size(), c.question == mrYes ? 1u : 0u);
        if (!ui_.MangePinDialogs.empty()) {
            EXPECT_EQ(ui_.MangePinDialogs.front().Kind, 0);
        }
        // Releases the card, which is why every case queues its own reader answer.
        dm_.CloseSession(true);
    }
    const std::string log = environment_.ProgramLog();
    // Neither the PUK, the new PIN nor the wrong PUK may reach the log.
    for (const char* secret : {kSoPin, kNewPin, "00000000"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(DataModuleDeviceTest, TheUnblockLogsTheOfficerOutWhateverSettingThePinAnswers) {
    struct Case {
        const char* name;
        const char* initPinFault;
        bool unlocked;
        const char* message;
    };
    const Case cases[] = {
        {"unblocked", "", true, "Sblocco PIN eseguito con successo."},
        {"the token refuses the PIN", "A1", false, "C_InitPIN"},
    };
    AnswerReaderDialog();
    // Storage is opened without login, so UnlockPin works on a fresh public session.
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.MsgDialogs.clear();
        // "A1" makes C_InitPIN fail; an empty value restores normal behaviour for the success
        // case.
        shim_.Set("fault.C_InitPIN", c.initPinFault);
        // A separate session from the storage, distinct from the TDM's device session, is the one
        // the unblock runs on.
        const std::unique_ptr<TQOSession> unlocking = dm_.GetStorage()->OpenSession(false);
        ASSERT_NE(unlocking, nullptr);
        EXPECT_EQ(dm_.UnlockPin(*unlocking, kSoPin, kNewPin), c.unlocked);
        // Whether C_InitPIN succeeded or failed, the session ends in the read-write public state:
        // the officer has been logged out.
        EXPECT_EQ(SessionState(*unlocking->PKCS11), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
        ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
        EXPECT_NE(ui_.MsgDialogs.front().Text.find(c.message), std::string::npos) << ui_.MsgDialogs.front().Text;
        // The message names the result or the failing call, never the officer's PIN.
        EXPECT_EQ(ui_.MsgDialogs.front().Text.find(kSoPin), std::string::npos);
        // The extra session is closed through the token store, so the next case starts without it.
        dm_.GetStorage()->TokenStore()->CloseSession(*unlocking->PKCS11);
    }
}

TEST_F(DataModuleDeviceTest, AChildBorrowsItsParentsDeviceAndGivesItBack) {
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), true));
    // The child session gets its own TDM but keeps a link to the parent.
    const auto child = TQoMemorySession::CreateWithParent(session_.shared_from_this());
    TDM& childDm = GetTDM(*child);

    // The child borrows the parent's storage and device session, so it needs neither a reader
    // dialog nor a PIN.
    ASSERT_TRUE(childDm.OpenStorageAndSession(SmartCardsOnly(), true));
    EXPECT_EQ(childDm.GetStorage(), dm_.GetStorage());
    EXPECT_EQ(childDm.GetDeviceSession(), dm_.GetDeviceSession());
    // Both sides are flagged Shared while the child holds them.
    EXPECT_TRUE(dm_.GetStorage()->Shared);
    EXPECT_TRUE(dm_.GetDeviceSession()->Shared);
    EXPECT_EQ(ui_.CardReaderRequests.size(), 1u);
    EXPECT_EQ(ui_.PinDialogs.size(), 1u) << "no PIN for the child";
    EXPECT_EQ(child->ParamsEx().GetPin(), kUserPin) << "the child's parameters read the parent's device";
    EXPECT_EQ(child->ParamsEx().GetReaderName(), kReader);

    // Releasing from the child only drops its borrowed pointers. The parent keeps an open storage
    // and its logged-in session with the Shared flags cleared.
    childDm.CloseSession(true);
    EXPECT_EQ(childDm.GetStorage(), nullptr);
    EXPECT_EQ(childDm.GetDeviceSession(), nullptr);
    ASSERT_NE(dm_.GetStorage(), nullptr);
    ASSERT_NE(dm_.GetDeviceSession(), nullptr);
    EXPECT_FALSE(dm_.GetStorage()->Shared);
    EXPECT_FALSE(dm_.GetDeviceSession()->Shared);
    EXPECT_TRUE(dm_.GetStorage()->IsOpen());
    EXPECT_EQ(dm_.GetStorage()->GetCertStorage().Count(), 0u);
    EXPECT_EQ(dm_.GetDeviceSession()->PIN, kUserPin);
}

TEST_F(DataModuleDeviceTest, AParentFreedFirstLeavesItsChildAWorkingDevice) {
    auto parent = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(parent);
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    ASSERT_TRUE(GetTDM(*parent).OpenStorageAndSession(SmartCardsOnly(), true));
    TDM& childDm = GetTDM(*child);
    ASSERT_TRUE(childDm.OpenStorageAndSession(SmartCardsOnly(), true));

    // Destroys the parent session while the child still borrows its device.
    parent.reset();
    ASSERT_NE(childDm.GetDeviceSession(), nullptr);
    EXPECT_EQ(childDm.GetDeviceSession()->DeviceName, kReader);
    // The device is still logged in and its module still loaded once, so the child holds the
    // device on its own.
    EXPECT_EQ(SessionState(*childDm.GetDeviceSession()->PKCS11), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    EXPECT_EQ(childDm.GetStorage()->GetCertStorage().Count(), 0u);
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 1);

    childDm.CloseSession(true);
    EXPECT_EQ(childDm.GetStorage(), nullptr);
    // The child's release is the last one, so the module is unloaded.
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0) << "the last holder closed the device";
}

TEST_F(DataModuleDeviceTest, AChildWhoseParentHoldsNoDeviceOpensItsOwn) {
    const auto child = TQoMemorySession::CreateWithParent(session_.shared_from_this());
    TDM& childDm = GetTDM(*child);
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    // The parent has opened nothing, so the child asks for the reader and PIN itself, and its
    // storage is not shared.
    ASSERT_TRUE(childDm.OpenStorageAndSession(SmartCardsOnly(), true));
    EXPECT_EQ(dm_.GetStorage(), nullptr);
    ASSERT_NE(childDm.GetDeviceSession(), nullptr);
    EXPECT_FALSE(childDm.GetStorage()->Shared);
    EXPECT_EQ(ui_.PinDialogs.size(), 1u);
    EXPECT_NE(environment_.ProgramLog().find("TDM.OpenStorage - the parent session holds no open device"),
              std::string::npos);

    // Borrowed storage, but the parent has no device session: the child's login opens a device of its own.
    childDm.CloseSession(true);
    AnswerReaderDialog();
    // The parent opens storage without a device session.
    ASSERT_TRUE(dm_.OpenStorageAndSession(SmartCardsOnly(), false));
    const auto second = TQoMemorySession::CreateWithParent(session_.shared_from_this());
    TDM& secondDm = GetTDM(*second);
    // Without login the second child simply borrows the parent's storage.
    ASSERT_TRUE(secondDm.OpenStorageAndSession(SmartCardsOnly(), false));
    EXPECT_EQ(secondDm.GetStorage(), dm_.GetStorage());
    AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    // A login needs a device session the parent lacks. The child therefore gives the storage back
    // and opens its own, with new reader and PIN dialogs.
    ASSERT_TRUE(secondDm.OpenSession(true));
    EXPECT_NE(secondDm.GetStorage(), dm_.GetStorage());
    EXPECT_FALSE(dm_.GetStorage()->Shared) << "given back";
    EXPECT_EQ(dm_.GetDeviceSession(), nullptr);
    EXPECT_NE(environment_.ProgramLog().find("TDM.OpenSession - the parent session holds no open device session"),
              std::string::npos);
}

TEST(DataModuleProgressTest, TheSessionTextNamesTheKindOfDevice) {
    struct Case {
        TSmartCardType kind;
        TLanguageType language;
        const char* text;
    };
    const Case cases[] = {
        {scIncard, ltItalian, "Lettura smart card"}, {scIncard, ltEnglish, "Smartcard access"},
        {scHSM, ltItalian, "Lettura HSM"},           {scHSM, ltEnglish, "HSM access"},
        {scLocalStorage, ltItalian, "Lettura File"}, {scFileSystem, ltEnglish, "File access"},
    };
    test::SessionEnvironment environment;
    StartUpShellExtCommands(); // the language manager keeps the product-wide choice
    TQoMemorySession& session = environment.Session();
    TDM& dm = GetTDM(session);
    for (const Case& c : cases) {
        // The language is set before each call, since the progress text is chosen per call.
        session.GetSettingOptions().SetGENERAL_LANGUAGE(c.language);
        // The card is assigned directly with no storage open. OpenSession then fails, but only
        // after setting the progress text.
        dm.SmartCard = TSmartCard::CreateFromType(c.kind);
        EXPECT_FALSE(dm.OpenSession(true)) << "no storage is open";
        EXPECT_EQ(environment.Ui().ProgressText, c.text);
    }
    ShutDownShellExtCommands();
}

// A remote HSM service that only holds the credentials its user gave.
class CredentialsHsmService : public IHsmDeviceService {
public:
    explicit CredentialsHsmService(TQOHSMCredentials credentials) : credentials_(std::move(credentials)) {}
    std::string ServiceName() const override { return "Remoto"; }
    bool IsCertificateService() const override { return false; }
    bool IsSignService() const override { return false; }
    bool LoadCertificates(TQOMemoryCertificateStore&) override { return true; }
    TQOHSMCredentials GetCredentials() const override { return credentials_; }
    void ClearCredentials() override {}
    void SetSigningCertificate(const TX509Certificate&) override {}
    bool SignHash(const std::string&, std::string&) override { return false; }

private:
    TQOHSMCredentials credentials_;
};

// A key store of the machine's folder chosen as the device opens with its own password, and a child session
// takes the store's location and password from it; a child of an HSM device session takes the service's
// credentials. The child's own parameters stand for nothing the parent's device holds.
TEST(DataModuleParentDeviceTest, AChildTakesTheKeyStoreOrTheServiceCredentialsOfItsParentsDevice) {
    test::SessionEnvironment environment;
    StartUpValues values = CurrentStartUpValues();
    // The machine data folder points inside the test environment's root, so the key store written
    // below lands there.
    values.MachineDataFolder = (environment.Settings().Environment().Root() / "var/lib/Quillora").string() + "/";
    SetStartUpValues(values);
    // Stores an installation password that is tried first and does not open this key store.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationKeyStorePassword, "Xk42pq");
    const test::TestPki pki;
    // A PKCS#12 key store protected by a password of its own, which the user must type.
    const TBytes store = test::ExportPkcs12(pki.Issue({}), "segreta-7", test::Pkcs12Protection::Modern);
    // Written as Firma.qoki into the folder of the second local-storage type.
    test::WriteFileBytes(GetLocalStorageTypeFolder(kLocalStorageInfo[1]) + "Firma.qoki",
                         std::string(store.begin(), store.end()));
    // Hook that makes the data module build a fresh set of local storages.
    SettingLinks().CreateLocalStorages = [] {
        return std::make_shared<TQOLocalStorages>();
    };
    TQOHSMCredentials credentials;
    credentials.User = "DEV1";
    credentials.Password = "hsm-pass";
    credentials.Otp = "246810";
    // Whatever service name is asked for, the hook returns a service holding the credentials
    // above.
    DeviceServiceLinks().FindHsmService = [&](TQoMemorySession&,
                                              const std::string&) -> std::shared_ptr<IHsmDeviceService> {
        return std::make_shared<CredentialsHsmService>(credentials);
    };
    const TCardReaderFilter filter = MakeCardReaderFilter({}, false, true, false, false);

    struct Case {
        TSmartCardType kind;
        const char* name;
        // For the key store the child's file and password come from the parent's device and the
        // service fields are its own. For the HSM it is the other way round.
        std::vector<std::string> expected; // the child's file, password, user, password and OTP of the service
    } const cases[]{
        {scLocalStorage, "FIRMA", {"Firma.qoki", "segreta-7", "u", "pw-own", "otp-own"}},
        {scHSM, "remoto", {"/mio.p12", "mia", "DEV1", "hsm-pass", "246810"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment.Ui().CertPasswordDialogs.clear();
        auto parent = TQoMemorySession::Create();
        TDM& dm = GetTDM(*parent);
        // The device is set directly, so no reader dialog is shown.
        dm.SmartCard = TSmartCard::CreateFromType(c.kind);
        dm.SmartCard->Name = c.name;
        if (c.kind == scLocalStorage) {
            // The installation's password is tried first; the store's own is asked once.
            environment.Ui().AnswerCertPasswordDialog("segreta-7");
        }
        ASSERT_TRUE(dm.OpenStorageAndSession(filter, true));
        const TQOSession* device = dm.GetDeviceSession();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->DeviceName, c.name);
        if (c.kind == scLocalStorage) {
            EXPECT_TRUE(device->IsLocalStorage());
            EXPECT_EQ(environment.Ui().CertPasswordDialogs.size(), 1u);
            TQOCertificateStore& certificates = dm.GetStorage()->GetCertStorage();
            // One certificate with its private key: the store opened with the password from the
            // dialog.
            ASSERT_EQ(certificates.Count(), 1u);
            EXPECT_TRUE(certificates.PrivateKeyExists(0));
        }

        auto child = TQoMemorySession::CreateWithParent(parent);
        TParamsEx& params = child->ParamsEx();
        // The child's own values are set so the check can show which ones the parent's device
        // overrides.
        const std::pair<const char*, const char*> own[] = {
            {"LocalStorageFileName", "/mio.p12"},
            {"LocalStoragePassword", "mia"},
            {"UsernameRS", "u"},
            {"PasswordRS", "pw-own"},
            {"OtpRS", "otp-own"},
        };
        for (const auto& [name, value] : own) {
            params.SetValue(name, value);
        }
        EXPECT_EQ((std::vector<std::string>{params.GetLocalStorageFileName(), params.GetLocalStoragePassword(),
                                            params.GetUsernameRS(), params.GetPasswordRS(), params.GetOtpRS()}),
                  c.expected);
        // The child goes before the parent's device is released.
        child.reset();
        dm.CloseSession(true);
    }
    EXPECT_EQ(environment.ProgramLog().find("segreta-7"), std::string::npos);
    // Clears the hooks, so later tests get the default links.
    DeviceServiceLinks() = {};
    SettingLinks().CreateLocalStorages = nullptr;
}

} // namespace
} // namespace qo
