/*
 * Drives the credential windows for the remote signing service and the registration account
 * through the modal dialog driver. Each test registers a callback before calling the routine that
 * opens the dialog. The callback reads captions, enabled and visible states and focus, types into
 * edits, then closes with OK or Cancel. The test then checks the routine's result and what it
 * wrote back. The second fixture starts the service registry, trusts a test certificate authority
 * and points a user-hive service entry at a fake registration service, so the dialog's look-up
 * buttons reach scripted answers, faults included.
 */
#include "core/settings/setting_options.h"
#include "devices/cards/device_service_links.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "services/registry/service_registry.h"
#include "services/remote_signing/orvanta_sign_service.h"
#include "services/remote_signing/remote_credentials.h"
#include "support/fake_registration_service.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/shown_captions.h"
#include "support/ui/ui_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;
using ::testing::Contains;
using ::testing::HasSubstr;

QString LabelText(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::Find<QLabel>(dialog, name)->text();
}

QLineEdit& Edit(QWidget& dialog, const QString& name) {
    return *ModalDialogDriver::Find<QLineEdit>(dialog, name);
}

bool Enabled(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::FindControl(dialog, name)->isEnabled();
}

// isVisibleTo asks whether the control would show as part of the dialog, so the answer does not
// depend on whether the dialog itself is on screen at that moment.
bool Shown(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::FindControl(dialog, name)->isVisibleTo(&dialog);
}

// Each test gets a fresh UI environment, and every dialog is opened against that environment's
// session.
class RemoteCredentialsFormsTest : public testing::Test {
protected:
    test::UiEnvironment environment_;
};

TEST_F(RemoteCredentialsFormsTest, TheRemoteServiceWindowShowsThePanelsAskedAndEnablesOkOnceTheyAreFilled) {
    struct Case {
        TQOHSMCredentialFields fields;
        bool confirm;
    };
    // Heights are keyed by field set so the final check can compare the same dialog with and
    // without the OTP panel.
    std::map<TQOHSMCredentialFields, int> heights;
    // The first case covers the password alone, confirmed with OK. The second covers password plus
    // OTP, cancelled. Cancel must leave Password as it was, empty.
    for (const Case c : {Case{cfPassword, true}, Case{cfPassword | cfOtp, false}}) {
        SCOPED_TRACE(c.fields);
        TQOHSMCredentialsUI ui;
        ui.Fields = c.fields;
        ui.UserCaption = "Codice cliente";
        TQOHSMCredentials credentials;
        credentials.User = "mario";
        credentials.Password = "";
        std::vector<std::string> captions;
        // Each flag starts at the opposite of its expected value, so a callback that never runs
        // fails these checks instead of passing them.
        bool okAtFirst = true;
        bool okAfterTyping = false;
        QWidget* focused = nullptr;
        QLineEdit* password = nullptr;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            captions = test::ShownCaptions(dialog);
            heights[c.fields] = dialog.height();
            okAtFirst = Enabled(dialog, "buttonOK");
            password = &Edit(dialog, "editPassword");
            focused = dialog.focusWidget();
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(Edit(dialog, "editOTP").echoMode(), QLineEdit::Password);
            EXPECT_EQ(Shown(dialog, "panelOTP"), (c.fields & cfOtp) != 0);
            ModalDialogDriver::TypeText(dialog, "editPassword", "pw 1");
            // With the OTP panel shown, the typed password alone must keep OK disabled; OK is
            // expected to enable only after the OTP is typed too.
            if (c.fields & cfOtp) {
                EXPECT_FALSE(Enabled(dialog, "buttonOK"));
                ModalDialogDriver::TypeText(dialog, "editOTP", "123");
            }
            okAfterTyping = Enabled(dialog, "buttonOK");
            ModalDialogDriver::Click(dialog, c.confirm ? "buttonOK" : "buttonCancel");
        });
        // The callback runs inside this call while the window is modal; the routine answers true
        // for OK and false for Cancel.
        EXPECT_EQ(AskRemoteServiceCredentials(&environment_.Session(), ui, credentials), c.confirm);
        EXPECT_THAT(captions, Contains("labelTitle: Inserire le credenziali di accesso al servizio di firma remota:"));
        EXPECT_THAT(captions, Contains("labelUsername: Codice cliente"));
        EXPECT_THAT(captions, Contains("labelPassword: Password"));
        EXPECT_FALSE(okAtFirst);
        EXPECT_TRUE(okAfterTyping);
        // Focus is expected on the password edit because the user edit starts filled from
        // credentials.User.
        EXPECT_EQ(focused, password) << "the first blank edit";
        EXPECT_EQ(credentials.User, "mario");
        EXPECT_EQ(credentials.Password, c.confirm ? "pw 1" : "");
        // Otp stays empty in both cases: the first has no OTP panel, and the second types into it
        // but cancels.
        EXPECT_EQ(credentials.Otp, "");
    }
    EXPECT_LT(heights[cfPassword], heights[cfPassword | cfOtp]) << "a hidden panel takes its height away";
}

