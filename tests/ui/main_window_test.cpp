/*
 * Tests the main window and its access-data dialog by finding Qt controls by object name and
 * acting on them as a user would. The fixture writes a version note into the program folder, and
 * the window caption shows that version. Each test opens the window in normal or
 * registration-office mode through ShowWindow, and the destructor turns that mode off again. Modal
 * dialogs cannot be driven from outside their own loop, so a callback is registered with
 * ModalDialogDriver::OnNextModal before the action that opens the dialog. The callback then works
 * the dialog from inside the loop.
 */
#include "ui/main_window.h"

#include "app/command_line.h"
#include "common/start_up_values.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "platform/version_record.h"
#include "support/file_fixtures.h"
#include "support/middleware_token.h"
#include "support/test_pki.h"
#include "support/token_content.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qo {
namespace {

using test::ModalDialogDriver;

// findChild searches every descendant, not just direct children. A missing or renamed control
// throws with its name, so the test fails with a readable message instead of dereferencing null.
// The returned reference stays owned by the parent widget.
template <typename T> T& Control(QWidget& parent, const char* name) {
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    if (!control) {
        throw std::runtime_error(std::string("no control ") + name);
    }
    return *control;
}

class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() { test::WriteFileBytes(ProgramFolder() + "qoca", platform::MakeVersionNote({1, 0, 3, 0})); }
    // Turns registration-office mode off so that a test which turned it on does not carry it into
    // the next test.
    ~MainWindowTest() override { SetRegistrationOfficeMode(false); }

    // The mode is set before the window is created, so creation already sees the mode that decides
    // caption and start page.
    std::unique_ptr<TformqocaMain> ShowWindow(bool registrationOffice) {
        SetRegistrationOfficeMode(registrationOffice);
        auto window = TformBase::Create<TformqocaMain>();
        window->show();
        return window;
    }

    // Supplies the session and the token sessions that the window and the dialogs use. Every
    // window here is local to its test, so it is destroyed before this member.
    test::UiEnvironment environment_;
};

// Both modes run in one test, and SCOPED_TRACE marks each failure with the mode it came from.
TEST_F(MainWindowTest, TheModeDecidesCaptionStartPageAndAccessDataButton) {
    for (const bool registrationOffice : {false, true}) {
        SCOPED_TRACE(registrationOffice);
        const auto window = ShowWindow(registrationOffice);
        EXPECT_EQ(window->windowTitle().toStdString(), registrationOffice
                                                           ? "Quillora - Device Manager ver. 1.0.3.0 - [LAR]"
                                                           : "Quillora - Device Manager ver. 1.0.3.0");
        EXPECT_EQ(Control<QStackedWidget>(*window, "Notebook1").currentWidget()->objectName().toStdString(),
                  registrationOffice ? "RenewCertificates" : "Clauses");
        // The renewal page is selected first because pages are built when first shown, and the
        // access-data button lives on that page. isHidden reads the button's own flag, so the
        // result does not depend on which page is showing.
        window->SelectPage(mpRenewCertificates);
        EXPECT_EQ(!Control<QPushButton>(*window, "buttonAuthParams").isHidden(), registrationOffice);
    }
}

// Next is enabled only while both boxes are ticked.
TEST_F(MainWindowTest, NextFollowsBothClauseBoxesAndLeadsToTheRenewalPage) {
    const auto window = ShowWindow(false);
    auto& clause1 = Control<QCheckBox>(*window, "checkBoxClause1");
    auto& clause2 = Control<QCheckBox>(*window, "checkBoxClause2");
    auto& next = Control<QPushButton>(*window, "buttonNext");
    EXPECT_FALSE(clause1.isChecked());
    EXPECT_FALSE(clause2.isChecked());
    EXPECT_FALSE(next.isEnabled());
    struct Step {
        QCheckBox& box;
        bool nextEnabled;
    };
    // Trace: ticking box 1 leaves box 2 clear, so Next is off. Ticking box 2 makes both ticked, so
    // Next is on. Unticking box 1 turns Next off, and ticking it again turns Next back on.
    for (const Step& step : {Step{clause1, false}, Step{clause2, true}, Step{clause1, false}, Step{clause1, true}}) {
        step.box.click();
        EXPECT_EQ(next.isEnabled(), step.nextEnabled);
    }
    // Next was left enabled by the last step, so the click is accepted and the stack moves on.
    next.click();
    EXPECT_EQ(Control<QStackedWidget>(*window, "Notebook1").currentWidget()->objectName(), "RenewCertificates");
}

