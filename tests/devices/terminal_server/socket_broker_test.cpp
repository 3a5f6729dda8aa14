/*
 * Drives TSocketBroker, the client end of a framed socket protocol, against test::TestBroker peers
 * that listen on the broker socket and record each greeting, call and unload. The tests check the
 * frames on the wire, and that a failed or closed connection is dropped and made again on the next
 * call. They check that a socket in a folder open to others, a link or a folder of another user is
 * refused before any connection. They also cover how the terminal-server bridge built on the
 * broker reports failures and remembers a broker that stayed silent.
 */
#include "devices/terminal_server/socket_broker.h"

#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/terminal_server/terminal_server.h"
#include "support/session_environment.h"
#include "support/test_broker.h"
#include "support/unprivileged_child.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::HasSubstr;

// Answers every call with the method's name reversed, and "GetLastResult" with "@ND".
test::BrokerReply Mirror(const test::BrokerRequest& request) {
    // An unload gets an empty answer; every other call gets its method name reversed, so a test
    // can tell which call an answer belongs to.
    if (request.kind == test::BrokerRequest::UnloadAll) {
        return {test::BrokerReply::Ok, ""};
    }
    return {test::BrokerReply::Ok, std::string(request.MethodName.rbegin(), request.MethodName.rend())};
}

// Runs the action and returns the message of the EBrokerError it throws; a normal return records a
// test failure and gives an empty text, and any other exception passes through to the test.
std::string ExpectBrokerError(const std::function<void()>& action) {
    try {
        action();
        ADD_FAILURE() << "no broker failure";
    } catch (const EBrokerError& error) {
        return error.what();
    }
    return {};
}

