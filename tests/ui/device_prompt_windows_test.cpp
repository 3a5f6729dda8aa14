/*
 * Drives four device prompt windows through modal hooks: the PIN request, the key password
 * request, certificate selection and the PIN change or unlock window. Each test arms
 * ModalDialogDriver::OnNextModal before calling the request function; the hook reads captions,
 * labels and echo modes, then types and clicks to end the window. The test then checks both what
 * was shown and what came back through the out parameters. A cancelled window is expected to leave
 * the caller's strings unchanged.
 */
#include "ui/cert_form.h"
#include "ui/form_cert_password.h"
#include "ui/form_mange_pin.h"
#include "ui/form_pin.h"

#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_prompts.h"
#include "support/test_pki.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

// Both helpers look a widget up by object name through the driver.
QString LabelText(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::Find<QLabel>(dialog, name)->text();
}

QLineEdit::EchoMode Echo(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::Find<QLineEdit>(dialog, name)->echoMode();
}

class DevicePromptWindowsTest : public testing::Test {
protected:
    test::UiEnvironment environment_;
};

// The two cases cover a blank last reader on a first try answered with OK, and a named reader on a
// retry answered with Cancel.
TEST_F(DevicePromptWindowsTest, ThePinWindowNamesTheReaderAndWarnsOnARetry) {
    struct Case {
        const char* lastReader;
        bool retry;
        const char* typed; // nullptr: Cancel
        QString caption;
        QString prompt;
    };
    // With no last reader the caption keeps its trailing space and the prompt is empty; with
    // "Lettore 1" the name is appended in brackets and the retry adds the PIN lockout warning.
    const Case cases[] = {
        {"", false, "12345", "PIN ", ""},
        {"Lettore 1", true, nullptr, "PIN  [Lettore 1]", "Attenzione: rischio di blocco del PIN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastReader);
        environment_.Session().GetSettingOptions().SetGENERAL_LAST_READER(c.lastReader);
        QString caption;
        QString prompt;
        bool onTop = false;
        bool masked = false;
        QLineEdit* edit = nullptr;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            caption = dialog.windowTitle();
            prompt = LabelText(dialog, "labelPrompt");
            onTop = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            edit = ModalDialogDriver::Find<QLineEdit>(dialog, "editPIN");
            // Password echo and keyboard focus on the PIN field are checked together; the failure
            // message below names both.
            masked = edit->echoMode() == QLineEdit::Password && dialog.focusWidget() == edit;
            if (c.typed) {
                ModalDialogDriver::TypeText(dialog, "editPIN", c.typed);
                ModalDialogDriver::Click(dialog, "buttonOK");
            } else {
                // Text typed before Cancel must be discarded, so pin is expected to keep "before".
                ModalDialogDriver::TypeText(dialog, "editPIN", "999");
                ModalDialogDriver::Click(dialog, "buttonCancel");
            }
        });
        std::string pin = "before";
        // RequestPin returns true only when the window ended with OK.
        EXPECT_EQ(RequestPin(environment_.Session(), pin, c.retry), c.typed != nullptr);
        EXPECT_EQ(pin, c.typed ? c.typed : "before");
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(prompt, c.prompt);
        EXPECT_TRUE(onTop);
        EXPECT_TRUE(masked) << "masked and focused";
    }
    // After both cases the program log must not contain the PIN that was typed.
    EXPECT_EQ(environment_.Sessions().ProgramLog().find("12345"), std::string::npos);
}

TEST_F(DevicePromptWindowsTest, ThePasswordWindowAnswersWhatWasTyped) {
    QString caption;
    QString title;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        caption = dialog.windowTitle();
        title = LabelText(dialog, "labelTitle");
        // A non-ASCII letter checks that the typed text comes back unchanged through the
        // conversion to std::string.
        ModalDialogDriver::TypeText(dialog, "editPIN", "pàss");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    std::string password;
    EXPECT_TRUE(RequestCertPassword(environment_.Session(), password, false));
    EXPECT_EQ(password, "pàss");
    EXPECT_EQ(caption, "Password");
    EXPECT_EQ(title, "Inserire la password di protezione della chiave privata");
}

// Two certificates issued by the test PKI fill a memory store; the combo is expected to show each
// as common name, slash and organisation.
TEST_F(DevicePromptWindowsTest, TheCertificateWindowListsNameAndOrganisation) {
    test::TestPki pki;
    TQOMemoryCertificateStore store;
    for (const char* name : {"Mario Rossi", "Anna Bianchi"}) {
        test::TestCertificateOptions options;
        options.commonName = name;
        store.Add(TX509Certificate(pki.Issue(options).certificate), false);
    }
    // A minimal device that hands out the store, is not shared and has no certificate in the
    // current session; with it the list is expected to start at index 0.
    struct Device : IDeviceCertificates {
        explicit Device(TQOCertificateStore& store) : store_(store) {}
        TQOCertificateStore& GetCertStorage() override { return store_; }
        bool IsShared() const override { return false; }
        const TX509Certificate* CurrentSessionCertificate() const override { return nullptr; }
        TQOCertificateStore& store_;
    } device(store);

    QStringList items;
    int startIndex = -1;
    QString prompt;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* combo = ModalDialogDriver::Find<QComboBox>(dialog, "comboCert");
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        startIndex = combo->currentIndex();
        prompt = LabelText(dialog, "lPrompt");
        combo->setCurrentIndex(1);
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    bool cancelled = true;
    // The result is compared by address with the store's second certificate, so the window must
    // hand back an entry of the store rather than a copy.
    EXPECT_EQ(SelectCertificate(environment_.Session(), device, cancelled, false, false, false), &store.Certificate(1));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(items, (QStringList{"Mario Rossi / Qoca Tests", "Anna Bianchi / Qoca Tests"}));
    EXPECT_EQ(startIndex, 0);
    EXPECT_EQ(prompt, "Selezionare il certificato con cui si desidera firmare il documento:");
}

