// Entry point of qoca: brings the modules up in their fixed order, fixes the mode of the run from the
// command line, shows the main window until it closes, and takes the modules down again in reverse order.
#include "app/command_line.h"
#include "app/module_steps.h"
#include "common/program_log.h"
#include "core/messages/ui_port.h"
#include "entry/cursor_enforcer_installation.h"
#include "ui/font_configuration_loader.h"
#include "ui/main_window.h"
#include "ui/qo_application.h"
#include "ui/qt_message_pump.h"
#include "ui/qt_ui_port.h"
#include "ui/slot_guard.h"
#include "ui/termination_signal.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The Qt windows answer the core's requests while the application object lives.
class UiPortInstallation {
public:
    explicit UiPortInstallation(qo::IUiPort& port) : previous_(qo::SetUiPort(&port)) {}
    ~UiPortInstallation() { qo::SetUiPort(previous_); }
    UiPortInstallation(const UiPortInstallation&) = delete;
    UiPortInstallation& operator=(const UiPortInstallation&) = delete;

private:
    qo::IUiPort* previous_;
};

// The application object and the main window live in this scope only, so the window and its session are
// gone before the shut-down steps run.
int RunMainWindow(int& argc, char** argv, qo::TFontConfigurationLoader& fontConfiguration) {
    qo::QoApplication application(argc, argv);
    fontConfiguration.Wait();
    qo::TQtUiPort port;
    const UiPortInstallation installation(port);
    const qo::TQtMessagePump messagePump;
    const qo::TCursorEnforcerInstallation cursorEnforcer;
    qo::TTerminationRequests terminationRequests;
    const auto mainWindow = qo::TformBase::Create<qo::TformqocaMain>();
    // A request from outside closes the windows as the user would, modal dialogs first; a window that refuses
    // (the main window while a renewal runs) stays open.
    QObject::connect(&terminationRequests, &qo::TTerminationRequests::Requested, qo::GuardSlot([](int signalNumber) {
        qo::WriteLogLine("Termination requested by signal " + std::to_string(signalNumber) + ": closing the windows");
        QApplication::closeAllWindows();
    }));
    QObject::connect(mainWindow.get(), &QDialog::finished, &application, &QCoreApplication::quit);
    mainWindow->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    try {
        qo::InstallTerminationHandler();
        qo::TFontConfigurationLoader fontConfiguration;
        qo::RunStartUpSteps();
        qo::SetRegistrationOfficeMode(qo::HasRegistrationOfficeSwitch(std::vector<std::string>(argv + 1, argv + argc)));
        const int result = RunMainWindow(argc, argv, fontConfiguration);
        qo::RunShutDownSteps();
        return result;
    } catch (const std::exception& error) {
        std::cerr << "qoca: " << error.what() << '\n';
        qo::RunShutDownSteps();
        return 1;
    }
}