// The name starts filled, so OK is enabled at first. Clearing it and typing two spaces must
// disable OK.
TEST_F(RemoteCredentialsFormsTest, TheAccountWindowNeedsANameThatIsNotBlank) {
    std::vector<std::string> captions;
    bool okWithName = false;
    bool okBlank = true;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        captions = test::ShownCaptions(dialog);
        okWithName = Enabled(dialog, "buttonOK");
        // The edit is cleared first because TypeText appends to what is there, as the final name
        // shows.
        Edit(dialog, "editUsername").clear();
        ModalDialogDriver::TypeText(dialog, "editUsername", "  ");
        okBlank = Enabled(dialog, "buttonOK");
        ModalDialogDriver::TypeText(dialog, "editUsername", "rossi");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    std::string name = "acct";
    EXPECT_TRUE(AskRegistrationUser(nullptr, &environment_.Session(), name));
    // The two leading spaces survive, so only the OK check looks past blanks; the returned name is
    // not trimmed.
    EXPECT_EQ(name, "  rossi");
    EXPECT_TRUE(okWithName);
    EXPECT_FALSE(okBlank);
    EXPECT_THAT(captions, Contains("labelTitle: Inserire il nome utente per l'accesso "));
}

// The remote signing service's window against the fake registration service that its look-ups reach.
class OrvantaSignFormTest : public testing::Test {
protected:
    // The order matters. The registry starts and the TLS trust and pin are set before the fake
    // starts serving. The hive entry, holding an id and both URLs pointing at the fake, is written
    // before Reload, so FindHsmService can find the service named Firma.
    OrvantaSignFormTest() {
        ServiceRegistryStartUp();
        tls_.TrustTestCa();
        tls_.PinServer();
        registration_.Serve(tls_.Server);
        platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
        const std::string key = "Software\\Orvanta\\Quillora\\Services\\Firma";
        hive.WriteString(key, "Id", "com.orvanta.ca.sign");
        hive.WriteString(key, "Url", registration_.Url());
        hive.WriteString(key, "Url2", registration_.Url());
        hive.WriteString(key, "Username2", "acct");
        environment_.Session().GetSettingOptions().Services()->Reload();
        service_ = std::dynamic_pointer_cast<TQOServiceOrvantaSign>(
            DeviceServiceLinks().FindHsmService(environment_.Session(), "Firma"));
    }
    // Undoes the ServiceRegistryStartUp done in the constructor.
    ~OrvantaSignFormTest() override { ServiceRegistryShutDown(); }

    // tls_ must be declared before registration_, which is built from tls_.Pki, because members
    // are initialised in declaration order.
    const test::TestTlsIdentities& tls_ = test::SharedTlsIdentities();
    test::UiEnvironment environment_;
    test::FakeRegistrationService registration_{tls_.Pki};
    // dynamic_pointer_cast leaves this null if the service found is not a TQOServiceOrvantaSign.
    std::shared_ptr<TQOServiceOrvantaSign> service_;
};

TEST_F(OrvantaSignFormTest, TheLookUpsFillTheEditsAndAFaultLeavesTheWindowOpen) {
    // The fault is expected on the first device look-up only. The second click in the callback
    // gets the fake's list, whose first entry is expected to be DEV1.
    registration_.Script("getDispositiviFirmaRemota", registration_.FaultAnswer("servizio fermo", 2, "fermo"));
    TQOHSMCredentialsUI ui;
    ui.Fields = cfPassword | cfOtp;
    TQOHSMCredentials credentials;
    // Preset OTP device 5 is expected to be described as SMS, so the send-SMS button shows when
    // the window opens.
    credentials.OtpId = 5;
    std::vector<std::string> captions;
    std::vector<std::string> errorCaptions;
    bool smsAtFirst = false;
    bool smsAfterChoice = true;
    bool openAfterFault = false;
    QString user;
    QString otpType;
    // Each inner handler is registered just before the click that opens the next modal, because a
    // handler catches only the next modal shown.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        captions = test::ShownCaptions(dialog);
        smsAtFirst = Shown(dialog, "buttonSendSMS");
        // The look-up's fault ends in an error box, and the window stays.
        ModalDialogDriver::OnNextModal([&](QWidget& box) {
            errorCaptions = test::ShownCaptions(box);
            box.close();
        });
        ModalDialogDriver::Click(dialog, "buttonDeviceLockUp");
        openAfterFault = dialog.isVisible();
        // Pressing OK on the list without moving picks its first entry.
        ModalDialogDriver::OnNextModal([](QWidget& list) { ModalDialogDriver::Click(list, "buttonOK"); });
        ModalDialogDriver::Click(dialog, "buttonDeviceLockUp");
        user = Edit(dialog, "editUser").text();
        ModalDialogDriver::OnNextModal([](QWidget& list) {
            // Key_Down moves the choice to the list's second entry. That entry is expected to give
            // OTP type 7 and to hide the SMS button.
            ModalDialogDriver::PressKey(list, "editSearch", Qt::Key_Down);
            ModalDialogDriver::Click(list, "buttonOK");
        });
        ModalDialogDriver::Click(dialog, "buttonOTPLockUp");
        otpType = Edit(dialog, "editOtpType").text();
        smsAfterChoice = Shown(dialog, "buttonSendSMS");
        ModalDialogDriver::TypeText(dialog, "editPassword", "1234");
        ModalDialogDriver::TypeText(dialog, "editOTP", "999111");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    ASSERT_TRUE(ShowOrvantaSignCredentials(*service_, &environment_.Session(), ui, credentials));
    EXPECT_THAT(captions, Contains("labelUsername: Dispositivo virtuale"));
    EXPECT_THAT(captions, Contains("labelPassword: Pin"));
    EXPECT_THAT(captions, Contains("buttonSendSMS: Invia SMS"));
    EXPECT_TRUE(smsAtFirst) << "device 5 is described as SMS";
    EXPECT_TRUE(openAfterFault);
    EXPECT_THAT(testing::PrintToString(errorCaptions), HasSubstr("servizio fermo"));
    EXPECT_EQ(user, "DEV1");
    EXPECT_EQ(otpType, "7");
    EXPECT_FALSE(smsAfterChoice);
    EXPECT_EQ(credentials.User, "DEV1");
    EXPECT_EQ(credentials.Password, "1234");
    EXPECT_EQ(credentials.Otp, "999111");
    EXPECT_EQ(credentials.OtpId, 7);
    EXPECT_EQ(std::ranges::count(registration_.Operations(), "getOtp"), 1);
}

