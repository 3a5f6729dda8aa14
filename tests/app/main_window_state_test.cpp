/*
 * Tests of TqocaMainState, the main window's state, which is driven by calling its handlers and
 * then checked through what it wrote into a RecordingView, the program log and a fake
 * user-interface port. Each fixture builds a temporary session environment, takes its memory
 * session and pairs it with a fresh view. The checks cover the caption's version text, the start
 * page and buttons each mode gives, the clause checkboxes, closing while busy, status and logging,
 * and editing access data. They also cover wiping the password and PIN, showing a certificate's
 * expiry in local time, and selecting a device on a SoftHSM token.
 */
#include "app/main_window_state.h"

#include "app/data_module.h"
#include "common/certificate_helpers.h"
#include "common/start_up_values.h"
#include "core/messages/message_layer.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "platform/version_record.h"
#include "support/file_fixtures.h"
#include "support/middleware_token.h"
#include "support/recording_main_view.h"
#include "support/session_environment.h"
#include "support/test_pki.h"
#include "support/token_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace qo {
namespace {

using platform::RegistryRoot;

using test::RecordingView;

// Members are initialised in declaration order, so environment_ must stay above session_, which
// binds to environment_.Session().
class MainWindowStateTest : public testing::Test {
protected:
    // True builds the registration-office ("LAR") mode: the caption gets a suffix, the access-data
    // button shows and the start page changes.
    TqocaMainState MakeState(bool registrationOfficeMode) { return {view_, session_, registrationOfficeMode}; }

