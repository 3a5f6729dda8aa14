/*
 * Tests how the device storage opens sessions on three kinds of device: a PKCS#11 token (SoftHSM
 * behind a fault-injecting shim), a remote HSM service found through DeviceServiceLinks, and a
 * PKCS#12 file. The fixture makes a token, gives its slot the reader's name and points the
 * DllPKCS11 setting at the shim, so the storage loads the shim and not SoftHSM directly. Each test
 * queues answers on the fake UI before calling OpenSession. It then checks the shim's login count,
 * the Retry flag of each PIN dialog, the last message dialog, LastLoginError and the program and
 * params logs. Shim keys set for one case are reset to "" afterwards, because the fixture's shim
 * is shared by every case of a test.
 */
#include "devices/cards/device_storage.h"

#include "common/certificate_helpers.h"
#include "core/messages/message_layer.h"
#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_service_links.h"
#include "devices/cards/local_storage.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "support/session_environment.h"
#include "support/softhsm.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"
#include "support/token_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace qo {
namespace {

using test::P11Shim;
using test::SessionEnvironment;
using test::SoftHsm;

constexpr char kUserPin[] = "12345678";
constexpr char kSoPin[] = "87654321";
constexpr char kReader[] = "Lettore Primo";

// A SoftHSM token behind the shim, named like a reader, as the storage's library.
class TokenStorageTest : public testing::Test {
protected:
    // Members are built in declaration order, so the token and shim exist and session_ and ui_ are
    // bound to environment_ before this body runs.
    TokenStorageTest() {
        softHsm_.InitToken("Primo", kSoPin, kUserPin);
        // The slot of token "Primo" is reported with kReader as its description, which is the name
        // the storage looks for.
        shim_.Set("slot_description.Primo", kReader);
        session_.GetSettingOptions().WriteString("Expert", "DllPKCS11", P11Shim::ModulePath());
        card_ = TSmartCard::CreateFromType(scBit4Id);
        // The card's name must equal the slot description, or the storage finds no slot.
        card_.Name = kReader;
    }

