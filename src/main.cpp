// Entry point of qoca: brings the modules up in their fixed order, fixes the mode of the run from the
// command line, shows the main window until it closes, and takes the modules down again in reverse order.
#include "app/command_line.h"
#include "app/module_steps.h"
#include "common/program_log.h"
#include "core/messages/ui_port.h"
#include "devices/screen/cursor_enforcer.h"
#include "ui/font_configuration_loader.h"
#include "ui/main_window.h"
#include "ui/qo_application.h"
#include "ui/qt_message_pump.h"
#include "ui/qt_ui_port.h"
#include "ui/slot_guard.h"
#include "ui/termination_signal.h"
#include "x11/x11_cursor_enforcer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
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

// The mouse confinement of signature forms while the application object lives: the X server of Qt's windows
// holds it when Qt runs on X11; on any other platform nothing holds the mouse, and the log says so once.
class CursorEnforcerInstallation {
public:
    CursorEnforcerInstallation() {
        const QString platform = QGuiApplication::platformName();
        if (platform == QStringLiteral("xcb")) {
            const QScreen* primary = QGuiApplication::primaryScreen();
            auto x11 = std::make_unique<qo::TX11CursorEnforcer>(qo::DisplayNameOf(qo::QtX11Display()),
                                                                primary ? primary->devicePixelRatio() : 1.0);
            if (x11->ConnectionDescriptor() >= 0) {
                // The pointer's motion, pen and touch devices that come, and the server's monitor notices.
                serverEvents_ = std::make_unique<QSocketNotifier>(x11->ConnectionDescriptor(), QSocketNotifier::Read);
                x11_ = x11.get();
                QObject::connect(serverEvents_.get(), &QSocketNotifier::activated,
                                 qo::GuardSlot([this] { x11_->ProcessPendingEvents(); }));
                QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                 serverEvents_.get(), qo::GuardSlot([this] { ProcessQueuedServerEvents(); }));
            }
            FollowScreens(*x11);
            enforcer_ = std::move(x11);
        } else {
            enforcer_ =
                std::make_unique<qo::TNullCursorEnforcer>("Qt runs on \"" + platform.toStdString() + "\", not on X11");
        }
        previous_ = qo::SetCursorEnforcer(enforcer_.get());
    }
    ~CursorEnforcerInstallation() { qo::SetCursorEnforcer(previous_); }
    CursorEnforcerInstallation(const CursorEnforcerInstallation&) = delete;
    CursorEnforcerInstallation& operator=(const CursorEnforcerInstallation&) = delete;

private:
    // One pass per turn of the event loop, so that the windows paint while the mouse moves. A pass starts when
    // the connection is readable, and before the loop sleeps when Xlib holds events it has read already (the
    // enforcer's own requests read them, and the connection no longer shows them); when more wait after that
    // pass, the loop takes another turn instead of sleeping.
    void ProcessQueuedServerEvents() {
        if (x11_->HasQueuedEvents() && x11_->ProcessPendingEvents()) {
            QAbstractEventDispatcher::instance()->wakeUp();
        }
    }

    // The monitor list reads Qt's screens, which Qt updates on its own connection: the confinement follows them
    // once Qt has.
    void FollowScreens(qo::TX11CursorEnforcer& x11) {
        const auto changed = qo::GuardSlot([enforcer = &x11] { enforcer->MonitorsChanged(); });
        const auto watch = [this, changed](QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, &screens_, changed);
        };
        for (QScreen* screen : QGuiApplication::screens()) {
            watch(screen);
        }
        QObject::connect(qApp, &QGuiApplication::screenAdded, &screens_, [watch, changed](QScreen* screen) {
            watch(screen);
            changed();
        });
        QObject::connect(qApp, &QGuiApplication::screenRemoved, &screens_, changed);
        QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, &screens_, changed);
    }

    std::unique_ptr<qo::ICursorEnforcer> enforcer_;
    qo::TX11CursorEnforcer* x11_ = nullptr; // enforcer_ when it is the X11 one
    std::unique_ptr<QSocketNotifier> serverEvents_;
    QObject screens_; // the receiver of the screen connections, which go with it
    qo::ICursorEnforcer* previous_ = nullptr;
};

// The application object and the main window live in this scope only, so the window and its session are
// gone before the shut-down steps run.
int RunMainWindow(int& argc, char** argv, qo::TFontConfigurationLoader& fontConfiguration) {
    qo::QoApplication application(argc, argv);
    fontConfiguration.Wait();
    qo::TQtUiPort port;
    const UiPortInstallation installation(port);
    const qo::TQtMessagePump messagePump;
    const CursorEnforcerInstallation cursorEnforcer;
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
