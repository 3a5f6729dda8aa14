// qoca-demo-driver: what a user of scripts/demo.sh does in the main window, without the window: on the renewal
// page it presses "Selezione dispositivo", chooses the token and types the PIN, then presses "Rinnovo
// certificati", as the scripted user interface of the tests answers the dialogs (yes to every question, the
// service account in the access-data dialog). The program's own start-up steps, settings and log are used.
//
//   qoca-demo-driver --reader NAME [--lar]
//       NAME: the device name under which the token is offered; --lar: registration-office mode.
//       The PIN comes from QOCA_DEMO_PIN, the service account (asked for in registration-office mode) from
//       QOCA_DEMO_USER and QOCA_DEMO_PASSWORD, so that none of them shows in the process list.
//
// Prints the page's certificate list after the selection and after the renewal ("before" or "after", caption,
// expiry and SHA-1, tab-separated), the error label and every message the program showed. Like the window, it
// presses "Rinnovo certificati" whatever the selection listed. Exits 0 only when the renewal completed, 1
// otherwise, 2 on bad arguments.

#include "app/main_window_state.h"
#include "app/module_steps.h"
#include "core/session/session.h"
#include "support/fake_ui_port.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"
#include "support/recording_main_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

constexpr char kCompletedText[] = "Rinnovo certificati avvenuto con succeso";

void PrintCertificateList(const char* when, const qo::TqocaMainState& state) {
    for (const qo::TCertificateListRow& row : state.CertificateRows()) {
        std::printf("%s\t%s\t%s\t%s\n", when, row.Caption.c_str(), row.Expiry.c_str(),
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
    qo::test::RecordingView view;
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
    std::printf("Codice dispositivo: %s\n", state.DeviceCode().c_str());
    PrintCertificateList("before", state);
    // The window lets the user press "Rinnovo certificati" whatever the page lists: a device that an
    // interrupted renewal left without certificates completes its renewal that way.
    std::fflush(stdout);
    state.buttonRenewCertClick();
    PrintCertificateList("after", state);
    if (!state.ErrorText().empty()) {
        std::printf("labelError: %s\n", state.ErrorText().c_str());
    }
    const bool completed = std::ranges::any_of(
        ui.MsgDialogs, [](const qo::MsgDialogRequest& request) { return request.Text == kCompletedText; });
    if (!completed) {
        std::fprintf(stderr, "qoca-demo-driver: the renewal did not complete\n");
    }
    state.buttonCloseClick();
    return completed ? 0 : 1;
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