    std::unique_ptr<TQOStorage> OpenedStorage() {
        auto storage = std::make_unique<TQOStorage>(card_, session_);
        storage->Open();
        return storage;
    }
    // Gives "" when no dialog was shown, so a case with message code 0 compares against an empty
    // string.
    std::string LastMessage() const { return ui_.MsgDialogs.empty() ? std::string() : ui_.MsgDialogs.back().Text; }
    std::string DeviceText(int code) { return GetDeviceMessageText(&session_, code); }
    SoftHsm softHsm_;
    // The shim forwards to SoftHSM's module, while P11Shim::ModulePath() is the library the
    // storage is told to load.
    P11Shim shim_{SoftHsm::ModulePath()};
    SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    TSmartCard card_;
};

// One row of the login table: how the token is set up, what the PIN dialog answers, and what the
// storage must end with.
struct LoginCase {
    const char* name;
    const char* pinTries;                            // the shim's lock limit; "" never locks
    bool lockedBefore;                               // the PIN is locked before the storage asks
    const char* loginFault;                          // C_Login answers this value
    std::vector<std::optional<std::string>> answers; // the PIN dialog's answers; nullopt cancels
    // Whether OpenSession returns a session.
    bool opened;
    int loginCalls; // by the storage
    // The Retry flag of each PIN dialog shown, in order.
    std::vector<bool> retries;
    int messageCode; // 0: none
    // Expected LastLoginError: 1 in the locked rows, 2 for wrong PINs and the expired row, 0
    // otherwise.
    int lastLoginError;
};

TEST_F(TokenStorageTest, TheLoginAsksUpToThreeTimes) {
    // "two wrong, then right" gives three logins and dialogs flagged {false, true, true}: only the
    // first ask is not a retry. "three wrong, no limit" shows the storage stops after the third
    // wrong PIN even though the token would allow more. "cancelled" never reaches C_Login, so it
    // shows no message.
    const std::vector<LoginCase> cases = {
        {"right at once", "", false, "", {kUserPin}, true, 1, {false}, 0, 0},
        {"two wrong, then right", "", false, "", {"1", "2", kUserPin}, true, 3, {false, true, true}, 0, 0},
        {"three wrong, no limit", "", false, "", {"1", "2", "3"}, false, 3, {false, true, true}, 109, 2},
        {"locks on the third", "3", false, "", {"1", "2", "3"}, false, 3, {false, true, true}, 103, 1},
        {"locked before", "3", true, "", {kUserPin}, false, 1, {false}, 103, 1},
        {"expired", "", false, "A3", {kUserPin}, false, 1, {false}, 104, 2},
        {"cancelled", "", false, "", {std::nullopt}, false, 0, {false}, 0, 0},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh token and shim per case, so one row's lock count and faults cannot leak into the
        // next.
        SoftHsm softHsm;
        softHsm.InitToken("Primo", kSoPin, kUserPin);
        P11Shim shim(SoftHsm::ModulePath());
        shim.Set("slot_description.Primo", kReader);
        shim.Set("user_pin_tries", c.pinTries);
        if (c.lockedBefore) {
            // Three wrong logins made straight through the module use up the limit of 3 before the
            // storage is involved.
            auto module = Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath());
            for (const char* wrong : {"1", "2", "3"}) {
                try {
                    Pkcs11Session(module, module->SlotList(true).front(), false).Login(CKU_USER, wrong);
                } catch (const Pkcs11Error&) {
                }
            }
        }
        // Set after the pre-locking, so those direct logins are not affected by the injected
        // C_Login answer.
        shim.Set("fault.C_Login", c.loginFault);
        // Counted as a difference because the pre-locking logins also pass through the shim.
        const int callsBefore = shim.LoginCalls();
        // Dialog lists are shared by all cases and must be emptied so the checks below see only
        // this case's dialogs.
        ui_.MsgDialogs.clear();
        ui_.PinDialogs.clear();
        for (const auto& answer : c.answers) {
            ui_.AnswerPinDialog(answer);
        }

        auto storage = OpenedStorage();
        const std::unique_ptr<TQOSession> opened = storage->OpenSession(true);

        EXPECT_EQ(opened != nullptr, c.opened);
        // CurrentSession follows the result: the new session on success, null when opening fails.
        EXPECT_EQ(storage->CurrentSession, opened.get());
        EXPECT_EQ(shim.LoginCalls() - callsBefore, c.loginCalls);
        std::vector<bool> retries;
        for (const PinDialogRequest& request : ui_.PinDialogs) {
            retries.push_back(request.Retry);
        }
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(LastMessage(), c.messageCode ? DeviceText(c.messageCode) : "");
        EXPECT_EQ(storage->LastLoginError, c.lastLoginError);
        if (opened) {
            EXPECT_EQ(opened->PIN, kUserPin);
            EXPECT_EQ(opened->ReaderIndex, 1);
            EXPECT_EQ(opened->DeviceName, kReader);
        } else {
            // A failed or cancelled login must not leave the token session it opened in the store.
            EXPECT_EQ(storage->TokenStore()->SessionCount(), 0) << "a stop closes the token session";
        }
    }
    const std::string log = environment_.ProgramLog();
    // The log is gathered across every case. It must name the card type but must never contain the
    // PIN that the right answers used.
    EXPECT_NE(log.find("TQOStorage.OpenSession - SmartCardType=scBit4Id"), std::string::npos);
    EXPECT_EQ(log.find(kUserPin), std::string::npos) << "no PIN in the program log";
}

