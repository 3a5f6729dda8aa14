/*
 * Tests the timestamp credentials dialog through ShowFormTimestamp, which runs it modally and
 * returns a TimestampDialogAnswer. Each test registers a one-shot handler that drives the open
 * dialog by object name and records widget state, and the checks run after the modal call returns.
 * The fixture builds a request prefilled with an address, user and password, which tests adjust
 * before showing.
 */
#include "ui/form_timestamp.h"

#include "services/timestamps/timestamp_config.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

class FormTimestampTest : public testing::Test {
protected:
    // A fresh request per call, so a setting one test changes, such as CancelAllowed, AskPersist
    // or CountTimestamps, never leaks into another Request().
    TimestampDialogRequest Request() {
        TimestampDialogRequest request;
        request.Session = &environment_.Session();
        request.Url = "https://tsa.example";
        request.User = "utente";
        request.Password = "chiave";
        return request;
    }

    // Supplies the session every request points at; it lives as long as the fixture.
    test::UiEnvironment environment_;
};

TEST_F(FormTimestampTest, OkNeedsAnAddressAndAnswersTheEditsAndBoxes) {
    QString caption;
    bool closeBox = true;
    bool persistVisible = true;
    bool okWithAddress = false;
    bool okBlank = true;
    bool okWithBlanks = false;
    QString noParamsCaption;
    // The steps run in order inside one modal loop. OK's state is read with the prefilled address,
    // after clearing it, and after a single blank. The dialog must survive the first OK click so
    // the later edits still reach it.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        caption = dialog.windowTitle();
        closeBox = dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        persistVisible = ModalDialogDriver::Find<QCheckBox>(dialog, "checkboxPersistValue")->isVisible();
        noParamsCaption = ModalDialogDriver::Find<QCheckBox>(dialog, "checkboxNoTimestampParams")->text();
        auto* ok = ModalDialogDriver::Find<QPushButton>(dialog, "buttonOK");
        okWithAddress = ok->isEnabled();
        auto* url = ModalDialogDriver::Find<QLineEdit>(dialog, "editURL");
        url->clear();
        okBlank = ok->isEnabled();
        // Clicked while the address is empty and OK is disabled, so the dialog stays open for the
        // steps that follow.
        ModalDialogDriver::Click(dialog, "buttonOK");
        ModalDialogDriver::TypeText(dialog, "editURL", " ");
        okWithBlanks = ok->isEnabled();
        url->setText("http://tsa.altro");
        // TypeText adds to the existing text, so the password becomes "chiave" plus "2", which is
        // "chiave2" in the answer.
        ModalDialogDriver::TypeText(dialog, "editPassword", "2");
        ModalDialogDriver::Click(dialog, "checkboxNoTimestampParams");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    const TimestampDialogAnswer answer = ShowFormTimestamp(nullptr, Request());

    EXPECT_EQ(caption, "Marcatura temporale");
    EXPECT_FALSE(closeBox);
    EXPECT_FALSE(persistVisible);
    EXPECT_EQ(noParamsCaption, "Non richiedere più");
    EXPECT_TRUE(okWithAddress);
    EXPECT_FALSE(okBlank);
    EXPECT_TRUE(okWithBlanks) << "blanks count as an address";
    EXPECT_EQ(answer.ModalResult, mrOk);
    EXPECT_EQ(answer.Url, "http://tsa.altro");
    EXPECT_EQ(answer.User, "utente");
    EXPECT_EQ(answer.Password, "chiave2");
    EXPECT_TRUE(answer.NoTimestampParams);
    // The request did not set AskPersist, so the box was hidden and PersistValue stays false.
    EXPECT_FALSE(answer.PersistValue);
}

