// Entry point of qoca: brings the modules up in their fixed order, fixes the mode of the run from the
// command line, shows the main window until it closes, and takes the modules down again in reverse order.
#include "app/command_line.h"
#include "app/module_steps.h"
#include "common/program_log.h"
#include "ui/main_window.h"
#include "ui/termination_signal.h"

#include <QApplication>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The application object and the main window live in this scope only, so the window and its session are
// gone before the shut-down steps run.
int RunMainWindow(int& argc, char** argv) {
    QApplication application(argc, argv);
    qo::TTerminationRequests terminationRequests;
    qo::TformqocaMain mainWindow;
    // A request from outside closes the windows as the user would; a window that refuses (the main window
    // while a renewal runs) stays open.
    QObject::connect(&terminationRequests, &qo::TTerminationRequests::Requested, [](int signalNumber) {
        try {
            qo::WriteLogLine("Termination requested by signal " + std::to_string(signalNumber) +
                             ": closing the windows");
        } catch (const std::exception& error) {
            // The request is carried out all the same; the log is what failed.
            std::cerr << "qoca: " << error.what() << '\n';
        }
        QApplication::closeAllWindows();
    });
    QObject::connect(&mainWindow, &QDialog::finished, &application, &QCoreApplication::quit);
    mainWindow.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    try {
        qo::InstallTerminationHandler();
        qo::RunStartUpSteps();
        qo::SetRegistrationOfficeMode(qo::HasRegistrationOfficeSwitch(std::vector<std::string>(argv + 1, argv + argc)));
        const int result = RunMainWindow(argc, argv);
        qo::RunShutDownSteps();
        return result;
    } catch (const std::exception& error) {
        std::cerr << "qoca: " << error.what() << '\n';
        qo::RunShutDownSteps();
        return 1;
    }
}
