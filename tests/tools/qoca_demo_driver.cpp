// qoca-demo-driver: what a user of scripts/demo.sh does in the main window, without the window: it presses
// "Selezione dispositivo" on the renewal page, chooses the token and types the PIN, as the scripted user
// interface of the tests answers the dialogs. The program's own start-up steps, settings and log are used.
//
//   qoca-demo-driver --reader NAME [--lar]
//       NAME: the device name under which the token is offered; --lar: registration-office mode.
//       The PIN comes from QOCA_DEMO_PIN, the service account (asked for in registration-office mode) from
//       QOCA_DEMO_USER and QOCA_DEMO_PASSWORD, so that none of them shows in the process list.
//
// Prints the page's device code and certificate list ("caption<TAB>expiry<TAB>SHA-1") and every message the
// program showed. Exits 0 when the device was selected and its certificates are listed, 1 otherwise, 2 on bad
// arguments.

#include "app/main_window_state.h"
#include "app/module_steps.h"
#include "core/session/session.h"
#include "support/fake_ui_port.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Prints what the renewal page shows as it changes.
class PrintingView : public qo::IqocaMainView {
public:
    void SelectPage(qo::TMainPage) override {}
    void SetNextEnabled(bool) override {}
    void SetErrorText(const std::string& text) override {
        if (!text.empty()) {
            std::printf("labelError: %s\n", text.c_str());
        }
    }
    void ShowStatusText(const std::string& text, bool) override { std::printf("status: %s\n", text.c_str()); }
    void ClearStatusText(bool) override {}
    void CloseWindow() override {}
    void OpenDocument(const std::string&) override {}
    qo::ISessionForm* OwnerForm() override { return nullptr; }
    void SetDeviceCode(const std::string& text) override {
        if (!text.empty()) {
            std::printf("Codice dispositivo: %s\n", text.c_str());
        }
    }
    void ClearCertificateList() override {}
    void AddCertificateRow(const std::string&, const std::string&) override {}
};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void PrintCertificateList(const qo::TqocaMainState& state) {
    for (const qo::TCertificateListRow& row : state.CertificateRows()) {
        std::printf("%s\t%s\t%s\n", row.Caption.c_str(), row.Expiry.c_str(),
                    qo::test::CertificateSha1(row.Certificate.Handle()).c_str());
    }
}

int Run(const std::string& readerName, bool registrationOfficeMode) {
    const auto session = qo::TQoMemorySession::Create();
    qo::test::FakeUiPort ui;
    ui.DefaultMsgDialogAnswer = {qo::mrYes, false}; // the user goes on wherever the program asks
    ui.WhileMsgDialogOpen = [](const qo::MsgDialogRequest& request) {
        std::printf("message: %s\n", request.Text.c_str());
    };
    PrintingView view;
    qo::TqocaMainState state(view, *session, registrationOfficeMode);
    state.FormCreate();
    state.FormShow();

    const int item = qo::test::SmartCardReaderItem(*session, readerName);
    if (item < 0) {
        std::fprintf(stderr, "qoca-demo-driver: no device is offered as \"%s\"\n", readerName.c_str());
        return 1;
    }
    ui.AnswerSelectCardReader(qo::SelectCardReaderAnswer{qo::mrOk, item, false});
    ui.AnswerPinDialog(Environment("QOCA_DEMO_PIN"));
    ui.AnswerAccessData(std::make_pair(Environment("QOCA_DEMO_USER"), Environment("QOCA_DEMO_PASSWORD")));
    state.buttonSelectSmartcardClick();
    PrintCertificateList(state);
    const bool listed = !state.DeviceCode().empty() && !state.CertificateRows().empty();
    if (!listed) {
        std::fprintf(stderr, "qoca-demo-driver: the device selection listed no certificates\n");
    }
    state.buttonCloseClick();
    return listed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string readerName;
    bool registrationOfficeMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--reader" && i + 1 < argc) {
            readerName = argv[++i];
        } else if (argument == "--lar") {
            registrationOfficeMode = true;
        } else {
            readerName.clear();
            break;
        }
    }
    if (readerName.empty()) {
        std::fprintf(stderr, "usage: qoca-demo-driver --reader NAME [--lar]\n");
        return 2;
    }
    qo::RunStartUpSteps();
    const int result = Run(readerName, registrationOfficeMode);
    qo::RunShutDownSteps();
    return result;
}