TEST_F(FormTimestampTest, WithoutCancelOnlyOkCloses) {
    TimestampDialogRequest request = Request();
    // Without CancelAllowed, the cancel button is disabled and neither Esc nor close() shuts the
    // dialog; only OK ends it.
    request.CancelAllowed = false;
    request.AskPersist = true;
    bool cancelEnabled = true;
    bool openAfterEscape = false;
    bool openAfterClose = false;
    bool persistVisible = false;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        cancelEnabled = ModalDialogDriver::Find<QPushButton>(dialog, "buttonCancel")->isEnabled();
        persistVisible = ModalDialogDriver::Find<QCheckBox>(dialog, "checkboxPersistValue")->isVisible();
        ModalDialogDriver::PressKey(dialog, "", Qt::Key_Escape);
        openAfterEscape = dialog.isVisible();
        dialog.close();
        openAfterClose = dialog.isVisible();
        // With AskPersist the box is visible, and clicking it sets PersistValue in the answer.
        ModalDialogDriver::Click(dialog, "checkboxPersistValue");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    const TimestampDialogAnswer answer = ShowFormTimestamp(nullptr, request);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(persistVisible);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(answer.ModalResult, mrOk);
    EXPECT_TRUE(answer.PersistValue);

    ModalDialogDriver::OnNextModal([](QWidget& dialog) { ModalDialogDriver::Click(dialog, "buttonCancel"); });
    // A fresh request leaves Cancel usable, and clicking it ends the run with mrCancel.
    const TimestampDialogAnswer cancelled = ShowFormTimestamp(nullptr, Request());
    EXPECT_EQ(cancelled.ModalResult, mrCancel);
    EXPECT_TRUE(cancelled.Password.empty()) << "a cancelled answer carries no password";
}

TEST_F(FormTimestampTest, ThePasswordSwitchKeepsTheCaretAndTheCountButtonAsksTheEdits) {
    std::vector<QLineEdit::EchoMode> masks;
    int caret = -1;
    std::vector<std::string> counted;
    TimestampDialogRequest request = Request();
    // Joins the three arguments with '|' so one string shows what the count button passed.
    request.CountTimestamps = [&](const std::string& url, const std::string& user, const std::string& password) {
        counted.push_back(url + "|" + user + "|" + password);
    };
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* password = ModalDialogDriver::Find<QLineEdit>(dialog, "editPassword");
        masks.push_back(password->echoMode());
        password->setFocus();
        // Caret at position 2 inside the password; switching the mask twice must leave it there.
        password->setCursorPosition(2);
        ModalDialogDriver::Click(dialog, "switchTimestampPasswordChar");
        masks.push_back(password->echoMode());
        caret = password->cursorPosition();
        ModalDialogDriver::Click(dialog, "switchTimestampPasswordChar");
        masks.push_back(password->echoMode());
        // The count button passes the edits' current values, here the unchanged prefilled ones,
        // exactly once.
        ModalDialogDriver::Click(dialog, "buttonTimestampCount");
        ModalDialogDriver::Click(dialog, "buttonCancel");
    });
    ShowFormTimestamp(nullptr, request);
    using E = QLineEdit::EchoMode;
    EXPECT_EQ(masks, (std::vector<E>{E::Password, E::Normal, E::Password}));
    EXPECT_EQ(caret, 2);
    EXPECT_EQ(counted, (std::vector<std::string>{"https://tsa.example|utente|chiave"}));
}

TEST_F(FormTimestampTest, TheCountButtonShowsTheDialogsTextWhenTheServiceNamesNoAccount) {
    QString information;
    TimestampDialogRequest request = Request();
    // Calls the real credit display with an enquiry callback that fills nothing, so no account is
    // named and the fallback text appears.
    request.CountTimestamps = [&](const std::string& url, const std::string& user, const std::string& password) {
        ShowTimestampCredit(environment_.Session(), url, user, password,
                            [](const std::string&, const std::string&, const std::string&, TTimestampEnquiry&) {});
    };
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        // Registered inside the first handler, before the click that opens the message box. That
        // box appears while the timestamp dialog's loop is still running, so its handler must
        // already be queued.
        ModalDialogDriver::OnNextModal([&](QWidget& box) {
            information = ModalDialogDriver::Find<QLabel>(box, "labelMessage")->text();
            ModalDialogDriver::PressKey(box, "", Qt::Key_Escape);
        });
        ModalDialogDriver::Click(dialog, "buttonTimestampCount");
        ModalDialogDriver::Click(dialog, "buttonCancel");
    });
    ShowFormTimestamp(nullptr, request);
    EXPECT_EQ(information, "Impossibile rilevare informazioni sulle marche temporali residue.");
}

} // namespace
} // namespace qo