// The renewal and options pages are built when first shown: what the state set before, and the texts of the
// window's language, must be there all the same.
TEST_F(MainWindowTest, PagesBuiltLaterShowTheirTextsAndTheStateSetBefore) {
    const auto window = ShowWindow(false);
    // The error is set while the renewal page does not exist yet, so the label has to pick it up
    // when the page is built.
    window->State().SetErrorText("Codice dispositivo assente");
    window->SelectPage(mpRenewCertificates);
    window->SelectPage(mpOptions);
    struct Case {
        const char* control;
        const char* text;
    };
    for (const Case& c :
         {Case{"labelError", "Codice dispositivo assente"}, Case{"buttonSelectSmartcard", "Selezione dispositivo"},
          Case{"buttonRenewCert", "Rinnovo certificati"}, Case{"RzButton7", "Avanti >"}, Case{"RzButton5", "Chiudi"}}) {
        // Labels and buttons both expose a "text" property, so one lookup through QObject reads
        // either kind.
        const QObject& control = Control<QWidget>(*window, c.control);
        EXPECT_EQ(control.property("text").toString().toStdString(), c.text) << c.control;
    }
    // Column 1 of the certificate list holds the expiry date.
    EXPECT_EQ(Control<QTreeWidget>(*window, "listviewCertificates").headerItem()->text(1), "Scadenza");
    EXPECT_EQ(Control<QWidget>(*window, "Options").findChild<QGroupBox*>()->title(), "Opzioni");

    // A page is built once: its controls keep what they show.
    window->SetDeviceCode("QO00998877");
    window->SelectPage(mpRenewCertificates);
    EXPECT_EQ(Control<QLineEdit>(*window, "editDeviceCode").text(), "QO00998877");
    // Exactly one edit with this name shows that selecting the page again did not build a second
    // copy.
    EXPECT_EQ(window->findChildren<QLineEdit*>("editDeviceCode").size(), 1);
}