// Here the failing look-up runs as the window is shown. The error box therefore comes before the
// credentials window, and the box's handler registers the window's handler before closing the box.
TEST_F(OrvantaSignFormTest, AnOtpLookUpThatFailsAtShowLeavesOkDisabledUntilTheEditsAreFilled) {
    registration_.Script("getOtp", registration_.FaultAnswer("servizio fermo", 2, "fermo"));
    TQOHSMCredentialsUI ui;
    ui.Fields = cfPassword | cfOtp;
    TQOHSMCredentials credentials;
    credentials.OtpId = 5;
    std::vector<std::string> errorCaptions;
    bool okAtFirst = true;
    bool smsAtFirst = true;
    QStringList editsAtFirst;
    bool okAfterTyping = false;
    ModalDialogDriver::OnNextModal([&](QWidget& box) {
        errorCaptions = test::ShownCaptions(box);
        // This handler is registered inside the box's handler because the credentials window
        // becomes modal only after the box is closed.
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            okAtFirst = Enabled(dialog, "buttonOK");
            smsAtFirst = Shown(dialog, "buttonSendSMS");
            for (const char* name : {"editUser", "editPassword", "editOTP"}) {
                editsAtFirst << Edit(dialog, QString::fromLatin1(name)).text();
            }
            ModalDialogDriver::TypeText(dialog, "editUser", "DEV1");
            ModalDialogDriver::TypeText(dialog, "editPassword", "1234");
            ModalDialogDriver::TypeText(dialog, "editOTP", "999111");
            okAfterTyping = Enabled(dialog, "buttonOK");
            ModalDialogDriver::Click(dialog, "buttonOK");
        });
        box.close();
    });
    ASSERT_TRUE(ShowOrvantaSignCredentials(*service_, &environment_.Session(), ui, credentials));
    EXPECT_THAT(testing::PrintToString(errorCaptions), HasSubstr("servizio fermo"));
    EXPECT_FALSE(okAtFirst) << "blank edits, whatever the look-up did";
    EXPECT_FALSE(smsAtFirst);
    EXPECT_EQ(editsAtFirst, (QStringList{"", "", ""}));
    EXPECT_TRUE(okAfterTyping);
    EXPECT_EQ(credentials.User, "DEV1");
    EXPECT_EQ(credentials.Password, "1234");
    EXPECT_EQ(credentials.Otp, "999111");
    // OtpId keeps its preset 5, because no OTP type was chosen from a list.
    EXPECT_EQ(credentials.OtpId, 5);
}

// OtpId -1 shows as an empty type edit. Typing 12 and then clearing the edit leaves it empty,
// which reads back as -1 on OK.
TEST_F(OrvantaSignFormTest, AnEmptyOtpDeviceReadsAsNoneAndNoneShowsEmpty) {
    TQOHSMCredentialsUI ui;
    ui.Fields = cfPassword | cfOtp;
    TQOHSMCredentials credentials;
    credentials.User = "DEV1";
    credentials.OtpId = -1;
    QString shown = "?";
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        shown = Edit(dialog, "editOtpType").text();
        ModalDialogDriver::TypeText(dialog, "editOtpType", "12");
        Edit(dialog, "editOtpType").clear();
        ModalDialogDriver::TypeText(dialog, "editPassword", "1234");
        ModalDialogDriver::TypeText(dialog, "editOTP", "1");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    ASSERT_TRUE(ShowOrvantaSignCredentials(*service_, &environment_.Session(), ui, credentials));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(credentials.OtpId, -1);
}

} // namespace
} // namespace qo
