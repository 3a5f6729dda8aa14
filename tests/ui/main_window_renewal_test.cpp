/*
 * Runs a certificate renewal end to end through the main window. It uses a simulated token and a
 * local fake registration service reached over TLS. Setup writes the self-service user and key to
 * the registry and the fake's options, and points the settings at the fake and the token's reader.
 * It also stores a signing identity on the token. Selecting the device then asks for the PIN, and
 * renewing shows a success box. Each modal handler is queued just before the click that opens its
 * window.
 */
#include "ui/main_window.h"

#include "app/command_line.h"
#include "common/installation_values.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"
#include "support/token_content.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;
using test::ModalDialogDriver;

// The renewal through the window: the PIN typed into the PIN window, the buttons off while the renewal runs,
// and the success box answered with OK.
TEST(MainWindowRenewalTest, TheWindowRenewsTheSelectedDeviceAndListsTheNewCertificates) {
    // Starts the service registry and shuts it down on scope exit. Declared first, it is destroyed
    // after the window and every other local.
    struct ServiceRegistryModule {
        ServiceRegistryModule() { ServiceRegistryStartUp(); }
        ~ServiceRegistryModule() { ServiceRegistryShutDown(); }
    } serviceRegistryModule;
    test::UiEnvironment environment;
    test::MiddlewareToken token(environment.Sessions());
    test::TestTlsIdentities tls;
    // Trusts the test CA and pins the server, so the window's TLS connection to the fake succeeds.
    tls.TrustTestCa();
    tls.PinServer();
    test::FakeRegistrationService fake(tls.Pki);
    fake.Serve(tls.Server);
    OpenHive(RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceUser, "utente");
    // The key written here is the same value the fake is told to expect as the password below.
    OpenHive(RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceKey, "00112233445566778899aabbccddeeff");
    test::FakeRegistrationOptions options;
    options.User = "utente";
    options.Password = "00112233445566778899aabbccddeeff";
    fake.SetOptions(options);
    TSettingOptions& settings = environment.Session().GetSettingOptions();
    settings.WriteString("Url", "DeviceManagerSelf", fake.Url());
    // Names the token's reader as the last one used, so the window looks there for the device.
    settings.WriteString("General", "LastReader", test::MiddlewareToken::kReader);
    {
        // The inner scope ends the writing session and drops this module handle before the window
        // opens its own.
        auto module = Pkcs11ModuleRegistry::Acquire(token.Library());
        Pkcs11Session writer(module, module->SlotList(true).front(), true);
        writer.Login(CKU_USER, test::MiddlewareToken::kUserPin);
        test::TestCertificateOptions certificate;
        certificate.commonName = "Mario Rossi";
        certificate.keyUsage = "critical,digitalSignature";
        test::WriteIdentityToToken(writer, tls.Pki.Issue(certificate));
        writer.Logout();
    }

    SetRegistrationOfficeMode(false);
    const auto window = TformBase::Create<TformqocaMain>();
    window->show();
    // Answers the PIN window that selecting the smartcard opens.
    ModalDialogDriver::OnNextModal([](QWidget& dialog) {
        ModalDialogDriver::TypeText(dialog, "editPIN", test::MiddlewareToken::kUserPin);
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    window->SelectPage(mpRenewCertificates);
    window->findChild<QPushButton*>("buttonSelectSmartcard")->click();

    bool busyWhileAnswered = false;
    bool normalCursorAtTheBox = false;
    // Runs while the success box is up and the renewal is still in progress. Both buttons must be
    // off, the state busy, and no override cursor active.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        busyWhileAnswered = !window->findChild<QPushButton*>("buttonRenewCert")->isEnabled() &&
                            !window->findChild<QPushButton*>("buttonClose")->isEnabled() && window->State().Busy();
        normalCursorAtTheBox = QApplication::overrideCursor() == nullptr;
        ModalDialogDriver::Click(dialog, "buttonOk2");
    });
    window->findChild<QPushButton*>("buttonRenewCert")->click();

    EXPECT_TRUE(busyWhileAnswered);
    EXPECT_TRUE(normalCursorAtTheBox);
    // After the box is dismissed, the error label is empty, the renew button is enabled again, and
    // the fake has finalised exactly one request.
    EXPECT_EQ(window->findChild<QLabel*>("labelError")->text(), "");
    EXPECT_TRUE(window->findChild<QPushButton*>("buttonRenewCert")->isEnabled());
    EXPECT_EQ(fake.FinalizedCount(), 1);
    const auto* list = window->findChild<QTreeWidget*>("listviewCertificates");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // The two captions are sorted before comparing, so the list's own order is not tested.
    QStringList captions{list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0)};
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Test Holder CNS", "Test Holder DS"}));
}

} // namespace
} // namespace qo