// Both ways of closing go through the same refusal: close() returns false while busy, and so does
// the Close button.
TEST_F(MainWindowTest, ClosingIsRefusedWhileBusy) {
    const auto window = ShowWindow(true);
    window->State().SetBusy(true);
    EXPECT_FALSE(window->close());
    Control<QPushButton>(*window, "buttonClose").click();
    EXPECT_TRUE(window->isVisible());

    // Once busy is cleared, the same button closes the window.
    window->State().SetBusy(false);
    Control<QPushButton>(*window, "buttonClose").click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, SelectingTheDeviceShowsItsCodeAndCertificates) {
    // Fake middleware token backed by the environment's sessions. Its serial for the token label
    // is the device code the window should show.
    test::MiddlewareToken token(environment_.Sessions());
    token.Shim().Set(std::string("serial.") + test::MiddlewareToken::kLabel, "QO00998877");
    const test::TestPki pki;
    test::TestCertificateOptions options;
    options.commonName = "Mario Rossi";
    // Issues a certificate whose common name is the text expected in the list.
    const test::TestIdentity identity = pki.Issue(options);
    {
        // The block writes the identity to the token as the user and ends before the window opens.
        // The writer session and the module reference are therefore released before the window
        // uses the token.
        auto module = Pkcs11ModuleRegistry::Acquire(token.Library());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        writer.Login(CKU_USER, test::MiddlewareToken::kUserPin);
        test::WriteIdentityToToken(writer, identity);
        writer.Logout();
    }
    // The remembered reader spares the reader dialog; the PIN is typed into the PIN window.
    environment_.Session().GetSettingOptions().WriteString("General", "LastReader", test::MiddlewareToken::kReader);
    const auto window = ShowWindow(true);
    // The PIN window opens while the button click is being handled, so the answer is registered
    // beforehand.
    ModalDialogDriver::OnNextModal([](QWidget& dialog) {
        ModalDialogDriver::TypeText(dialog, "editPIN", test::MiddlewareToken::kUserPin);
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    Control<QPushButton>(*window, "buttonSelectSmartcard").click();

    EXPECT_EQ(Control<QLineEdit>(*window, "editDeviceCode").text(), "QO00998877");
    const auto& list = Control<QTreeWidget>(*window, "listviewCertificates");
    EXPECT_EQ(list.headerItem()->text(1), "Scadenza");
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Mario Rossi");
    // The expected expiry text comes from the same function the window uses, applied to a
    // duplicate of the certificate. X509_dup gives the X509Ptr its own copy, so identity keeps its
    // original.
    const TX509Certificate certificate(X509Ptr(X509_dup(identity.certificate.get())));
    EXPECT_EQ(list.topLevelItem(0)->text(1).toStdString(), CertificateExpiryText(certificate));
}

TEST_F(MainWindowTest, TheLinkOpensTheConfiguredAddress) {
    const auto window = ShowWindow(false);
    std::vector<QUrl> opened;
    // The opener records each address, so the test sees what the link asks to open.
    window->SetDocumentOpener([&](const QUrl& address) { opened.push_back(address); });
    auto& link = Control<QLabel>(*window, "Label1");
    // The point is 8 pixels in and halfway down, so it lands on the link text. Press and release
    // are both sent because a link responds to a full click.
    const QPoint inText(8, link.height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, inText, link.mapToGlobal(inText), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&link, &event);
    }
    ASSERT_EQ(opened.size(), 1u);
    // QOCA_WEB_HOST is a string macro joined with the literals at compile time.
    EXPECT_EQ(opened[0].toString().toStdString(), "http://" QOCA_WEB_HOST "/pdf/CondizioniGenenerali.pdf");
    // The address that was opened is also the one written in the label.
    EXPECT_TRUE(link.text().contains(opened[0].toString()));
}

TEST_F(MainWindowTest, StatusAndErrorAreShownAsPlainText) {
    const auto window = ShowWindow(true);
    auto& status = Control<QLabel>(*window, "statuspanelMessage");
    auto& animator = Control<QWidget>(*window, "Animator");
    auto& error = Control<QLabel>(*window, "labelError");
    // The animator starts hidden and is shown only while a status message is up.
    EXPECT_FALSE(animator.isVisible());

    window->State().ShowStatus("<b>Invio richiesta di rinnovo...</b>");
    EXPECT_EQ(status.text(), "<b>Invio richiesta di rinnovo...</b>");
    // Plain-text format keeps markup in status text from being rendered, so the tags appear
    // literally.
    EXPECT_EQ(status.textFormat(), Qt::PlainText);
    EXPECT_TRUE(animator.isVisible());
    window->State().ClearStatus();
    EXPECT_EQ(status.text(), "");
    EXPECT_FALSE(animator.isVisible());

    // The registry flag is written after the window exists, yet the next ShowStatus honours it.
    // This means the flag is read when the status is shown, not when the window is built.
    TSettingOptions::WriteRegistryBool(platform::RegistryRoot::CurrentUser, "Software\\Orvanta\\Quillora", "qoca",
                                       "AnimatorDisabled", true);
    window->State().ShowStatus("Aggiornamento dispositivo...");
    EXPECT_FALSE(animator.isVisible());

    // Error text is plain too, so an image tag coming from outside is shown as characters.
    window->State().SetErrorText("<img src=x>Il servizio non è sicuro");
    EXPECT_EQ(error.text(), "<img src=x>Il servizio non è sicuro");
    EXPECT_EQ(error.textFormat(), Qt::PlainText);
}

// The hourglass is the whole program's cursor while it is set; setting it twice needs one call to take it back,
// and a window that goes takes it back too.
TEST_F(MainWindowTest, TheHourglassCoversTheProgramUntilTakenBackOrTheWindowGoes) {
    auto window = ShowWindow(false);
    // Setting the hourglass twice and then clearing it once must leave no override cursor at all.
    window->SetHourglassCursor(true);
    window->SetHourglassCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    window->SetHourglassCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    window->SetHourglassCursor(true);
    // Destroying the window while the hourglass is set must restore the cursor.
    window.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The access-data dialog, driven from inside its modal loop.
class AccessDataTest : public MainWindowTest {
protected:
    // okAtStart is the state of the OK button when the dialog opens. okAfterEdits holds one entry
    // per edit, in order.
    struct Seen {
        bool okAtStart = false;
        std::vector<bool> okAfterEdits;
    };

    // Fills the dialog's edits one after the other with the texts given, noting the OK button after each, then
    // presses the button.
    bool Edit(std::string& user, std::string& password, std::vector<std::pair<const char*, QString>> edits,
              const char* button, Seen& seen) {
        // The edits and the button name are copied into the callback, while seen is captured by
        // reference so the caller can read the results. The callback runs inside EditAccessData,
        // before Edit returns.
        ModalDialogDriver::OnNextModal([&seen, edits, button](QWidget& dialog) {
            auto& ok = Control<QPushButton>(dialog, "buttonOK");
            seen.okAtStart = ok.isEnabled();
            for (const auto& [edit, text] : edits) {
                Control<QLineEdit>(dialog, edit).setText(text);
                seen.okAfterEdits.push_back(ok.isEnabled());
            }
            Control<QPushButton>(dialog, button).click();
        });
        // With no parent, the dialog is tied only to the session. user and password are in and out
        // parameters, and the call returns true for OK.
        return EditAccessData(nullptr, &environment_.Session(), user, password);
    }
};

// Trace: a username of only blanks counts as empty, so OK is off. " new op " turns it on. An empty
// password turns it off, and "  pass word " turns it on again. The stored values keep their
// blanks.
TEST_F(AccessDataTest, OkNeedsBothTextsAndTheyComeBackUntrimmed) {
    std::string user = "operator";
    std::string password = "secret";
    Seen seen;
    ASSERT_TRUE(Edit(
        user, password,
        {{"editUsername", "   "}, {"editUsername", " new op "}, {"editPassword", ""}, {"editPassword", "  pass word "}},
        "buttonOK", seen));
    EXPECT_TRUE(seen.okAtStart);
    EXPECT_EQ(seen.okAfterEdits, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(user, " new op ");
    EXPECT_EQ(password, "  pass word ");
}

TEST_F(AccessDataTest, OkIsEnabledAtStartAndOnlyAChangeWeighsItAgain) {
    struct Case {
        const char* user;
        const char* password;
        bool okAtStart;
    };
    // Filling the dialog is a change only for a value that is not empty.
    for (const Case& c : {Case{"", "", true}, Case{"operator", "", false}, Case{"", "secret", false},
                          Case{"operator", "secret", true}}) {
        std::string user = c.user;
        std::string password = c.password;
        Seen seen;
        ModalDialogDriver::OnNextModal([&seen](QWidget& dialog) {
            seen.okAtStart = Control<QPushButton>(dialog, "buttonOK").isEnabled();
            if (seen.okAtStart) {
                Control<QPushButton>(dialog, "buttonOK").click();
            } else {
                Control<QPushButton>(dialog, "buttonCancel").click();
            }
        });
        EXPECT_EQ(EditAccessData(nullptr, &environment_.Session(), user, password), c.okAtStart)
            << c.user << "/" << c.password;
        EXPECT_EQ(seen.okAtStart, c.okAtStart) << c.user << "/" << c.password;
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
}

TEST_F(AccessDataTest, CancelKeepsTheValues) {
    std::string user = "operator";
    std::string password = "secret";
    Seen seen;
    // Both edits are typed in, but Cancel returns false and leaves both strings as they were.
    EXPECT_FALSE(Edit(user, password, {{"editUsername", "other"}, {"editPassword", "other"}}, "buttonCancel", seen));
    EXPECT_EQ(user, "operator");
    EXPECT_EQ(password, "secret");
}

TEST_F(AccessDataTest, TheWindowButtonStoresTheAccessData) {
    const auto window = ShowWindow(true);
    // The dialog must open prefilled with the window's stored access data.
    window->State().SetAccessData("operator", "secret");
    ModalDialogDriver::OnNextModal([](QWidget& dialog) {
        EXPECT_EQ(Control<QLineEdit>(dialog, "editUsername").text(), "operator");
        EXPECT_EQ(Control<QLineEdit>(dialog, "editPassword").text(), "secret");
        // The password is masked.
        EXPECT_EQ(Control<QLineEdit>(dialog, "editPassword").echoMode(), QLineEdit::Password);
        Control<QLineEdit>(dialog, "editPassword").setText("changed");
        Control<QPushButton>(dialog, "buttonOK").click();
    });
    Control<QPushButton>(*window, "buttonAuthParams").click();
    // Only the password was edited, so the user stays the same and the new password is stored in
    // the window state.
    EXPECT_EQ(window->State().User(), "operator");
    EXPECT_EQ(window->State().Password(), "changed");
}

} // namespace
} // namespace qo