// The unlock kind (0): OK stays disabled until the new PIN and its confirmation match exactly,
// case included; a seven-character PIN is refused by a message box while the window stays open;
// each show switch unmasks only its own group of fields.
TEST_F(DevicePromptWindowsTest, ThePinChangeWindowChecksTheNewPinAndMasksUntilAsked) {
    QString caption;
    QString title;
    QString oldLabel;
    bool okAtStart = true;
    bool okWithCaseDifference = true;
    bool okWhenMatching = false;
    QString refusal;
    bool openAfterShortPin = false;
    std::vector<QLineEdit::EchoMode> masks;
    int caret = -1;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        caption = dialog.windowTitle();
        title = LabelText(dialog, "labelTitle");
        oldLabel = LabelText(dialog, "labelOldPin");
        auto* ok = ModalDialogDriver::Find<QPushButton>(dialog, "buttonOK");
        okAtStart = ok->isEnabled();
        for (const char* edit : {"editOldPIN", "editNewPIN", "editConfirmNewPIN"}) {
            masks.push_back(Echo(dialog, edit));
        }

        // "abcdefg" has seven characters, one short of the eight that the refusal asks for.
        ModalDialogDriver::TypeText(dialog, "editOldPIN", "12345678");
        ModalDialogDriver::TypeText(dialog, "editNewPIN", "abcdefg");
        ModalDialogDriver::TypeText(dialog, "editConfirmNewPIN", "ABCDEFG");
        okWithCaseDifference = ok->isEnabled();
        ModalDialogDriver::Find<QLineEdit>(dialog, "editConfirmNewPIN")->setText("abcdefg");
        okWhenMatching = ok->isEnabled();

        // The refusal box is a second modal window opened from inside the first hook; this nested
        // hook reads its text and dismisses it with Escape.
        ModalDialogDriver::OnNextModal([&](QWidget& box) {
            refusal = LabelText(box, "labelMessage");
            ModalDialogDriver::PressKey(box, "", Qt::Key_Escape);
        });
        ModalDialogDriver::Click(dialog, "buttonOK");
        openAfterShortPin = dialog.isVisible();

        auto* newPin = ModalDialogDriver::Find<QLineEdit>(dialog, "editNewPIN");
        newPin->setFocus();
        newPin->setCursorPosition(3);
        // The new-PIN switch toggles the new and confirmation fields but not the old one, and must
        // not move the caret from 3.
        ModalDialogDriver::Click(dialog, "switchNewPasswordChar");
        masks.push_back(Echo(dialog, "editNewPIN"));
        masks.push_back(Echo(dialog, "editConfirmNewPIN"));
        masks.push_back(Echo(dialog, "editOldPIN"));
        caret = newPin->cursorPosition();
        ModalDialogDriver::Click(dialog, "switchNewPasswordChar");
        masks.push_back(Echo(dialog, "editNewPIN"));
        ModalDialogDriver::Click(dialog, "switchOldPasswordChar");
        masks.push_back(Echo(dialog, "editOldPIN"));

        // With the caret at 3 the typed "h" is inserted mid-text, giving the eight characters
        // "abchdefg", which the confirmation then matches, so OK is accepted.
        ModalDialogDriver::TypeText(dialog, "editNewPIN", "h");
        ModalDialogDriver::Find<QLineEdit>(dialog, "editConfirmNewPIN")->setText("abchdefg");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    std::string puk = "old";
    std::string newPin = "old";
    EXPECT_TRUE(ShowMangePin(environment_.Session(), 0, puk, newPin));

    EXPECT_EQ(caption, "Sblocco dispositivo");
    EXPECT_EQ(title, "Inserire il PUK e il nuovo PIN");
    EXPECT_EQ(oldLabel, "PUK");
    EXPECT_FALSE(okAtStart);
    EXPECT_FALSE(okWithCaseDifference);
    EXPECT_TRUE(okWhenMatching);
    EXPECT_EQ(refusal, "La lunghezza del pin deve essere almeno di 8 caratteri.");
    EXPECT_TRUE(openAfterShortPin);
    using E = QLineEdit::EchoMode;
    // Order: the three fields at the start; new, confirmation and old after the first new-switch
    // click; new after the second click; old after the old-switch click.
    EXPECT_EQ(masks, (std::vector<E>{E::Password, E::Password, E::Password, E::Normal, E::Normal, E::Password,
                                     E::Password, E::Normal}));
    EXPECT_EQ(caret, 3);
    EXPECT_EQ(puk, "12345678");
    EXPECT_EQ(newPin, "abchdefg");
}

// Kind 1 is the plain PIN change with its own caption and labels; Cancel returns false and leaves
// both strings as they were, even with text typed in the old PIN field.
TEST_F(DevicePromptWindowsTest, ThePinChangeKindsAndCancel) {
    QStringList texts;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        texts << dialog.windowTitle() << LabelText(dialog, "labelTitle") << LabelText(dialog, "labelOldPin");
        ModalDialogDriver::TypeText(dialog, "editOldPIN", "1234");
        ModalDialogDriver::Click(dialog, "buttonCancel");
    });
    std::string oldPin = "kept";
    std::string newPin = "kept";
    EXPECT_FALSE(ShowMangePin(environment_.Session(), 1, oldPin, newPin));
    EXPECT_EQ(texts, (QStringList{"Cambio PIN", "Inserire il vecchio e il nuovo PIN", "Vecchio PIN"}));
    EXPECT_EQ(oldPin, "kept");
    EXPECT_EQ(newPin, "kept");
}

} // namespace
} // namespace qo
