#include "app/main_window_state.h"

#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "common/start_up_values.h"
#include "core/messages/ui_port.h"
#include "platform/version_record.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace qo {
namespace {

using platform::RegistryRoot;

// Records what the state asks of its window.
class RecordingView : public IqocaMainView {
public:
    void SelectPage(TMainPage page) override { Pages.push_back(page); }
    void SetNextEnabled(bool enabled) override { NextEnabled = enabled; }
    void SetErrorText(const std::string& text) override { ErrorText = text; }
    void ShowStatusText(const std::string& text, bool startAnimator) override {
        StatusText = text;
        AnimatorRunning = AnimatorRunning || startAnimator;
    }
    void ClearStatusText(bool stopAnimator) override {
        StatusText.clear();
        AnimatorRunning = AnimatorRunning && !stopAnimator;
    }
    void CloseWindow() override { ++CloseRequests; }
    void OpenDocument(const std::string& address) override { OpenedDocuments.push_back(address); }
    ISessionForm* OwnerForm() override { return nullptr; }

    std::vector<TMainPage> Pages;
    std::optional<bool> NextEnabled;
    std::optional<std::string> ErrorText;
    std::string StatusText;
    bool AnimatorRunning = false;
    int CloseRequests = 0;
    std::vector<std::string> OpenedDocuments;
};

class MainWindowStateTest : public testing::Test {
protected:
    TqocaMainState MakeState(bool registrationOfficeMode) { return {view_, session_, registrationOfficeMode}; }

    void PutProgramFile(const std::string& bytes) const { test::WriteFileBytes(ProgramFolder() + "qoca", bytes); }
    std::string LogText() const { return environment_.ProgramLog(); }

    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    RecordingView view_;
};

struct VersionCase {
    const char* fileVersion;
    const char* text;
};

TEST(CaptionVersionText, EachOfFourPartsIsASigned16BitNumber) {
    const VersionCase cases[] = {
        {"1.0.3.0", "1.0.3.0"}, {"2.70000", "2.4464.0.0"}, {"65535.1.2.3", "-1.1.2.3"}, {"32768.0.0.0", "-32768.0.0.0"},
        {"", "0.0.0.0"},        {"1.x.3.", "1.0.3.0"},     {"1.2.3.4.5", "1.2.3.4"},    {"-2.+7.0.0", "-2.7.0.0"},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(CaptionVersionText(c.fileVersion), c.text) << c.fileVersion;
    }
}

struct FileCase {
    const char* name;
    std::optional<platform::VersionNumbers> record; // nullopt: a file without a record
    bool exists;
    const char* text;
};

TEST_F(MainWindowStateTest, CaptionShowsTheVersionOfTheProgramFile) {
    const FileCase cases[] = {
        {"record 1.0.3.0", platform::VersionNumbers{1, 0, 3, 0}, true, "1.0.3.0"},
        {"record 2.70000.0.0", platform::VersionNumbers{2, 70000, 0, 0}, true, "2.4464.0.0"},
        {"record 65535.4.0.1", platform::VersionNumbers{65535, 4, 0, 1}, true, "-1.4.0.1"},
        {"no record", std::nullopt, true, "0.0.0.0"},
        {"no file", std::nullopt, false, "0.0.0.0"},
    };
    const TqocaMainState state = MakeState(false);
    for (const FileCase& c : cases) {
        std::filesystem::remove(ProgramFolder() + "qoca");
        if (c.exists) {
            PutProgramFile("some bytes before" + (c.record ? platform::MakeVersionNote(*c.record) : "") + "after");
        }
        EXPECT_EQ(state.Caption("Quillora - Device Manager"), std::string("Quillora - Device Manager ver. ") + c.text)
            << c.name;
    }
}

TEST_F(MainWindowStateTest, TheModeDecidesCaptionSuffixStartPageAndAccessDataButton) {
    PutProgramFile(platform::MakeVersionNote({1, 0, 3, 0}));
    for (const bool registrationOffice : {false, true}) {
        RecordingView view;
        TqocaMainState state(view, session_, registrationOffice);
        EXPECT_EQ(state.Caption("Q"), registrationOffice ? "Q ver. 1.0.3.0 - [LAR]" : "Q ver. 1.0.3.0");
        EXPECT_EQ(state.AuthParamsVisible(), registrationOffice);
        state.FormShow();
        EXPECT_EQ(view.Pages, std::vector<TMainPage>{registrationOffice ? mpRenewCertificates : mpClauses});
    }
}

TEST_F(MainWindowStateTest, NextIsEnabledExactlyWhenBothClausesAreTicked) {
    struct ClauseCase {
        bool clause1, clause2, next;
    };
    TqocaMainState state = MakeState(false);
    for (const ClauseCase c : {ClauseCase{false, false, false}, ClauseCase{true, false, false},
                               ClauseCase{true, true, true}, ClauseCase{false, true, false}}) {
        state.checkBoxClause1Click(c.clause1, c.clause2);
        EXPECT_EQ(view_.NextEnabled, c.next) << c.clause1 << c.clause2;
    }
}

TEST_F(MainWindowStateTest, PagesCloseAndLinkButtons) {
    TqocaMainState state = MakeState(false);
    state.buttonNextClick();
    state.RzButton7Click();
    EXPECT_EQ(view_.Pages, (std::vector<TMainPage>{mpRenewCertificates, mpRenewCertificates}));

    state.RzButton2Click();
    state.RzButton5Click();
    state.buttonCloseClick();
    EXPECT_EQ(view_.CloseRequests, 3);

    state.Label1Click();
    EXPECT_EQ(view_.OpenedDocuments, std::vector<std::string>{"http://" QOCA_WEB_HOST "/pdf/CondizioniGenenerali.pdf"});
}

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
    EXPECT_NE(LogText().find(" - Richiesta informazioni sul dispositivo...\n"), std::string::npos);
    state.ClearStatus();
    EXPECT_EQ(view_.StatusText, "");
    EXPECT_FALSE(view_.AnimatorRunning);

