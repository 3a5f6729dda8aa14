// One press of "Selezione dispositivo" without the window, in a process of its own, as bench/device_listing_ratio
// times it against pkcs11-tool: the program's start-up steps and settings, the choice among the configured
// middleware's tokens, the PIN login, the device code and the certificates with their expiry dates, printed one
// per line. The host's events choose the reader and give the PIN, as a host program would. The time of the press
// itself, without the process's start and the start-up steps, goes to stderr as "press_ns=<nanoseconds>".
// Usage: device_listing <reader name> <PIN>
#include "app/main_window_state.h"
#include "app/module_steps.h"
#include "core/session/readers.h"
#include "core/session/session.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Prints what the renewal page would show.
class PrintingView : public qo::IqocaMainView {
public:
    void SelectPage(qo::TMainPage) override {}
    void SetNextEnabled(bool) override {}
    void SetErrorText(const std::string&) override {}
    void ShowStatusText(const std::string&, bool) override {}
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
    void AddCertificateRow(const std::string& caption, const std::string& expiry) override {
        std::printf("%s\t%s\n", caption.c_str(), expiry.c_str());
    }
    void SetRenewalButtonsEnabled(bool) override {}
    void SetHourglassCursor(bool) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: device_listing <reader name> <PIN>\n");
        return 2;
    }
    const std::string readerName = argv[1];
    const std::string pin = argv[2];
    qo::RunStartUpSteps();
    bool listed = false;
    {
        const auto session = qo::TQoMemorySession::Create();
        session->OnReaderSelection = [&](qo::TQoMemorySession&, qo::TReaders& readers, int& index, bool&,
                                         bool& handled) {
            for (int i = 0; i < readers.Count(); ++i) {
                if (readers[i].Name == readerName) {
                    index = i;
                }
            }
            handled = true;
        };
        session->OnPasswordRequest = [&](qo::TQoMemorySession&, std::string& value, bool retry, bool& cancelled,
                                         bool& handled) {
            value = pin;
            cancelled = retry; // the PIN is given once
            handled = true;
        };
        PrintingView view;
        qo::TqocaMainState state(view, *session, false);
        const auto start = std::chrono::steady_clock::now();
        state.buttonSelectSmartcardClick();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "press_ns=%lld\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
        listed = !state.CertificateRows().empty();
        state.buttonCloseClick();
    }
    qo::RunShutDownSteps();
    return listed ? 0 : 1;
}