// OpenSession(false) opens a token session without logging in and asks nothing. A "Pin" parameter
// replaces the dialog: it is tried exactly once, and when wrong no dialog follows.
TEST_F(TokenStorageTest, APinParameterIsTriedOnceAndWithoutLoginNothingIsAsked) {
    auto storage = OpenedStorage();
    const std::unique_ptr<TQOSession> unlogged = storage->OpenSession(false);
    ASSERT_NE(unlogged, nullptr);
    EXPECT_TRUE(unlogged->IsPKCS11());
    EXPECT_TRUE(ui_.PinDialogs.empty());
    EXPECT_EQ(shim_.LoginCalls(), 0);

    session_.ParamsEx().SetValue("Pin", "00000000");
    EXPECT_EQ(storage->OpenSession(true), nullptr);
    EXPECT_EQ(shim_.LoginCalls(), 1);
    EXPECT_EQ(LastMessage(), DeviceText(109));
    EXPECT_EQ(storage->LastLoginError, 2);
    EXPECT_TRUE(ui_.PinDialogs.empty());
    // The params log must hold the wrong-PIN message but never the PIN itself.
    const std::vector<std::string> paramsLog = SessionEnvironment::ParamsLog(session_);
    ASSERT_FALSE(paramsLog.empty()) << "the wrong PIN's message is in the params log";
    for (const std::string& line : paramsLog) {
        EXPECT_EQ(line.find("00000000"), std::string::npos) << line;
    }
}

TEST_F(TokenStorageTest, ALoginStoppedByAFailingHostClosesTheTokenSessionItOpened) {
    // A host password handler that throws stands for a failure in the middle of the login.
    session_.OnPasswordRequest = [](TQoMemorySession&, std::string&, bool, bool&, bool&) {
        throw std::runtime_error("the host's PIN handler failed");
    };
    auto storage = OpenedStorage();
    // The exception passes through OpenSession instead of becoming a null result, yet the token
    // session is still released.
    EXPECT_THROW(storage->OpenSession(true), std::runtime_error);
    EXPECT_EQ(storage->TokenStore()->SessionCount(), 0);
    storage->Close();
    // With no token session left, Close can unload the library.
    EXPECT_FALSE(storage->IsOpen()) << "no token session keeps the library loaded";
    // Cleared so the throwing handler does not outlive this test.
    session_.OnPasswordRequest = nullptr;
}

TEST_F(TokenStorageTest, AMissingSlotOrTokenIsReported) {
    struct Case {
        const char* name;
        const char* faultKey;
        const char* faultValue;
        const char* deviceName; // nullptr: the first slot's own description
        int messageCode;
    };
    // The first row names a reader the shim does not report. The third row matches the slot's real
    // description, so its failure comes from the token-info fault, not from a name mismatch.
    const Case cases[] = {
        {"no slot of that name", "", "", "Altro lettore", 102},
        {"a module without slots", "fault.C_GetSlotList", "0", kReader, 108},
        {"a slot without token", "fault.C_GetTokenInfo", "E0", nullptr, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.faultKey) {
            shim_.Set(c.faultKey, c.faultValue);
        }
        card_.Name = kReader;
        if (!c.deviceName) {
            auto module = Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath());
            // Reads the description the module itself reports for the first slot, so the lookup by
            // name succeeds.
            card_.Name = module->SlotInfo(module->SlotList(false).front()).Description;
        } else {
            card_.Name = c.deviceName;
        }
        auto storage = OpenedStorage();
        EXPECT_EQ(storage->OpenSession(true), nullptr);
        EXPECT_EQ(LastMessage(), DeviceText(c.messageCode));
        // A missing slot or token is reported before any PIN is asked.
        EXPECT_TRUE(ui_.PinDialogs.empty());
        if (*c.faultKey) {
            shim_.Set(c.faultKey, "");
        }
    }
}

TEST_F(TokenStorageTest, AWriteProtectedTokenGivesAReadOnlySessionAndAnyOtherRefusalIsRaised) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool opened;
    } const cases[]{
        {"a token flagged write-protected", "fault.C_OpenSession", "E2", true},
        {"a token that refuses read-write without the flag", "read_write_refusal", "E2", true},
        {"a token that fails otherwise", "read_write_refusal", "30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shim_.Set(c.key, c.value);
        auto storage = OpenedStorage();
        if (!c.opened) {
            EXPECT_THROW(storage->OpenSession(false), Pkcs11Error);
            EXPECT_EQ(storage->TokenStore()->SessionCount(), 0);
        } else {
            const std::unique_ptr<TQOSession> opened = storage->OpenSession(false);
            ASSERT_NE(opened, nullptr);
            CK_SESSION_INFO info{};
            // The session flags from the token show whether the fallback really opened read-only.
            ASSERT_EQ(opened->PKCS11->Functions()->C_GetSessionInfo(opened->PKCS11->Handle(), &info), CKR_OK);
            // CKF_RW_SESSION clear means a read-only session.
            EXPECT_EQ(info.flags & CKF_RW_SESSION, 0u);
        }
        shim_.Set(c.key, "");
    }
}