    // The caption reads the version from this file, so each test writes the bytes it needs before
    // asking for a caption.
    void PutProgramFile(const std::string& bytes) const { test::WriteFileBytes(ProgramFolder() + "qoca", bytes); }
    // The whole program log as one string; tests search it with find rather than comparing lines.
    std::string LogText() const { return environment_.ProgramLog(); }

    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    RecordingView view_;
};

// A version string as read from a file, and the caption text expected for it.
struct VersionCase {
    const char* fileVersion;
    const char* text;
};

// Each part wraps to a signed 16-bit value: 70000 - 65536 = 4464, 65535 becomes -1 and 32768
// becomes -32768. Missing or non-numeric parts count as 0, a fifth part is dropped and a leading
// sign is accepted.
TEST(CaptionVersionText, EachOfFourPartsIsASigned16BitNumber) {
    const VersionCase cases[] = {
        {"1.0.3.0", "1.0.3.0"}, {"2.70000", "2.4464.0.0"}, {"65535.1.2.3", "-1.1.2.3"}, {"32768.0.0.0", "-32768.0.0.0"},
        {"", "0.0.0.0"},        {"1.x.3.", "1.0.3.0"},     {"1.2.3.4.5", "1.2.3.4"},    {"-2.+7.0.0", "-2.7.0.0"},
    };
    // Streaming the input names the failing case in the test output.
    for (const VersionCase& c : cases) {
        EXPECT_EQ(CaptionVersionText(c.fileVersion), c.text) << c.fileVersion;
    }
}

// A program file to write; exists false leaves the file absent, and text is the version the
// caption should show.
struct FileCase {
    const char* name;
    std::optional<platform::VersionNumbers> record; // nullopt: a file without a record
    bool exists;
    const char* text;
};

// The version note sits between unrelated bytes, so the caption has to find it inside the file.
// The same 16-bit wrap as above applies, and a file without a note or no file at all gives
// 0.0.0.0.
TEST_F(MainWindowStateTest, CaptionShowsTheVersionOfTheProgramFile) {
    const FileCase cases[] = {
        {"record 1.0.3.0", platform::VersionNumbers{1, 0, 3, 0}, true, "1.0.3.0"},
        {"record 2.70000.0.0", platform::VersionNumbers{2, 70000, 0, 0}, true, "2.4464.0.0"},
        {"record 65535.4.0.1", platform::VersionNumbers{65535, 4, 0, 1}, true, "-1.4.0.1"},
        {"no record", std::nullopt, true, "0.0.0.0"},
        {"no file", std::nullopt, false, "0.0.0.0"},
    };
    // One state serves every case, so a passing test means the caption reads the file at each call
    // and not once at construction.
    const TqocaMainState state = MakeState(false);
    for (const FileCase& c : cases) {
        // Removing the file first gives the "no file" case and makes every other case start from a
        // fresh write.
        std::filesystem::remove(ProgramFolder() + "qoca");
        if (c.exists) {
            // The note goes in only when the case has a record; otherwise the file holds only the
            // surrounding bytes.
            PutProgramFile("some bytes before" + (c.record ? platform::MakeVersionNote(*c.record) : "") + "after");
        }
        EXPECT_EQ(state.Caption("Quillora - Device Manager"), std::string("Quillora - Device Manager ver. ") + c.text)
            << c.name;
    }
}

TEST_F(MainWindowStateTest, TheModeDecidesCaptionSuffixStartPageAndAccessDataButton) {
    PutProgramFile(platform::MakeVersionNote({1, 0, 3, 0}));
    // Each mode gets its own view, so Pages lists only the page that this state's FormShow chose.
    for (const bool registrationOffice : {false, true}) {
        RecordingView view;
        TqocaMainState state(view, session_, registrationOffice);
        // Only the registration-office mode appends " - [LAR]" after the version.
        EXPECT_EQ(state.Caption("Q"), registrationOffice ? "Q ver. 1.0.3.0 - [LAR]" : "Q ver. 1.0.3.0");
        EXPECT_EQ(state.AuthParamsVisible(), registrationOffice);
        state.FormShow();
        EXPECT_EQ(view.Pages, std::vector<TMainPage>{registrationOffice ? mpRenewCertificates : mpClauses});
    }
}

// Next depends on both boxes. The cases run in an order that also turns a ticked box off again, so
// a state that only ever enables Next would fail.
TEST_F(MainWindowStateTest, NextIsEnabledExactlyWhenBothClausesAreTicked) {
    struct ClauseCase {
        bool clause1, clause2, next;
    };
    TqocaMainState state = MakeState(false);
    for (const ClauseCase c : {ClauseCase{false, false, false}, ClauseCase{true, false, false},
                               ClauseCase{true, true, true}, ClauseCase{false, true, false}}) {
        // The handler receives both checkbox values at once and sets NextEnabled only when both
        // are true.
        state.checkBoxClause1Click(c.clause1, c.clause2);
        EXPECT_EQ(view_.NextEnabled, c.next) << c.clause1 << c.clause2;
    }
}

TEST_F(MainWindowStateTest, PagesCloseAndLinkButtons) {
    TqocaMainState state = MakeState(false);
    // Both buttons lead to the renewal page, so the view records it twice.
    state.buttonNextClick();
    state.RzButton7Click();
    EXPECT_EQ(view_.Pages, (std::vector<TMainPage>{mpRenewCertificates, mpRenewCertificates}));

    // Each of these three buttons asks the view to close; none of them closes anything itself.
    state.RzButton2Click();
    state.RzButton5Click();
    state.buttonCloseClick();
    EXPECT_EQ(view_.CloseRequests, 3);

    state.Label1Click();
    // QOCA_WEB_HOST is a string macro joined to the literals around it at compile time.
    EXPECT_EQ(view_.OpenedDocuments, std::vector<std::string>{"http://" QOCA_WEB_HOST "/pdf/CondizioniGenenerali.pdf"});
}

// FormCloseQuery returns whether the window may close; it refuses only while SetBusy(true) is in
// force.
TEST_F(MainWindowStateTest, ClosingIsRefusedWhileBusy) {
    TqocaMainState state = MakeState(false);
    EXPECT_TRUE(state.FormCloseQuery());
    state.SetBusy(true);
    EXPECT_FALSE(state.FormCloseQuery());
    state.SetBusy(false);
    EXPECT_TRUE(state.FormCloseQuery());
}

TEST_F(MainWindowStateTest, StatusIsLoggedByTheSettingAndAnimatedUnlessDisabled) {
    TqocaMainState state = MakeState(false);
    state.ShowStatus("Richiesta informazioni sul dispositivo...");
    EXPECT_EQ(view_.StatusText, "Richiesta informazioni sul dispositivo...");
    EXPECT_TRUE(view_.AnimatorRunning);
    // The program log holds each status as " - " followed by the text on its own line.
    EXPECT_NE(LogText().find(" - Richiesta informazioni sul dispositivo...\n"), std::string::npos);
    state.ClearStatus();
    EXPECT_EQ(view_.StatusText, "");
    EXPECT_FALSE(view_.AnimatorRunning);

    // AnimatorDisabled, read from the current user's registry, stops the animator while the status
    // text is still shown.
    TSettingOptions::WriteRegistryBool(RegistryRoot::CurrentUser, "Software\\Orvanta\\Quillora", "qoca",
                                       "AnimatorDisabled", true);
    // DeviceManagerLog false under "Url" keeps both ShowStatus and LogIfEnabled out of the program
    // log.
    session_.GetSettingOptions().WriteBool("Url", "DeviceManagerLog", false);
    state.ShowStatus("Aggiornamento dispositivo...");
    EXPECT_EQ(view_.StatusText, "Aggiornamento dispositivo...");
    EXPECT_FALSE(view_.AnimatorRunning);
    state.LogIfEnabled("Device code : 1234");
    EXPECT_EQ(LogText().find("Aggiornamento"), std::string::npos);
    EXPECT_EQ(LogText().find("Device code"), std::string::npos);
}

TEST_F(MainWindowStateTest, AccessDataComeBackOnlyWhenConfirmed) {
    TqocaMainState state = MakeState(true);
    state.SetAccessData("operator", "old password");
    test::FakeUiPort& ui = environment_.Ui();

    // A nullopt answer stands for a cancelled dialog: EditAccessData returns false and the stored
    // values stay.
    ui.AnswerAccessData(std::nullopt);
    EXPECT_FALSE(state.EditAccessData());
    EXPECT_EQ(state.User(), "operator");
    EXPECT_EQ(state.Password(), "old password");

    // The confirmed values are kept exactly, leading and trailing spaces included.
    ui.AnswerAccessData({{" new operator ", "  spaced password "}});
    state.buttonAuthParamsClick();
    EXPECT_EQ(state.User(), " new operator ");
    EXPECT_EQ(state.Password(), "  spaced password ");
    // Both dialogs open with the old values, because the first, cancelled one changed nothing.
    EXPECT_EQ(ui.AccessDataShown, (std::vector<std::pair<std::string, std::string>>{{"operator", "old password"},
                                                                                    {"operator", "old password"}}));
    ASSERT_EQ(ui.AccessDataRequests.size(), 2u);
    // The second request, made by buttonAuthParamsClick, carries the state's session.
    EXPECT_EQ(ui.AccessDataRequests[1].Session, &session_);
}

TEST_F(MainWindowStateTest, WithoutAUserInterfaceTheAccessDataAreCancelled) {
    TqocaMainState state = MakeState(true);
    state.SetAccessData("operator", "secret");
    // SetUiPort returns the port it replaces; restoring it keeps the fake UI for the checks below.
    IUiPort* const previous = SetUiPort(nullptr);
    EXPECT_FALSE(state.EditAccessData());
    SetUiPort(previous);
    EXPECT_EQ(state.Password(), "secret");
    EXPECT_NE(LogText().find("EditAccessData: no user interface"), std::string::npos);
}

// True when every byte of [begin, begin + size) is zero; true for size 0.
bool AllZero(const char* begin, std::size_t size) {
    return std::all_of(begin, begin + size, [](char c) { return c == 0; });
}

TEST_F(MainWindowStateTest, PasswordAndPinAreWipedWhenReplaced) {
    TqocaMainState state = MakeState(true);
    // A password this long overflows the string's inline buffer, so its bytes live in a heap block
    // whose address is kept below.
    state.SetAccessData("operator", "a password long enough to live on the heap");
    state.SetRemembered("Reader 0", "12345678");
    // These addresses are read again after the values are replaced, to look at what the old bytes
    // left behind.
    const char* password = state.Password().data();
    const std::size_t passwordCapacity = state.Password().capacity();
    const char* pin = state.RememberedPin().data();
    const std::size_t pinCapacity = state.RememberedPin().capacity();

    // Shorter values fit the buffers, so the same memory holds them and what is left of the old values.
    state.SetAccessData("operator", "x");
    state.ForgetRemembered();
    // The byte checks mean something only while each string still owns the same buffer, so a
    // reallocation stops the test here.
    ASSERT_EQ(state.Password().data(), password);
    ASSERT_EQ(state.RememberedPin().data(), pin);
    // Byte 0 now holds "x"; every later byte up to the capacity must have been zeroed.
    EXPECT_TRUE(AllZero(password + 1, passwordCapacity - 1));
    // ForgetRemembered empties the PIN, so its whole buffer must be zero.
    EXPECT_TRUE(AllZero(pin, pinCapacity));
    EXPECT_EQ(state.RememberedReaderName(), "");
}

TEST_F(MainWindowStateTest, PasswordAndPinAreWipedWhenTheStateGoes) {
    // Short values live inside the object, so its storage can be searched once the object is gone.
    alignas(TqocaMainState) unsigned char storage[sizeof(TqocaMainState)];
    // Placement new into a local byte array keeps the object's storage readable after the
    // destructor has run.
    auto* state = new (storage) TqocaMainState(view_, session_, true);
    state->SetAccessData("operator", "pw-7a1b");
    state->SetRemembered("Reader 0", "80135246");
    // Only the destructor runs; the array stays, so whatever the destructor did not wipe can still
    // be found in it.
    state->~TqocaMainState();

    // Both values are short enough to sit inside the object, so a match here would be a copy the
    // destructor left.
    const std::string bytes(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(bytes.find("pw-7a1b"), std::string::npos);
    EXPECT_EQ(bytes.find("80135246"), std::string::npos);
}

// A TZ value and the date, dd/mm/yyyy, expected for it.
struct ExpiryCase {
    const char* zone;
    const char* expiry;
};

TEST(CertificateExpiryText, TheEndOfValidityIsShownInLocalTime) {
    using namespace std::chrono;
    const test::TestPki pki;
    // 23:30 UTC on 31 December 2030, half an hour before the date changes in UTC.
    const sys_seconds lastMoment = sys_days{2030y / December / 31} + 23h + 30min;
    test::TestCertificateOptions options;
    // The test PKI takes notAfter as seconds from now, so the difference to now is passed.
    options.notAfterOffset = static_cast<long>((lastMoment - time_point_cast<seconds>(system_clock::now())).count());
    const test::TestIdentity identity = pki.Issue(options);
    const TX509Certificate certificate(X509Ptr(X509_dup(identity.certificate.get())));
    // In POSIX TZ strings the sign is reversed: "XXX-1" is one hour east of UTC, giving 00:30 on 1
    // January 2031, and "XXX+1" is one hour west, giving 22:30 on 31 December.
    const ExpiryCase cases[] = {{"UTC", "31/12/2030"}, {"XXX-1", "01/01/2031"}, {"XXX+1", "31/12/2030"}};
    for (const ExpiryCase& c : cases) {
        setenv("TZ", c.zone, 1);
        EXPECT_EQ(CertificateExpiryText(certificate), c.expiry) << c.zone;
    }
}

// The main window's device selection on a SoftHSM token with certificates, through the recording view.
class MainWindowDeviceTest : public MainWindowStateTest {
protected:
    static constexpr const char* kUserPin = test::MiddlewareToken::kUserPin;
    static constexpr const char* kSerial = "QO00123456";

    // Gives the token's label the serial that selection should report as the device code, then
    // issues two certificates and writes them to the token.
    MainWindowDeviceTest() {
        token_.Shim().Set(std::string("serial.") + test::MiddlewareToken::kLabel, kSerial);
        for (const char* name : {"Mario Rossi", "Firma Remota"}) {
            test::TestCertificateOptions options;
            options.commonName = name;
            identities_.push_back(pki_.Issue(options));
        }
        WriteToToken(identities_);
    }

    // Writes through the middleware, logged in as the user unless a login of this process is already open.
    void WriteToToken(const std::vector<test::TestIdentity>& identities, bool login = true) {
        // SlotList(true) lists the slots that hold a token, and the first one is used.
        auto module = Pkcs11ModuleRegistry::Acquire(token_.Library());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        if (login) {
            writer.Login(CKU_USER, kUserPin);
        }
        for (const test::TestIdentity& identity : identities) {
            test::TokenKeyOptions options;
            // The counter goes on across calls, so the two constructor identities get ids "1" and
            // "2" and a later write gets "3", with no clash on the token.
            options.CertificateId = options.KeyId = std::to_string(++written_);
            test::WriteIdentityToToken(writer, identity, options);
        }
        if (login) {
            writer.Logout();
        }
    }
    // The captions of the view's rows, sorted: the list follows the token's object order.
    std::vector<std::string> ViewCaptions() const {
        std::vector<std::string> captions;
        for (const auto& row : view_.CertificateRows) {
            captions.push_back(row.first);
        }
        std::sort(captions.begin(), captions.end());
        return captions;
    }
    // True when the session's parameters hold an entry of that name.
    bool ParameterSet(const char* name) const { return !session_.ParamsEx().Find(name).NotFound; }

    // Built after the base fixture's members, so environment_ already exists when it is passed
    // here.
    test::MiddlewareToken token_{environment_};
    test::FakeUiPort& ui_ = environment_.Ui();
    const test::TestPki pki_;
    std::vector<test::TestIdentity> identities_;
    int written_ = 0;
};

TEST_F(MainWindowDeviceTest, SelectionShowsTheDeviceCodeAndTheCertificatesWithTheirExpiry) {
    TqocaMainState state = MakeState(false);
    // A successful selection must clear an earlier error text.
    state.SetErrorText("earlier failure");
    // The answers are queued before the press: one reader choice and one PIN.
    token_.AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    state.buttonSelectSmartcardClick();

    EXPECT_EQ(view_.ErrorText, "");
    EXPECT_EQ(view_.DeviceCode, kSerial);
    EXPECT_EQ(state.DeviceCode(), kSerial);
    EXPECT_EQ(ViewCaptions(), (std::vector<std::string>{"Firma Remota", "Mario Rossi"}));
    // The row order follows the token, so each row is matched to its identity by comparing
    // certificates and not by position.
    ASSERT_EQ(state.CertificateRows().size(), identities_.size());
    for (std::size_t index = 0; index < identities_.size(); ++index) {
        const TCertificateListRow& row = state.CertificateRows()[index];
        const auto written = std::find_if(identities_.begin(), identities_.end(), [&](const test::TestIdentity& item) {
            return X509_cmp(row.Certificate.Handle(), item.certificate.get()) == 0;
        });
        ASSERT_NE(written, identities_.end());
        EXPECT_EQ(row.Caption, SubjectNameEntry(row.Certificate, NID_commonName));
        EXPECT_EQ(view_.CertificateRows[index], std::make_pair(row.Caption, row.Expiry));
        EXPECT_EQ(row.Expiry, CertificateExpiryText(row.Certificate));
    }
    // The reader and PIN stay in the state only; the session's parameters get neither.
    EXPECT_EQ(state.RememberedReaderName(), test::MiddlewareToken::kReader);
    EXPECT_EQ(state.RememberedPin(), kUserPin);
    EXPECT_FALSE(ParameterSet("Pin"));
    EXPECT_FALSE(ParameterSet("ReaderName"));
    EXPECT_FALSE(ui_.ProgressVisible);
    const std::string log = LogText();
    EXPECT_NE(log.find(std::string("Device code : ") + kSerial + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Certificate in device: Mario Rossi\n"), std::string::npos);
    EXPECT_NE(log.find("Certificate in device: Firma Remota\n"), std::string::npos);

    // A reopen right after asks nothing, and a certificate written meanwhile is listed.
    ASSERT_TRUE(state.OpenDeviceSession());
    // The counts stay at 1: the reopen reused the remembered reader and PIN.
    EXPECT_EQ(ui_.CardReaderRequests.size(), 1u);
    EXPECT_EQ(ui_.PinDialogs.size(), 1u);
    EXPECT_FALSE(ParameterSet("Pin"));
    test::TestCertificateOptions later;
    later.commonName = "Nuovo Certificato";
    // login is false because the test process already has a login open on the token.
    WriteToToken({pki_.Issue(later)}, false);
    state.RefreshCertificateList();
    EXPECT_EQ(ViewCaptions(), (std::vector<std::string>{"Firma Remota", "Mario Rossi", "Nuovo Certificato"}));

    // "Chiudi" releases the card; the rows keep their certificates.
    state.buttonCloseClick();
    EXPECT_EQ(view_.CloseRequests, 1);
    EXPECT_EQ(GetTDM(session_).GetStorage(), nullptr);
    EXPECT_EQ(GetTDM(session_).GetSmartCard(), nullptr);
    // No PKCS#11 module stays loaded: both the state's and the writer's have been released.
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0);
    ASSERT_EQ(state.CertificateRows().size(), 3u);
    for (const TCertificateListRow& row : state.CertificateRows()) {
        EXPECT_EQ(SubjectNameEntry(row.Certificate, NID_commonName), row.Caption);
    }

    // A second press asks for the device and the PIN again.
    token_.AnswerReaderDialog();
    ui_.AnswerPinDialog(kUserPin);
    // After Chiudi released the card, selection needs a fresh reader choice and PIN.
    state.buttonSelectSmartcardClick();
    EXPECT_EQ(ui_.CardReaderRequests.size(), 2u);
    EXPECT_EQ(ui_.PinDialogs.size(), 2u);
    EXPECT_EQ(view_.CertificateRows.size(), 3u);
    // Checked after all selections, so no step so far wrote the PIN to the log.
    EXPECT_EQ(LogText().find(kUserPin), std::string::npos) << "no PIN in the program log";
    EXPECT_TRUE(ui_.MsgDialogs.empty());
}

TEST_F(MainWindowDeviceTest, AFailedLoginLeavesCodeAndListEmptyAndTheLogFollowsTheSetting) {
    // Off first: the log keeps what the earlier presses wrote.
    for (const bool deviceLog : {false, true}) {
        SCOPED_TRACE(deviceLog);
        // The setting is written before each state is built.
        session_.GetSettingOptions().WriteBool("Url", "DeviceManagerLog", deviceLog);
        TqocaMainState state = MakeState(false);
        token_.AnswerReaderDialog();
        ui_.AnswerPinDialog(kUserPin);
        state.buttonSelectSmartcardClick();
        // The two certificates from the fixture's constructor are listed after the correct PIN.
        EXPECT_EQ(view_.CertificateRows.size(), 2u);
        EXPECT_EQ(LogText().find("Device code : ") != std::string::npos, deviceLog);
        EXPECT_EQ(LogText().find("Certificate in device: ") != std::string::npos, deviceLog);

        token_.AnswerReaderDialog();
        // Three wrong PINs are queued so that whatever retries the selection makes get no correct
        // answer.
        for (const char* wrong : {"1111", "2222", "3333"}) {
            ui_.AnswerPinDialog(wrong);
        }
        state.buttonSelectSmartcardClick();
        EXPECT_EQ(view_.DeviceCode, "");
        EXPECT_TRUE(view_.CertificateRows.empty());
        EXPECT_TRUE(state.CertificateRows().empty());
        EXPECT_EQ(state.RememberedPin(), "");
        // The last message shown is device message 109, as GetDeviceMessageText gives it for this
        // session.
        EXPECT_EQ(ui_.MsgDialogs.back().Text, GetDeviceMessageText(&session_, 109));
        EXPECT_FALSE(ui_.ProgressVisible);
        // The failed login leaves no device session open.
        EXPECT_EQ(GetTDM(session_).GetDeviceSession(), nullptr);
    }
}

} // namespace
} // namespace qo
