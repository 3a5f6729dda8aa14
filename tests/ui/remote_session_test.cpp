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

#include <gmock/gmock.h>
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

// Every window reads the terminal-server mode as it closes, and the settings ask the broker first; in
// terminal-server mode the window has the client put the cursor back, through the session's bridge, which asks
// the client's version as it is made. A broker that never greets, one that keeps silent to calls and a client that
// never answers cost the first of the windows one wait (a failure of the bridge is the window's logged error, and
// the window closes); no window after it waits or connects again until the socket is replaced.
TEST(RemoteSessionTest, WindowsCloseWithoutWaitingAgainForABrokerOrClientThatDidNotAnswer) {
    test::UiEnvironment environment({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const test::RemoteSessionEnvironment remote;
    const test::FakeCursorEnforcer desktop;
    TQOCursorManager manager;
    ICursorManager* previous = SetCursorManager(&manager);
    enum TFault { NeverGreets, SilentToCalls, ClientNeverAnswers };
    const struct {
        const char* what;
        TFault fault;
        const char* setting;
        const char* error; // the first window's logged error
    } cases[] = {
        {"a broker that never greets, the setting off", NeverGreets, "0", nullptr},
        {"a broker that never greets, the setting on", NeverGreets, "1", nullptr},
        {"a broker silent to calls", SilentToCalls, "1", "Error: The broker did not answer within 300 ms\n"},
        {"a client that never answers", ClientNeverAnswers, "1",
         "Error: Connection timeout. The client doesn't respond.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A session of its own: one that made its bridge keeps it.
        const auto session = TQoMemorySession::Create();
        session->ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
        session->ParamsEx().SetValue("AdvancedSignature.TerminalServerMode", c.setting);
        session->ParamsEx().SetValue("AdvancedSignature.TerminalServerTimeout", "1");
        // A window on the second monitor: as it closes, it puts the cursor back on the primary one.
        const auto openAndClose = [&] {
            auto form = TformBase::Create<PlainForm>(nullptr, session.get());
            form->show();
            form->move(2000, 100);
            QCoreApplication::processEvents();
            form->close();
            form.reset();
        };
        auto peer = std::make_unique<test::TestBroker>([&](const test::BrokerRequest&) -> test::BrokerReply {
            if (c.fault == SilentToCalls) {
                return {test::BrokerReply::Silent, ""};
            }
            return {test::BrokerReply::Ok, c.fault == ClientNeverAnswers ? "@ND" : "@NS"};
        });
        if (c.fault == NeverGreets) {
            peer->SetGreeting(test::BrokerReply::Silent);
        }
        openAndClose();
        ASSERT_TRUE(peer->WaitForClosedConnections(1));
        const std::size_t requests = peer->Requests().size();
        for (int window = 0; window < 2; ++window) {
            openAndClose();
        }
        EXPECT_EQ(peer->Connections(), 1);
        EXPECT_EQ(peer->Requests().size(), requests);
        if (c.error) {
            EXPECT_THAT(environment.Sessions().ProgramLog(), testing::HasSubstr(c.error));
        }

        peer.reset();
        const test::TestBroker replaced(NothingSupported);
        openAndClose();
        EXPECT_EQ(replaced.Connections(), 1);
        EXPECT_EQ(session->GetSettingOptions().GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE(),
                  c.setting == std::string("1"));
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