// PKCS#11 refuses an SO login while a read-only session is open on the token. The wrapper's error
// must keep that return value and add a readable reason.
TEST_F(TokenStorageTest, AnSoLoginBesideAReadOnlySessionSaysWhyItIsRefused) {
    auto module = Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath());
    const CK_SLOT_ID slot = module->SlotList(true).front();
    Pkcs11Session readOnly(module, slot, false);
    Pkcs11Session readWrite(module, slot, true);
    try {
        readWrite.Login(CKU_SO, kSoPin);
        FAIL() << "logged in";
    } catch (const Pkcs11Error& error) {
        EXPECT_EQ(error.Rv(), CKR_SESSION_READ_ONLY_EXISTS);
        EXPECT_NE(std::string(error.what()).find("a read-only session is open"), std::string::npos);
    }
}

TEST_F(TokenStorageTest, ALockedPinIsUnblockedAndTheStorageReopensForTheNewPin) {
    // With a limit of 1, the single wrong answer below locks the user PIN at once (LastLoginError
    // 1).
    shim_.Set("user_pin_tries", "1");
    auto storage = OpenedStorage();
    ui_.AnswerPinDialog("1");
    EXPECT_EQ(storage->OpenSession(true), nullptr);
    EXPECT_EQ(storage->LastLoginError, 1);

    {
        // An unlogged session is enough for the SO to log in and set a new user PIN with InitPIN.
        const std::unique_ptr<TQOSession> unblock = storage->OpenSession(false);
        ASSERT_NE(unblock, nullptr);
        unblock->PKCS11->Login(CKU_SO, kSoPin);
        unblock->PKCS11->InitPIN("11112222");
        unblock->PKCS11->Logout();
        storage->Close();
        // Close does not unload while the unblock session still holds the token, so the module
        // stays loaded once.
        EXPECT_TRUE(storage->IsOpen()) << "a token session is still open";
        EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 1);
    }
    // Runs after the unblock session has gone. Reopen clears the lock error so the new PIN can be
    // asked for.
    storage->Reopen();
    EXPECT_TRUE(storage->IsOpen());
    EXPECT_EQ(storage->LastLoginError, 0);
    ui_.AnswerPinDialog("11112222");
    const std::unique_ptr<TQOSession> opened = storage->OpenSession(true);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->PIN, "11112222");
}

TEST_F(TokenStorageTest, ASecondStorageOnALoggedInTokenOpensOnlyWithThePinThatLoggedItIn) {
    shim_.Set("user_pin_tries", "3");
    // Queued ahead of the right PIN, so the first storage spends one wrong try and then logs in,
    // which brings the token's wrong count back to 0.
    ui_.AnswerPinDialog("1");
    auto first = OpenedStorage();
    ui_.AnswerPinDialog(kUserPin);
    const std::unique_ptr<TQOSession> one = first->OpenSession(true);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(shim_.WrongUserPins("Primo"), 0) << "a right PIN clears the token's count";
    ui_.PinDialogs.clear();

    // The token answers "already logged in" to any PIN now; a PIN it never verified must not count.
    auto second = OpenedStorage();
    // Each of these PINs would be answered "already logged in" by the token. The storage must
    // refuse them itself: three dialogs, error 2, message 109, and the token's count stays 0.
    for (const char* wrong : {"00000000", "1234567", "123456789"}) {
        ui_.AnswerPinDialog(wrong);
    }
    EXPECT_EQ(second->OpenSession(true), nullptr);
    EXPECT_EQ(ui_.PinDialogs.size(), 3u);
    EXPECT_EQ(second->LastLoginError, 2);
    EXPECT_EQ(LastMessage(), DeviceText(109));
    EXPECT_EQ(shim_.WrongUserPins("Primo"), 0) << "no try of the token was spent";

    // Only the PIN that logged the token in opens the second storage.
    ui_.AnswerPinDialog(kUserPin);
    const std::unique_ptr<TQOSession> two = second->OpenSession(true);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->PIN, kUserPin);
    EXPECT_EQ(second->LastLoginError, 0);
}

