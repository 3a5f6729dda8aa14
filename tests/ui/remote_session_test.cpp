#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/screen/cursor_manager.h"
#include "devices/terminal_server/terminal_server.h"
#include "support/fake_cursor_enforcer.h"
#include "support/test_broker.h"
#include "support/ui/ui_environment.h"
#include "ui/form_base.h"
#include "ui/qt_message_pump.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace qo {
namespace {

class PlainForm : public TformBase {
public:
    PlainForm(QWidget* owner, TQoMemorySession* session) : TformBase(owner, session) {}
};

test::BrokerReply NothingSupported(const test::BrokerRequest&) {
    return {test::BrokerReply::Ok, "@NS"};
}

// Every window reads the terminal-server mode as it closes, and the settings ask the broker first: a broker that
// never greets costs the first of them one wait, and no window after it waits again until the socket is replaced.
TEST(RemoteSessionTest, WindowsCloseWithoutWaitingAgainForABrokerThatNeverGreeted) {
    test::UiEnvironment environment({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const test::RemoteSessionEnvironment remote;
    const test::FakeCursorEnforcer desktop;
    TQOCursorManager manager;
    ICursorManager* previous = SetCursorManager(&manager);
    TQoMemorySession& session = environment.Session();
    session.ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    const auto openAndClose = [&] {
        auto form = TformBase::Create<PlainForm>(nullptr, &session);
        form->show();
        QCoreApplication::processEvents();
        form->close();
        form.reset();
    };
    for (const char* setting : {"0", "1"}) {
        SCOPED_TRACE(std::string("TerminalServerMode=") + setting);
        session.ParamsEx().SetValue("AdvancedSignature.TerminalServerMode", setting);
        auto peer = std::make_unique<test::TestBroker>(NothingSupported);
        peer->SetGreeting(test::BrokerReply::Silent);
        for (int window = 0; window < 3; ++window) {
            openAndClose();
        }
        ASSERT_TRUE(peer->WaitForClosedConnections(1));
        EXPECT_EQ(peer->Connections(), 1);

        peer.reset();
        const test::TestBroker replaced(NothingSupported);
        openAndClose();
        EXPECT_EQ(replaced.Connections(), 1);
        EXPECT_EQ(session.GetSettingOptions().GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE(),
                  setting == std::string("1"));
    }
    SetCursorManager(previous);
}

// The client's result is polled for with the program's own message pump between the polls: the GUI thread's
// timers go on firing while the client takes its time.
TEST(RemoteSessionTest, TimersFireWhileTheBridgeWaitsForTheClient) {
    test::UiEnvironment environment;
    const test::RemoteSessionEnvironment remote;
    const TQtMessagePump pump;
    std::atomic<int> ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The client has its result once the timer has fired five times; a wait that handled no message would
    // never see it and time out.
    const test::TestBroker peer([&](const test::BrokerRequest& request) -> test::BrokerReply {
        if (request.MethodName == "GetLastResult") {
            return {test::BrokerReply::Ok, ticks >= 5 ? "signed" : "@ND"};
        }
        return {test::BrokerReply::Ok, request.MethodName == "Sign" ? "@ND" : "@NS"};
    });
    environment.Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerCallSleep", "20");
    environment.Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerTimeout", "10");
    const auto bridge = TQOTSServer::Create(environment.Session(), "qots.qotcore");
    EXPECT_EQ(bridge->Call("Sign", {}, false), "signed");
    EXPECT_GE(ticks, 5);
}

} // namespace
} // namespace qo