    TSettingOptions::WriteRegistryBool(RegistryRoot::CurrentUser, "Software\\Orvanta\\Quillora", "qoca",
                                       "AnimatorDisabled", true);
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

    ui.AnswerAccessData(std::nullopt);
    EXPECT_FALSE(state.EditAccessData());
    EXPECT_EQ(state.User(), "operator");
    EXPECT_EQ(state.Password(), "old password");

    ui.AnswerAccessData({{" new operator ", "  spaced password "}});
    state.buttonAuthParamsClick();
    EXPECT_EQ(state.User(), " new operator ");
    EXPECT_EQ(state.Password(), "  spaced password ");
    EXPECT_EQ(ui.AccessDataShown, (std::vector<std::pair<std::string, std::string>>{{"operator", "old password"},
                                                                                    {"operator", "old password"}}));
    ASSERT_EQ(ui.AccessDataRequests.size(), 2u);
    EXPECT_EQ(ui.AccessDataRequests[1].Session, &session_);
}

TEST_F(MainWindowStateTest, WithoutAUserInterfaceTheAccessDataAreCancelled) {
    TqocaMainState state = MakeState(true);
    state.SetAccessData("operator", "secret");
    IUiPort* const previous = SetUiPort(nullptr);
    EXPECT_FALSE(state.EditAccessData());
    SetUiPort(previous);
    EXPECT_EQ(state.Password(), "secret");
    EXPECT_NE(LogText().find("EditAccessData: no user interface"), std::string::npos);
}

bool AllZero(const char* begin, std::size_t size) {
    return std::all_of(begin, begin + size, [](char c) { return c == 0; });
}

TEST_F(MainWindowStateTest, PasswordAndPinAreWipedWhenReplaced) {
    TqocaMainState state = MakeState(true);
    state.SetAccessData("operator", "a password long enough to live on the heap");
    state.SetRemembered("Reader 0", "12345678");
    const char* password = state.Password().data();
    const std::size_t passwordCapacity = state.Password().capacity();
    const char* pin = state.RememberedPin().data();
    const std::size_t pinCapacity = state.RememberedPin().capacity();

    // Shorter values fit the buffers, so the same memory holds them and what is left of the old values.
    state.SetAccessData("operator", "x");
    state.ForgetRemembered();
    ASSERT_EQ(state.Password().data(), password);
    ASSERT_EQ(state.RememberedPin().data(), pin);
    EXPECT_TRUE(AllZero(password + 1, passwordCapacity - 1));
    EXPECT_TRUE(AllZero(pin, pinCapacity));
    EXPECT_EQ(state.RememberedReaderName(), "");
}

TEST_F(MainWindowStateTest, PasswordAndPinAreWipedWhenTheStateGoes) {
    // Short values live inside the object, so its storage can be searched once the object is gone.
    alignas(TqocaMainState) unsigned char storage[sizeof(TqocaMainState)];
    auto* state = new (storage) TqocaMainState(view_, session_, true);
    state->SetAccessData("operator", "pw-7a1b");
    state->SetRemembered("Reader 0", "80135246");
    state->~TqocaMainState();

    const std::string bytes(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(bytes.find("pw-7a1b"), std::string::npos);
    EXPECT_EQ(bytes.find("80135246"), std::string::npos);
}

} // namespace
} // namespace qo