TEST_F(TokenStorageTest, TheSigningPinLastsWhileASessionOfTheStorageHoldsTheToken) {
    // A key that asks for the PIN before each use: the store's PIN is what lets it sign.
    const test::TestPki pki;
    {
        auto module = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        writer.Login(CKU_USER, kUserPin);
        test::TokenKeyOptions options;
        options.AlwaysAuthenticate = true;
        // AlwaysAuthenticate makes the key need the PIN again for each use, so signing depends on
        // the PIN the store keeps.
        test::WriteIdentityToToken(writer, pki.Issue({}), options);
    }
    auto storage = OpenedStorage();
    session_.ParamsEx().SetValue("Pin", kUserPin);
    auto first = storage->OpenSession(true);
    auto second = storage->OpenSession(true);
    ASSERT_TRUE(first && second);
    TQOTokenCertificateStore& store = *storage->TokenStore();
    // The same certificate is listed once per token session, hence 2 entries for one certificate.
    ASSERT_EQ(store.Count(), 2u) << "one certificate seen through each token session";
    ASSERT_TRUE(store.TestKeyPair(0));

    second.reset();
    // With one session still holding the token, the kept PIN still lets the key sign.
    EXPECT_TRUE(store.TestKeyPair(0)) << "the first session still signs";
    Pkcs11Session& firstToken = *first->PKCS11;
    first.reset();
    // Once the last session is gone, the store's PIN is gone and the key test fails.
    EXPECT_FALSE(store.TestKeyPair(0)) << "the last holder's end wipes the PIN";
    store.CloseSession(firstToken);
}

TEST_F(TokenStorageTest, AReopenedStorageLeavesItsLiveSessionsNothingThatWent) {
    auto storage = OpenedStorage();
    session_.ParamsEx().SetValue("Pin", kUserPin);
    const std::unique_ptr<TQOSession> live = storage->OpenSession(true);
    ASSERT_NE(live, nullptr);
    // Reopen replaces the store; a live session keeps its Storage pointer but loses the token
    // session and certificate that belonged to the old store.
    storage->Reopen();
    EXPECT_EQ(live->PKCS11, nullptr) << "its token session belonged to the store that went";
    EXPECT_EQ(live->Certificate, nullptr);
    EXPECT_EQ(live->Storage, storage.get());
    EXPECT_TRUE(storage->IsOpen());
}

