#include "ui/qt_message_pump.h"

#include "core/session/params.h"
#include "devices/terminal_server/terminal_server.h"
#include "support/scripted_broker.h"
#include "support/session_environment.h"
#include "support/x11/test_desktop.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

namespace qo {
namespace {

// Tells when Qt's connection has handled a change of the given property: the server sends the events of one
// client in order, so whatever input it sent before has reached Qt's queue by then.
class PropertyChangeWatch : public QAbstractNativeEventFilter {
public:
    explicit PropertyChangeWatch(Atom property) : property_(property) {}

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == property_) {
            Seen = true;
        }
        return false;
    }

    bool Seen = false;

private:
    Atom property_;
};

// Runs the event loop until the condition holds, at most the time given; answers the condition.
bool RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The bridge's wait handles the GUI thread's messages but not the user's input, which Qt's xcb layer keeps back.
// A click made during the wait is handled as soon as the event loop runs again, with no further input: left alone,
// it would wait for the next input, however late, and land on whatever lay under the pointer by then.
TEST(QtMessagePumpTest, AClickMadeDuringABridgeWaitIsHandledWhenTheWaitEnds) {
    test::TestDesktop desktop(640, 480);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DISPLAY", desktop.DisplayName().c_str(), 1);
    std::string program = "qoca";
    char* argv[] = {program.data(), nullptr};
    int argc = 1;
    QApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const TQtMessagePump pump;

    QPushButton button("OK");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.setGeometry(100, 100, 200, 100);
    button.show();
    ASSERT_TRUE(RunUntil([&] { return button.windowHandle() && button.windowHandle()->isExposed(); }, 10'000));
    // The pointer comes over the button before the wait: a motion is input too.
    desktop.MovePointerTo({200, 150});
    ASSERT_TRUE(RunUntil([&] { return button.underMouse(); }, 10'000));

    Display* display = desktop.Connection();
    const Atom marker = XInternAtom(display, "QOCA_TEST_AFTER_THE_CLICK", False);
    PropertyChangeWatch watch(marker);
    application.installNativeEventFilter(&watch);

    test::SessionEnvironment environment;
    environment.Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerCallSleep", "10");
    test::ScriptedBroker broker;
    broker.Answer("@NS");
    TQOTSServer bridge(environment.Session(), "qots.qotcore", broker, TBridgeWaiting::Real());
    // The user clicks while the client is polled; the client answers once Qt holds the click.
    int clicksDuringTheWait = -1;
    broker.BeforeEachAnswer = [&] {
        if (broker.Calls.size() == 3) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XChangeProperty(display, button.winId(), marker, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("1"), 1);
            XSync(display, False);
        }
        if (watch.Seen && clicksDuringTheWait < 0) {
            clicksDuringTheWait = clicks;
            broker.Otherwise = "signed";
        }
    };
    EXPECT_EQ(bridge.Call("Sign", {}, false), "signed");
    EXPECT_EQ(clicksDuringTheWait, 0);

    // The event loop, as the program's runs it once the handler that waited returns.
    QEventLoop loop;
    bool late = false;
    QObject::connect(&button, &QPushButton::clicked, &loop, &QEventLoop::quit);
    QTimer::singleShot(3000, &loop, [&] {
        late = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_FALSE(late);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace qo
