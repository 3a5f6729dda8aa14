/*
 * Tests the application's last-resort error handling and how it finds the screen density. Two
 * tests post work that throws: a guarded timer slot, and a user event on an object whose handler
 * throws. Each then runs a local loop until the error box appears, reads its message, presses OK
 * and looks for the same text in the program log. The density test reads pixels per inch from the
 * screen, then from a user-hive value once the cache is reset.
 */
#include "ui/qo_application.h"

#include "app/module_steps.h"
#include "common/pixels_per_inch.h"
#include "common/qo_exception.h"
#include "platform/registry_hive.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"
#include "ui/slot_guard.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qo {
namespace {

using test::ModalDialogDriver;

// An object whose event handler fails.
class FailingObject : public QObject {
public:
    // Only the user event type throws, so every other event still takes QObject's default path.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw QOException("gestore fallito");
        }
        return QObject::event(event);
    }
};

// Runs the event loop until the error box has been seen and answered.
QString AnswerTheErrorBox() {
    QString text;
    QEventLoop loop;
    // The handler is set before the loop starts, so it catches the first modal box the failing
    // code opens. The quit is queued on a zero-delay timer, so the outer loop stops only after
    // control has left the dialog callback.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        text = ModalDialogDriver::Find<QLabel>(dialog, "labelMessage")->text();
        ModalDialogDriver::Click(dialog, "buttonOk2");
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    // This returns only after the callback has run, so a failure that never opens a box leaves the
    // test blocked here.
    loop.exec();
    return text;
}

TEST(ScreenDensityTest, PixelsPerInchComeFromTheUserHiveThenTheScreen) {
    // Without Qt's own scaling, the screen's logical density is what the platform reports.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    test::OffscreenApplication application({{0, 0, 1280, 1024, 144}});
    RunStartUpSteps();
    EXPECT_EQ(GetPixelsPerInch(), 144);
    // Writing the hive value alone does not change the answer; the cache reset that follows makes
    // the next read look at the hive again instead of reusing the first result.
    platform::OpenHive(platform::RegistryRoot::CurrentUser).WriteDword("Software\\Orvanta", "PixelsPerInch", 120);
    ResetPixelsPerInchCache();
    EXPECT_EQ(GetPixelsPerInch(), 120);
    RunShutDownSteps();
}

TEST(LastResortTest, AnExceptionInASlotIsLoggedAndShown) {
    test::UiEnvironment environment;
    QTimer::singleShot(0, qApp, GuardSlot([] { throw QOException("slot fallito"); }));
    EXPECT_EQ(AnswerTheErrorBox().toStdString(), "slot fallito");
    EXPECT_NE(environment.Sessions().ProgramLog().find("Error: slot fallito"), std::string::npos);
}

TEST(LastResortTest, AnExceptionInAnEventHandlerStopsAtTheApplication) {
    test::UiEnvironment environment;
    FailingObject failing;
    QCoreApplication::postEvent(&failing, std::make_unique<QEvent>(QEvent::User).release()); // Qt takes it
    EXPECT_EQ(AnswerTheErrorBox().toStdString(), "gestore fallito");
    EXPECT_NE(environment.Sessions().ProgramLog().find("Error: gestore fallito"), std::string::npos);
}

} // namespace
} // namespace qo