TEST_F(TokenStorageTest, TheTokenStorePairsKeysByIdOrModulusAndTestsThemOnTheToken) {
    const test::TestPki pki;
    struct Case {
        const char* name;
        test::TokenKeyOptions options;
        bool keyWritten;
        bool keyExists;
        bool keyTest;
        // RSA 2048 unless a row names an EC key.
        test::TestKeyType keyType = test::TestKeyType::Rsa2048;
    };
    // In "paired by modulus" the two ids differ ("02" vs "99"), so only the key material can pair
    // them. "no key" writes the certificate alone, so its key is neither found nor tested.
    const std::vector<Case> cases = {
        {"paired by id", {"01", "01", true, true}, true, true, true},
        {"paired by modulus", {"02", "99", true, true}, true, true, true},
        {"decrypt only", {"03", "03", false, true}, true, true, true},
        {"neither sign nor decrypt", {"04", "04", false, false}, true, true, false},
        {"no key", {"05", "05", true, true}, false, false, false},
        {"an EC key that signs", {"06", "06", true, false}, true, true, true, test::TestKeyType::EcP256},
        {"an EC key that may not sign", {"07", "07", false, false}, true, true, false, test::TestKeyType::EcP256},
    };
    std::vector<std::pair<test::TestIdentity, test::TokenKeyOptions>> items;
    for (const Case& c : cases) {
        test::TestCertificateOptions options;
        options.commonName = c.name;
        options.keyType = c.keyType;
        items.emplace_back(pki.Issue(options), c.options);
    }
    {
        auto module = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        writer.Login(CKU_USER, kUserPin);
        for (std::size_t index = 0; index < cases.size(); ++index) {
            test::TokenKeyOptions options = items[index].second;
            // WithKey comes from keyWritten, overriding whatever the options carry.
            options.WithKey = cases[index].keyWritten;
            test::WriteIdentityToToken(writer, items[index].first, options);
        }
        writer.Logout();
    }

    auto storage = OpenedStorage();
    ui_.AnswerPinDialog(kUserPin);
    const std::unique_ptr<TQOSession> opened = storage->OpenSession(true);
    ASSERT_NE(opened, nullptr);
    TQOCertificateStore& store = storage->GetCertStorage();
    ASSERT_EQ(store.Count(), cases.size());
    for (std::size_t item = 0; item < cases.size(); ++item) {
        SCOPED_TRACE(cases[item].name);
        // The store's order need not match the table, so each certificate is looked up by a copy
        // of itself.
        const std::optional<std::size_t> index =
            store.IndexOf(TX509Certificate(X509Ptr(X509_dup(items[item].first.certificate.get()))));
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(store.PrivateKeyExists(*index), cases[item].keyExists);
        EXPECT_EQ(store.TestKeyPair(*index), cases[item].keyTest);
    }
    opened->SetCertificate(&store.Certificate(0));
    // Setting the certificate also sets CertificateName from the subject's common name.
    EXPECT_EQ(opened->CertificateName, SubjectNameEntry(store.Certificate(0), NID_commonName));
    EXPECT_EQ(storage->CurrentSessionCertificate(), &store.Certificate(0));
}

