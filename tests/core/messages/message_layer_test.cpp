/*
 * Checks the message layer's boxes (warning, error, question, information, PKCS#11 failures and
 * timestamp credit) against a fake port. It covers when a silent session shows a box or only logs
 * it, what each box answers, and which entries reach the parameters log with their prefixes. It
 * also covers what the data module records as the last error and message count, and how box titles
 * and code texts are built. Tests that need a clean log or record make their own session with
 * TQoMemorySession::Create instead of using the fixture's.
 */
#include "core/messages/message_layer.h"

#include "app/data_module.h"
#include "core/session/params.h"
#include "common/timestamp_info.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qo {
namespace {

using test::SessionEnvironment;

class MessageLayerTest : public testing::Test {
protected:
    SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
};

// Every kind of box against silent mode, the host's wish to see it and the force flag: whether the port is asked,
// what the call answers, what the parameters log and the data module's record receive.
TEST_F(MessageLayerTest, SilentModeMatrix) {
    // Names the MakeSilent flag that lets the host see a kind of box even in a silent session;
    // information has none, so in a silent session only force shows it.
    enum class HostFlag { None, ShowErrorMessage, ShowQuestionMessage };
    struct Kind {
        const char* Name;
        HostFlag Flag;         // the parameter that shows the box in a silent session
        const char* LogPrefix; // nullptr: nothing is logged
        bool Recorded;         // counted and recorded as the last error
        int Icon;
        // Calls the box with the text and the force flag; answers its result (0 for boxes without one).
        std::function<int(TQoMemorySession&, const std::string&, bool)> Call;
        int SilentResult;
    };
    const Kind kinds[] = {
        {"warning", HostFlag::ShowErrorMessage, "ATTENZIONE : ", true, kIconWarning,
         [](TQoMemorySession& s, const std::string& t, bool f) {
             ShowWarning(&s, t, 3, f);
             return 0;
         },
         0},
        {"error", HostFlag::ShowErrorMessage, "ERRORE : ", true, kIconError,
         [](TQoMemorySession& s, const std::string& t, bool f) {
             return ShowErrorEx(&s, t, 3, mrCancel, kButtonsOkCancel, f);
         },
         mrCancel},
        {"question", HostFlag::ShowQuestionMessage, nullptr, false, kIconQuestion,
         [](TQoMemorySession& s, const std::string& t, bool f) { return ShowQuestion(&s, t, mrNo, kButtonsYesNo, f); },
         mrNo},
        {"information", HostFlag::None, "INFO : ", false, kIconInformation,
         [](TQoMemorySession& s, const std::string& t, bool f) {
             ShowInformation(&s, t, f);
             return 0;
         },
         0},
    };
    // Every shown box is answered Yes without the tick, so a shown box's result is mrYes and
    // nothing is remembered between cases.
    ui_.DefaultMsgDialogAnswer = {mrYes, false};

    for (const Kind& kind : kinds) {
        for (const bool silent : {false, true}) {
            for (const bool hostWish : {false, true}) {
                for (const bool force : {false, true}) {
                    SCOPED_TRACE(std::string(kind.Name) + (silent ? " silent" : "") + (hostWish ? " host-wish" : "") +
                                 (force ? " forced" : ""));
                    // A new session for each of the 32 cases keeps the log and the data module's
                    // record to that case alone; only the fake port is shared, hence the count
                    // taken before the call.
                    auto session = TQoMemorySession::Create();
                    if (silent) {
                        SessionEnvironment::MakeSilent(*session, hostWish && kind.Flag == HostFlag::ShowErrorMessage,
                                                       hostWish && kind.Flag == HostFlag::ShowQuestionMessage);
                    }
                    // For example, a silent question with the host wish sets only the question
                    // flag and is shown, while a silent information box with the host wish is not
                    // shown, since it has no flag.
                    const bool shown = !silent || force || (hostWish && kind.Flag != HostFlag::None);
                    const std::size_t asked = ui_.MsgDialogs.size();

                    const int result = kind.Call(*session, "testo", force);

                    ASSERT_EQ(ui_.MsgDialogs.size(), asked + (shown ? 1 : 0));
                    if (shown) {
                        EXPECT_EQ(ui_.MsgDialogs.back().Icon, kind.Icon);
                        EXPECT_EQ(ui_.MsgDialogs.back().Text, "testo");
                        EXPECT_EQ(ui_.MsgDialogs.back().Caption, "Quillora");
                    }
                    // Only error and question answer something, so only they are checked: they
                    // return the default passed in when not shown and mrYes otherwise.
                    if (kind.SilentResult != 0) {
                        EXPECT_EQ(result, shown ? mrYes : kind.SilentResult);
                    }
                    const std::vector<std::string> log = SessionEnvironment::ParamsLog(*session);
                    // The log entry is written whether or not the box was shown; questions never
                    // log.
                    if (kind.LogPrefix) {
                        EXPECT_EQ(log, std::vector<std::string>{std::string(kind.LogPrefix) + "testo"});
                    } else {
                        EXPECT_TRUE(log.empty());
                    }
                    const TDM& dataModule = GetTDM(*session);
                    // Warnings and errors are recorded with code 3 whether shown or not; questions
                    // and information leave the record empty.
                    EXPECT_EQ(dataModule.MessageCount(), kind.Recorded ? 1 : 0);
                    EXPECT_EQ(dataModule.LastErrorCode(), kind.Recorded ? 3 : 0);
                    EXPECT_EQ(dataModule.LastErrorText(), kind.Recorded ? "testo" : "");
                }
            }
        }
    }
}

TEST_F(MessageLayerTest, ShowErrorAnswersNoWhenSilentAndShowsTheCodeText) {
    SessionEnvironment::MakeSilent(session_);
    // In a silent session ShowError shows nothing, and ShowErrorEx returns the default passed in.
    ShowError(&session_, "fallito", 1000);
    EXPECT_TRUE(ui_.MsgDialogs.empty());
    EXPECT_EQ(ShowErrorEx(&session_, "fallito", 1000, mrNo, kButtonsOk), mrNo);

    auto shown = TQoMemorySession::Create();
    // Code 18 supplies the leading text, and the extra string is joined after " : "; the box also
    // records 18 as the last error.
    ShowErrorByCode(shown.get(), 18, "HTTP_RESULT=404");
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    const MsgDialogRequest& box = ui_.MsgDialogs.back();
    EXPECT_EQ(box.Text, "Errore di connessione http : HTTP_RESULT=404");
    EXPECT_EQ(box.Title, "Attenzione");
    EXPECT_EQ(box.Buttons, kButtonsOk);
    EXPECT_EQ(box.Icon, kIconError);
    EXPECT_EQ(GetTDM(*shown).LastErrorCode(), 18);
}

TEST_F(MessageLayerTest, ACancellationNeverReplacesARecordedErrorButStillCounts) {
    TDM& dataModule = GetTDM(session_);
    // Code 12 with an empty text takes its text from the code.
    ShowWarning(&session_, "", 12);
    EXPECT_EQ(dataModule.LastErrorCode(), 12) << "nothing recorded yet: the cancellation is recorded";
    EXPECT_EQ(dataModule.LastErrorText(), "Processo di firma interrotto dall'utente.");

    ShowError(&session_, "lettura fallita", 2);
    // This cancellation (code 12) after error 2 raises the count to 3 (a warning, an error and a
    // warning) but leaves code 2 and its text in place.
    ShowWarningByCode(&session_, 12);
    EXPECT_EQ(dataModule.LastErrorCode(), 2);
    EXPECT_EQ(dataModule.LastErrorText(), "lettura fallita");
    EXPECT_EQ(dataModule.MessageCount(), 3);

    // A reset clears the count and the text, not the code: a cancellation still does not take its place.
    dataModule.ResetLastError();
    EXPECT_EQ(dataModule.MessageCount(), 0);
    EXPECT_EQ(dataModule.LastErrorText(), "");
    ShowWarning(&session_, "annullato", 12);
    EXPECT_EQ(dataModule.LastErrorCode(), 2);
    EXPECT_EQ(dataModule.LastErrorText(), "");
    EXPECT_EQ(dataModule.MessageCount(), 1);
}

TEST_F(MessageLayerTest, AnErrorWithoutTextRecordsTheTextOfItsCode) {
    TDM& dataModule = GetTDM(session_);
    // An empty text is replaced by the text of the code; kReadyTextCode has no text, so the
    // recorded text stays empty.
    dataModule.SetLastError(109, "");
    EXPECT_EQ(dataModule.LastErrorText(), "PIN errato.");
    EXPECT_EQ(dataModule.MessageCount(), 1);
    dataModule.SetLastError(kReadyTextCode, "");
    EXPECT_EQ(dataModule.LastErrorText(), "");
}

TEST_F(MessageLayerTest, Pkcs11FailuresAreWarningsByTheirDeviceCodes) {
    struct Case {
        unsigned long ReturnValue;
        bool Puk;
        int Code;
        std::string Text;
    };
    // Each return value maps to a device code that depends on the PUK flag: 160 gives 109 for a
    // PIN and 110 for a PUK. A value with no mapping gets kReadyTextCode and a text made of the
    // name and the decimal value, so 0x30 gives "CKR_DEVICE_ERROR (48)".
    const Case cases[] = {
        {160, false, 109, "PIN errato."},
        {160, true, 110, "PUK errato."},
        {164, false, 103, "PIN bloccato.\rOccorre effettuare la procedura di sblocco utilizzando il PUK."},
        {164, true, 111, "PUK bloccato.\rLa smartcard non è più utilizzabile."},
        {163, false, 104, "PIN Scaduto."},
        {162, true, 105, "Lunghezza del PIN non valida."},
        {0x30, false, kReadyTextCode, "CKR_DEVICE_ERROR (48)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ReturnValue);
        ShowPKCS11Error(&session_, "CKR_DEVICE_ERROR", c.ReturnValue, c.Puk);
        ASSERT_FALSE(ui_.MsgDialogs.empty());
        EXPECT_EQ(ui_.MsgDialogs.back().Text, c.Text);
        EXPECT_EQ(ui_.MsgDialogs.back().Icon, kIconWarning);
        EXPECT_EQ(GetTDM(session_).LastErrorCode(), c.Code);
    }
    // Never forced: a silent session only logs them.
    SessionEnvironment::MakeSilent(session_);
    const std::size_t asked = ui_.MsgDialogs.size();
    ShowPKCS11Error(&session_, "x", 160, false);
    EXPECT_EQ(ui_.MsgDialogs.size(), asked);
    EXPECT_EQ(SessionEnvironment::ParamsLog(session_).back(), "ATTENZIONE : PIN errato.");
}

TEST_F(MessageLayerTest, HeadersFollowTheDeviceTextLanguageAndTheDocument) {
    // With no document name set, the title is the bare word.
    ShowWarning(&session_, "w", 1000);
    EXPECT_EQ(ui_.MsgDialogs.back().Title, "Attenzione");

    // Only the file name of this path is added to the titles that follow.
    GetTDM(session_).SetDocumentName("/home/user/documenti/contratto.pdf");
    ShowQuestion(&session_, "q", mrNo, kButtonsYesNo);
    EXPECT_EQ(ui_.MsgDialogs.back().Title, "Attenzione (contratto.pdf)");
    // For information boxes, the fourth argument decides whether the document is named.
    ShowInformation(&session_, "i", false, false);
    EXPECT_EQ(ui_.MsgDialogs.back().Title, "Informazioni");
    ShowInformation(&session_, "i", false, true);
    EXPECT_EQ(ui_.MsgDialogs.back().Title, "Informazioni (contratto.pdf)");

    // The title's language follows this parameter, and the document is still named.
    session_.ParamsEx().SetValue("ExternalDeviceUILanguage", "de");
    ShowError(&session_, "e", 1000);
    EXPECT_EQ(ui_.MsgDialogs.back().Title, "Achtung (contratto.pdf)");
}

TEST_F(MessageLayerTest, InformationThatClosesByItselfOffersNoRememberedAnswer) {
    // A box that closes by itself keeps the remember box hidden, as in ShowMsgDialog, and carries
    // only the OK button.
    ShowInformation(&session_, "fatto", false, false, true, nullptr, true);
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_TRUE(ui_.MsgDialogs.back().AutoClose);
    EXPECT_EQ(ui_.MsgDialogs.back().NotShowAgain, NotShowAgainBox::Hidden);
    EXPECT_EQ(ui_.MsgDialogs.back().Buttons, kButtonsOk);
}

TEST_F(MessageLayerTest, TheTimestampCreditIsLoggedInOneLineAndListed) {
    using namespace std::chrono;
    TTimestampEnquiry credit;
    credit.Name = "Conto|prova";
    credit.Purchased = 100;
    credit.Used = 40;
    // A remaining count of -1 is listed as "illimitate" rather than as a number.
    credit.Remaining = -1;
    // The last use is listed day first, then month, year and time; the last purchase is never set,
    // so its row is empty.
    credit.LastUse = local_days(2015y / March / 5) + 17h + 4min + 9s;
    ShowTimestampInfo(&session_, credit);
    ASSERT_EQ(ui_.MsgListDialogs.size(), 1u);
    const MsgListDialogRequest& box = ui_.MsgListDialogs.back();
    EXPECT_EQ(box.Title, "Informazioni marche temporali");
    EXPECT_EQ(box.Icon, kIconInformation);
    EXPECT_EQ(box.Columns, (std::vector<std::string>{"Descrizione=150", "Valore=150"}));
    // Each row joins its label and value with '|'; a '|' inside the name is passed on unchanged.
    EXPECT_EQ(box.Rows, (std::vector<std::string>{"Nome|Conto|prova", "Marche acquistate|100", "Marche utilizzate|40",
                                                  "Marche residue|illimitate", "Ultimo utilizzo|05/03/2015 17:04:09",
                                                  "Ultimo acquisto|"}));
    // The log gets one line whose fields are joined by " ; ", starting with the name.
    EXPECT_EQ(SessionEnvironment::ParamsLog(session_).back().rfind("INFO : Nome: Conto|prova ; ", 0), 0u);

    // Even with both host wishes, a silent session lists the credit only when the third argument
    // forces it.
    SessionEnvironment::MakeSilent(session_, true, true);
    ShowTimestampInfo(&session_, credit);
    EXPECT_EQ(ui_.MsgListDialogs.size(), 1u);
    ShowTimestampInfo(&session_, credit, true);
    EXPECT_EQ(ui_.MsgListDialogs.size(), 2u);
}

TEST_F(MessageLayerTest, CodesThirteenAndFourteenNameTheRegisteredTablet) {
    EXPECT_EQ(GetMessageText(&session_, 14, "x"), "Il dispositivo  è stato scollegato.");
    // The name comes from a provider set outside the session; without a provider the name is
    // empty, which leaves the double space seen above. The provider is cleared at the end so later
    // tests don't see it.
    SetSessionTabletNameProvider([](TQoMemorySession&) { return std::string("STU-530"); });
    EXPECT_EQ(GetMessageText(&session_, 13, " (usb)"), "Il dispositivo STU-530 non è stato rilevato. (usb)");
    SetSessionTabletNameProvider({});
}

} // namespace
} // namespace qo