TEST(SocketBrokerTest, CallsTravelInFramesBothWays) {
    test::TestBroker peer([](const test::BrokerRequest& request) -> test::BrokerReply {
        if (request.MethodName == "Fail") {
            return {test::BrokerReply::Error, "Classe non registrata"};
        }
        return {test::BrokerReply::Ok, request.kind == test::BrokerRequest::UnloadAll ? "" : "risultato è pronto"};
    });
    TSocketBroker broker;
    // Connecting twice makes one connection with one greeting, as the peer's counts below show.
    broker.Connect();
    broker.Connect();
    broker.Clear();
    broker.SetProgID("qots.qotcore");
    broker.SetMethodName("Echo");
    broker.SetOption(true);
    broker.AddArgument(std::string("x"));
    // Clear drops the argument "x" but keeps the ProgID, method name and option: the call below
    // still arrives as Echo on qots.qotcore with the option set and only the five arguments added
    // next.
    broker.Clear();
    // One argument of each kind; the peer records each with a one-letter type tag and its value,
    // as the expected list below shows.
    for (const TBrokerArgument& argument :
         {TBrokerArgument{true}, TBrokerArgument{std::int16_t{-5}}, TBrokerArgument{std::int32_t{4}},
          TBrokerArgument{std::int64_t{9'000'000'000}}, TBrokerArgument{std::string("città")}}) {
        broker.AddArgument(argument);
    }
    EXPECT_EQ(broker.Execute(), "risultato è pronto");

    broker.Clear();
    broker.SetMethodName("Fail");
    broker.SetOption(false);
    EXPECT_EQ(ExpectBrokerError([&] { broker.Execute(); }), "Classe non registrata");
    EXPECT_TRUE(broker.Connected()); // an error answer keeps the connection
    broker.UnloadAllCOM();

    const auto requests = peer.Requests();
    // Four requests: the greeting of the single connection, the Echo call, the failed call and the
    // unload.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, test::BrokerRequest::Hello);
    EXPECT_EQ(requests[0].Greeting, "QOTS/1");
    EXPECT_EQ(requests[1].kind, test::BrokerRequest::Execute);
    EXPECT_EQ(requests[1].ProgID, "qots.qotcore");
    EXPECT_EQ(requests[1].MethodName, "Echo");
    EXPECT_TRUE(requests[1].Option);
    EXPECT_THAT(requests[1].Arguments, ElementsAre("b:1", "h:-5", "i:4", "l:9000000000", "s:città"));
    EXPECT_FALSE(requests[2].Option);
    EXPECT_TRUE(requests[2].Arguments.empty());
    EXPECT_EQ(requests[3].kind, test::BrokerRequest::UnloadAll);
    EXPECT_EQ(peer.Connections(), 1);

    // The bytes of a call, as docs/architecture.md gives them.
    const std::string expected("\x01"
                               "\x00\x00\x00\x0cqots.qotcore"
                               "\x00\x00\x00\x04"
                               "Fail"
                               "\x00"
                               "\x00\x00\x00\x00",
                               1 + 4 + 12 + 4 + 4 + 1 + 4);
    // The size 1 + 4 + 12 + 4 + 4 + 1 + 4 = 30 is one leading byte, the four-byte length 12 and
    // the ProgID, the length 4 and the method name, one byte for the option (false here) and four
    // zero bytes.
    EXPECT_EQ(requests[2].Payload, expected);
}

TEST(SocketBrokerTest, ABrokerThatFailsIsDroppedAndReachedAgain) {
    // Both ways of failing leave the broker disconnected; the next Execute must connect again,
    // which the peer counts as its second connection.
    const struct {
        const char* what;
        test::BrokerReply::Action action;
        const char* failure;
    } cases[] = {
        {"gone in the middle of a call", test::BrokerReply::CloseConnection, "closed the connection"},
        {"an answer longer than a frame may be", test::BrokerReply::OversizeFrame, "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestBroker peer([&](const test::BrokerRequest& request) -> test::BrokerReply {
            if (request.MethodName == "Break") {
                return {c.action, ""};
            }
            return Mirror(request);
        });
        // Waits of 300, 300 and 600 ms in place of the program's own time-outs that the last test
        // of this file checks.
        TSocketBroker broker({milliseconds(300), milliseconds(300), milliseconds(600)});
        broker.SetMethodName("Break");
        EXPECT_THAT(ExpectBrokerError([&] { broker.Execute(); }), HasSubstr(c.failure));
        EXPECT_FALSE(broker.Connected());
        // The peer must have seen the socket closed before the retry, so the retry can only
        // succeed on a new connection.
        ASSERT_TRUE(peer.WaitForClosedConnections(1));

        broker.SetMethodName("Again");
        EXPECT_EQ(broker.Execute(), "niagA");
        EXPECT_EQ(peer.Connections(), 2);
    }
}

TEST(SocketBrokerTest, APeerThatClosedAnIdleConnectionIsReachedAfresh) {
    auto peer = std::make_unique<test::TestBroker>(Mirror);
    TSocketBroker broker;
    broker.Connect();
    peer.reset();
    EXPECT_THROW(broker.Connect(), EBrokerError); // closed, and nobody listens any more
    // With a new peer listening, Execute connects afresh instead of failing on the socket the old
    // peer closed.
    peer = std::make_unique<test::TestBroker>(Mirror);
    broker.SetMethodName("Back");
    EXPECT_EQ(broker.Execute(), "kcaB");
}

TEST(SocketBrokerTest, NoBrokerWithoutASafeSocket) {
    // Each case below changes the runtime folder or the broker folder inside it, and the loop
    // restores both afterwards, so every case starts from folders of this user with mode 0700.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = fs::path(runtime) / "orvanta";
    const fs::path elsewhere = fs::path(runtime) / "elsewhere";
    // Each case makes the socket untrusted or unreachable in one way and names the part of the
    // error it expects; only the ownership case needs root, to hand the folder to the unprivileged
    // id.
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* failure;
        bool needsRoot;
    } cases[] = {
        {"no socket", [] { fs::remove(test::TestBroker::SocketPath()); }, "does not answer", false},
        {"no XDG_RUNTIME_DIR", [] { unsetenv("XDG_RUNTIME_DIR"); }, "XDG_RUNTIME_DIR is not set", false},
        {"a broker folder open to the group", [&] { ::chmod(folder.c_str(), 0750); }, "open to other users", false},
        {"a runtime folder open to others", [&] { ::chmod(runtime.c_str(), 0701); }, "open to other users", false},
        {"a broker folder that is a link",
         [&] {
             fs::rename(folder, elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         },
         "is not a folder", false},
        {"a broker folder of another user",
         [&] { ASSERT_EQ(::chown(folder.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0); },
         "belongs to another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the case is recorded as a failure rather than skipped.
        if (c.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << "only root can give the folder away; CI runs the tests as root";
            continue;
        }
        // A broker listens, but in a place the program must not trust.
        test::TestBroker peer(Mirror);
        c.arrange();
        TSocketBroker broker;
        EXPECT_THAT(ExpectBrokerError([&] { broker.Connect(); }), HasSubstr(c.failure));
        // The availability check must fail for the same reason without connecting either, as the
        // peer's zero connections confirm.
        EXPECT_FALSE(IsCOMBrokerAvailable());
        EXPECT_EQ(peer.Connections(), 0);

        // Undo every arrangement, whichever this case made: the variable, the runtime folder's
        // mode, a link in the broker folder's place, and the folder's owner and mode.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::chmod(runtime.c_str(), 0700);
        if (fs::is_symlink(folder)) {
            fs::remove(folder);
            fs::rename(elsewhere, folder);
        }
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
        ::chmod(folder.c_str(), 0700);
    }
}

TEST(SocketBrokerTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user; CI runs as root";
    }
    // A peer that listens as another user; the expected message names that user's uid.
    test::TestBroker peer(Mirror, true);
    TSocketBroker broker;
    EXPECT_THAT(ExpectBrokerError([&] { broker.Connect(); }),
                HasSubstr("served by another user (uid " + std::to_string(test::kUnprivilegedId) + ")"));
    EXPECT_FALSE(IsCOMBrokerAvailable());
    // Two connections closed, one for Connect and one for the availability check, with no greeting
    // sent on either.
    ASSERT_TRUE(peer.WaitForClosedConnections(2));
    EXPECT_TRUE(peer.Requests().empty()); // not even greeted
}

// The bridge on the socket broker: a broker that goes away in the middle of a call is the bridge's code 30,
// and the next call reaches it again.
TEST(SocketBrokerTest, ABridgeWhoseBrokerGoesAwayFailsWithCode30) {
    test::SessionEnvironment environment;
    test::TestBroker peer([](const test::BrokerRequest& request) -> test::BrokerReply {
        if (request.MethodName == "Leave") {
            return {test::BrokerReply::CloseConnection, ""};
        }
        return {test::BrokerReply::Ok, "1"};
    });
    // The environment's broker socket is the peer's, so the bridge is created over it; the peer
    // answers the version question with "1".
    ASSERT_TRUE(IsCOMBrokerAvailable());
    const auto bridge = TQOTSServer::Create(environment.Session(), "qots.qotcore");
    EXPECT_EQ(bridge->ClientSDKVersion(), 1);
    try {
        bridge->Call("Leave", {}, false);
        ADD_FAILURE() << "no failure";
    } catch (const EQOTSServerException& error) {
        EXPECT_EQ(error.Code(), 30);
        EXPECT_THAT(error.Detail(), HasSubstr("closed the connection"));
    }
    // The failed call dropped the connection, so this call makes the second one.
    EXPECT_EQ(bridge->Call("Stay", {}, false), "1");
    EXPECT_EQ(peer.Connections(), 2);
    // The journal holds the creation's version Echo, then both calls with their empty argument
    // lists.
    EXPECT_THAT(peer.Journal(), ElementsAre(HasSubstr("ClientSDKVersion=4|"), "Leave()", "Stay()"));
}

// A broker that lets any answer time out (its greeting, a call's, an unload's) costs one wait: until its socket is
// replaced no read of the terminal-server mode waits again or connects, whatever the setting, though the broker
// would greet a new connection.
TEST(SocketBrokerTest, ASilentBrokerIsWaitedForOnceUntilItsSocketIsReplaced) {
    test::SessionEnvironment environment;
    const test::RemoteSessionEnvironment remote;
    TQoMemorySession& session = environment.Session();
    // Each read asks anew; it gives false while the broker is set aside, whatever the stored
    // setting says.
    const auto terminalServerMode = [&] {
        return session.GetSettingOptions().GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE();
    };
    enum TSilentAt { Greeting, Call, Unload };
    const struct {
        const char* what;
        TSilentAt silentAt;
        const char* setting;
    } cases[] = {
        {"never greets, the setting off", Greeting, "0"},      {"never greets, the setting on", Greeting, "1"},
        {"silent to a call, the setting off", Call, "0"},      {"silent to a call, the setting on", Call, "1"},
        {"silent to an unload, the setting off", Unload, "0"}, {"silent to an unload, the setting on", Unload, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.ParamsEx().SetValue("AdvancedSignature.TerminalServerMode", c.setting);
        // "Hang" and every unload get no answer, so their wait ends at the broker's own time-out;
        // all other calls get "@NS".
        auto peer = std::make_unique<test::TestBroker>([](const test::BrokerRequest& request) -> test::BrokerReply {
            if (request.MethodName == "Hang" || request.kind == test::BrokerRequest::UnloadAll) {
                return {test::BrokerReply::Silent, ""};
            }
            return {test::BrokerReply::Ok, "@NS"};
        });
        if (c.silentAt == Greeting) {
            // A greeting that never comes makes the very first read false, and no bridge is made.
            peer->SetGreeting(test::BrokerReply::Silent);
            EXPECT_FALSE(terminalServerMode());
        } else {
            // The call ends at the broker's own time-out, not at the client's 20 seconds.
            EXPECT_EQ(terminalServerMode(), c.setting == std::string("1"));
            const auto bridge = TQOTSServer::Create(session, "qots.qotcore");
            ASSERT_EQ(bridge->Timeout(), 20);
            try {
                if (c.silentAt == Call) {
                    bridge->Call("Hang", {}, false);
                } else {
                    bridge->UnloadCOMIfUnused(true);
                }
                ADD_FAILURE() << "no failure";
            } catch (const std::exception& error) {
                // The call's error names the 300 ms reply wait and the unload's the 600 ms unload
                // wait of the broker this environment sets up.
                EXPECT_EQ(std::string(error.what()), c.silentAt == Call ? "The broker did not answer within 300 ms"
                                                                        : "The broker did not answer within 600 ms");
            }
        }
        // The time-out closes the broker's connection before the reads below.
        ASSERT_TRUE(peer->WaitForClosedConnections(1));
        const std::size_t requests = peer->Requests().size();
        // Four more reads neither connect nor send anything, so the one wait is not repeated.
        for (int read = 0; read < 4; ++read) {
            EXPECT_FALSE(terminalServerMode());
        }
        EXPECT_EQ(peer->Connections(), 1);
        EXPECT_EQ(peer->Requests().size(), requests);

        // A broker on a new socket is asked again.
        peer.reset();
        // A new peer makes a new socket, which ends the setting aside: the next read connects once
        // and follows the setting again.
        const test::TestBroker replaced([](const test::BrokerRequest&) {
            return test::BrokerReply{test::BrokerReply::Ok, "@NS"};
        });
        EXPECT_EQ(terminalServerMode(), c.setting == std::string("1"));
        EXPECT_EQ(replaced.Connections(), 1);
    }
    // The log tells why the broker is set aside, here after a greeting or call that waited 300 ms.
    EXPECT_THAT(environment.ProgramLog(),
                HasSubstr("is asked again once its socket is replaced (The broker did not answer within 300 ms)"));

    // The program's own time-outs: 5 seconds to greet and to answer a call, 20 seconds to unload all.
    const TBrokerTimeouts program;
    EXPECT_EQ(program.Greeting, milliseconds(5000));
    EXPECT_EQ(program.Reply, milliseconds(5000));
    EXPECT_EQ(program.Unload, milliseconds(20000));
}

} // namespace
} // namespace qo