TEST(DeviceStorageTest, TheCurrentFolderIsRestoredWhenTheStorageGoes) {
    SessionEnvironment environment;
    test::TempDir elsewhere;
    // Captured before the storage exists. The path is changed while the storage lives, and its
    // destruction must bring the path back.
    const auto before = std::filesystem::current_path();
    {
        TQOStorage storage(TSmartCard::CreateFromType(scHSM), environment.Session());
        std::filesystem::current_path(elsewhere.Path());
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// A remote HSM service as the registry would hand it out.
class FakeHsmService : public IHsmDeviceService {
public:
    std::string ServiceName() const override { return "Remoto"; }
    bool IsCertificateService() const override { return true; }
    bool IsSignService() const override { return true; }
    // On success, copies of every identity's certificate go into the storage's store.
    bool LoadCertificates(TQOMemoryCertificateStore& store) override {
        if (!loads) {
            return false;
        }
        for (const test::TestIdentity& identity : identities) {
            store.Add(TX509Certificate(X509Ptr(X509_dup(identity.certificate.get()))), false);
        }
        return true;
    }
    TQOHSMCredentials GetCredentials() const override { return {}; }
    void ClearCredentials() override { ++clears; }
    void SetSigningCertificate(const TX509Certificate& certificate) override { signing = &certificate; }
    bool SignHash(const std::string& hash, std::string& signature) override {
        // Prefixes the hash unchanged, so a test can see exactly which bytes reached the service.
        signature = "signed:" + hash;
        return true;
    }

    bool loads = true;
    int clears = 0;
    const TX509Certificate* signing = nullptr;
    std::vector<test::TestIdentity> identities;
};

TEST(DeviceStorageTest, HsmSessionsGoThroughTheRegisteredService) {
    SessionEnvironment environment;
    TQoMemorySession& session = environment.Session();
    TSmartCard card = TSmartCard::CreateFromType(scHSM);
    card.Name = "remoto";

    TQOStorage storage(card, session);
    storage.Open();
    // With no FindHsmService link set, opening fails and shows exactly one message.
    EXPECT_EQ(storage.OpenSession(true), nullptr) << "no registry";
    ASSERT_EQ(environment.Ui().MsgDialogs.size(), 1u);
    EXPECT_EQ(environment.Ui().MsgDialogs.back().Text, "Il servizio non supporta le funzionalità richieste");

    const test::TestPki pki;
    auto service = std::make_shared<FakeHsmService>();
    service->identities.push_back(pki.Issue({}));
    std::string askedName;
    // The lookup records the card name it was asked for and always returns the same service.
    DeviceServiceLinks().FindHsmService = [&](TQoMemorySession&, const std::string& name) {
        askedName = name;
        return std::static_pointer_cast<IHsmDeviceService>(service);
    };
    service->loads = false;
    EXPECT_EQ(storage.OpenSession(true), nullptr);
    // One failed certificate load means one credential clear.
    EXPECT_EQ(service->clears, 1) << "a failed load clears the credentials";

    service->loads = true;
    {
        std::unique_ptr<TQOSession> opened = storage.OpenSession(true);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(askedName, "remoto");
        EXPECT_TRUE(opened->IsHSM());
        EXPECT_TRUE(opened->CanListCertificates());
        EXPECT_EQ(opened->DeviceName, "remoto");
        ASSERT_EQ(storage.GetCertStorage().Count(), 1u);
        opened->SetCertificate(&storage.GetCertStorage().Certificate(0));
        opened->AssignServiceCertificate();
        EXPECT_EQ(service->signing, &storage.GetCertStorage().Certificate(0));
        std::string signature;
        // The hash holds a NUL byte, so both strings are built with explicit lengths: 3 bytes in,
        // 7 + 3 = 10 bytes out.
        EXPECT_TRUE(opened->RemoteSignHash(std::string("\x01\x00\x02", 3), signature));
        EXPECT_EQ(signature, std::string("signed:\x01\x00\x02", 10));
    }
    // Destroying the session clears the credentials a second time.
    EXPECT_EQ(service->clears, 2) << "freeing the session clears the credentials";
    // DeviceServiceLinks is global, so the link is reset to keep later tests free of it.
    DeviceServiceLinks() = {};
}

TEST(DeviceStorageTest, ACertificateFileOpensThroughItsPassword) {
    SessionEnvironment environment;
    TQoMemorySession& session = environment.Session();
    const test::TestPki pki;
    test::TempDir folder;
    const std::string file = folder.Path().string() + "/firma.p12";
    {
        // The exported file is protected by the password "segreta", which the dialog answer below
        // must match.
        const TBytes data = test::ExportPkcs12(pki.Issue({}), "segreta", test::Pkcs12Protection::Modern);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    TQOStorage storage(TSmartCard::CreateFromType(scFileSystem), session);
    storage.Open();

    // With neither a LocalStorageFileName parameter nor an answer to a file question, opening
    // fails and says so in the log.
    EXPECT_EQ(storage.OpenSession(true), nullptr) << "no file named and no file question";
    EXPECT_NE(environment.ProgramLog().find("TQOStorage.OpenSession : no certificate file"), std::string::npos);
    session.ParamsEx().SetValue("LocalStorageFileName", folder.Path().string() + "/altro.p12");
    EXPECT_EQ(storage.OpenSession(true), nullptr) << "a missing file";

    session.ParamsEx().SetValue("LocalStorageFileName", file);
    // The password comes from the certificate-password dialog, not from the PIN dialog.
    environment.Ui().AnswerCertPasswordDialog("segreta");
    const std::unique_ptr<TQOSession> opened = storage.OpenSession(true);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsLocalStorage());
    EXPECT_TRUE(opened->IsSoftwareStore());
    EXPECT_EQ(opened->LocalStorage->GetLocation(), file);
    ASSERT_EQ(storage.GetCertStorage().Count(), 1u);
    EXPECT_TRUE(storage.GetCertStorage().PrivateKeyExists(0));
    // The file's password must never reach the program log.
    EXPECT_EQ(environment.ProgramLog().find("segreta"), std::string::npos);
}

} // namespace
} // namespace qo
