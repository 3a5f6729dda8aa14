/*
 * Exercises TQOTSServer, the bridge that calls methods of a client object through a broker and
 * polls "GetLastResult" until a result comes. Its broker is test::ScriptedBroker, which answers
 * from a queue, journals each call and may throw. A fake clock moves only by the pauses the bridge
 * asks for, so time-outs of tens of seconds run at once and the pauses can be compared exactly.
 * The tests cover polling, Echo calls and the "@NS" marker, learning the client's version once per
 * program, time-outs and termination, code 30, unloading, cursor constraints, log lines, nested
 * calls and pen events.
 */
#include "devices/terminal_server/terminal_server.h"

#include "common/windows_version_name.h"
#include "core/messages/message_pump.h"
#include "core/messages/termination_request.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/session/signature_stroke.h"
#include "platform/os_info.h"
#include "support/fake_registration_service.h"
#include "support/scripted_broker.h"
#include "support/session_environment.h"
#include "support/temp_environment.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qo {
namespace {

using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

using Pauses = std::vector<milliseconds>;

// An event 01 whose archive holds the given text as a deflated "params" entry, the form the stroke
// events below take.
std::string StrokeEvent(const std::string& params) {
    return "@ED://01?" + test::FakeRegistrationService::EncodeBase64(test::MakeZip({{"params", params, true}}));
}

// Records the modal result the session sets on its current form; a cancel event sets 2, as
// InteractiveEvents checks.
class RecordingForm : public ISessionForm {
public:
    void SetModalResult(int modalResult) override { ModalResult = modalResult; }
    int ModalResult = 0;
};

// A session, a broker in memory and a clock that only the bridge's pauses move.
class BridgeTest : public testing::Test {
protected:
    // Clears the program-wide hooks a test may have installed, so a message pump, sample rate
    // source or canvas fitter does not reach the next test.
    ~BridgeTest() override {
        SetMessagePump(nullptr);
        SetTabletSampleRateSource(nullptr);
        SetCanvasAreaFitter(nullptr);
    }

    TQoMemorySession& Session() { return environment_.Session(); }

    // A bridge whose creation the client answers as given; the calls of the creation are then forgotten.
    std::unique_ptr<TQOTSServer> MakeBridge(const std::string& versionAnswer = "@NS") {
        // The answer to the creation's version Echo; "@NS" leaves the version unknown.
        broker_.Answer(versionAnswer);
        auto bridge = std::make_unique<TQOTSServer>(Session(), "qots.qotcore", broker_, Waiting());
        // Clearing after creation makes call indexes in the tests start at the test's own first
        // call.
        broker_.Calls.clear();
        broker_.Journal.clear();
        return bridge;
    }

    // Now reads the fake clock, and each pause is recorded and then advances the clock by the same
    // amount, so the elapsed time is the sum of the pauses.
    TBridgeWaiting Waiting() {
        return {[this] { return clock_.Now(); },
                [this](milliseconds pause) {
                    clock_.Pauses.push_back(pause);
                    clock_.Advance(pause);
                }};
    }

    // Strokes and bitmaps reach the host only with a canvas area that the tablet model fits.
    void LetPenDataThrough() {
        Session().ParamsEx().SetBiometricDataCanvasAreaWidth(400);
        Session().ParamsEx().SetBiometricDataCanvasAreaHeight(200);
        // A fitter that returns false for every size, which together with the 400 by 200 canvas
        // set above lets pen data through.
        SetCanvasAreaFitter([](TQoMemorySession&, int&, int&) { return false; });
        // Each stroke is recorded as its first value and its red part, so "11;21;3;4;5;#FF0000"
        // becomes "11/255".
        Session().OnStroke = [this](TQoMemorySession&, const TSignatureStroke& stroke) {
            strokes_.push_back(std::to_string(stroke.Value1) + "/" + std::to_string(stroke.Red));
        };
        Session().OnBitmaps = [this](TQoMemorySession&, const TSessionBitmap&) {
            ++bitmaps_;
        };
        Session().OnCancel = [this](TQoMemorySession&) {
            ++cancels_;
        };
    }

    test::SessionEnvironment environment_;
    test::ScriptedBroker broker_;
    test::FakeWaitClock clock_;
    std::vector<std::string> strokes_;
    int bitmaps_ = 0;
    int cancels_ = 0;
};

TEST_F(BridgeTest, ResultsAndPolling) {
    // Each case gives the broker's answers, whether the call is void, the caller's pause, and the
    // expected result, polls and pauses. The first poll follows the call at once, and each later
    // one waits the caller's pause or, when it is 0, the bridge's 100 ms, so {"", "@ND", "abc"}
    // gives two polls and one 100 ms pause.
    const struct {
        const char* what;
        std::vector<std::string> answers;
        bool isVoid;
        int sleep;
        std::string result;
        int polls;
        Pauses pauses;
    } cases[] = {
        {"no data, then a result", {"@ND", "abc"}, false, 0, "abc", 1, {}},
        {"an empty answer is no data", {"", "@ND", "abc"}, false, 0, "abc", 2, {milliseconds(100)}},
        {"the caller's pause", {"@ND", "@ND", "@ND", "abc"}, false, 30, "abc", 3, Pauses(2, milliseconds(30))},
        {"a result at once", {"abc"}, false, 0, "abc", 0, {}},
        {"the no-data marker in lower case is a result", {"@nd"}, false, 0, "@nd", 0, {}},
        {"a void call never polls", {"@ND"}, true, 0, "@ND", 0, {}},
        {"a first answer that is an event starts no wait", {"@ED://03"}, false, 0, "@ED://03", 0, {}},
        {"an event in a plain wait is dropped", {"@ND", "@ED://03", "abc"}, false, 0, "abc", 2, {milliseconds(100)}},
    };
    LetPenDataThrough();
    auto bridge = MakeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        broker_.Calls.clear();
        clock_.Pauses.clear();
        for (const std::string& answer : c.answers) {
            broker_.Answer(answer);
        }
        EXPECT_EQ(bridge->Call("Method", {std::string("x")}, c.isVoid, c.sleep), c.result);
        // The first call is the method itself; every further one is a poll, checked below to carry
        // one empty argument.
        ASSERT_EQ(broker_.Calls.size(), 1u + c.polls);
        EXPECT_EQ(broker_.Calls[0].MethodName, "Method");
        EXPECT_EQ(broker_.Calls[0].Arguments, TBrokerArguments{std::string("x")});
        for (const auto& call : broker_.Calls) {
            EXPECT_EQ(call.ProgID, "qots.qotcore");
            EXPECT_TRUE(call.Option);
        }
        for (std::size_t poll = 1; poll < broker_.Calls.size(); ++poll) {
            EXPECT_EQ(broker_.Calls[poll].MethodName, "GetLastResult");
            EXPECT_EQ(broker_.Calls[poll].Arguments, TBrokerArguments{std::string()});
        }
        EXPECT_EQ(clock_.Pauses, c.pauses);
    }
    EXPECT_EQ(cancels_, 0);
}

TEST_F(BridgeTest, EchoCalls) {
    // CallEcho sends one Echo whose only argument is the method name, "=" and each argument
    // followed by "|", booleans as 1 and 0. An answer of "@NS" in any case, even after a poll,
    // gives the default; "@NSX" is a result, and a void call returns its first answer as it is.
    const struct {
        std::string method;
        TBrokerArguments arguments;
        bool isVoid;
        std::vector<std::string> answers;
        std::string echo;
        std::string result;
    } cases[] = {
        {"ConstraintsCount", {}, false, {"@NS"}, "ConstraintsCount=", "default"},
        {"Mixed",
         {true, false, std::int16_t{-5}, std::int32_t{4}, std::int64_t{9'000'000'000}, std::string("a|b")},
         false,
         {"@ns"},
         "Mixed=1|0|-5|4|9000000000|a|b|",
         "default"},
        {"Late", {}, false, {"@ND", "@Ns"}, "Late=", "default"},
        {"Other", {}, false, {"@NSX"}, "Other=", "@NSX"},
        {"Void", {std::string("ctx")}, true, {"@ND"}, "Void=ctx|", "@ND"},
    };
    auto bridge = MakeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        broker_.Calls.clear();
        for (const std::string& answer : c.answers) {
            broker_.Answer(answer);
        }
        EXPECT_EQ(bridge->CallEcho(c.method, c.arguments, c.isVoid, "default"), c.result);
        ASSERT_FALSE(broker_.Calls.empty());
        EXPECT_EQ(broker_.Calls[0].MethodName, "Echo");
        EXPECT_EQ(broker_.Calls[0].Arguments, TBrokerArguments{c.echo});
    }
}

TEST_F(BridgeTest, CreationTellsTheClientWhatRunsAndLearnsItsVersionOnce) {
    // The OS name comes from a temporary os-release file and the session kind from SESSIONNAME, so
    // the description sent to the client can be built the same way here.
    const std::string osRelease = (test::TempEnvironment::Current().Root() / "os-release").string();
    std::ofstream(osRelease) << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    platform::SetOsReleaseFileForTesting(osRelease);
    setenv("SESSIONNAME", "RDP-Tcp#0", 1);
    // The client first answers "@ND", so the version 7 arrives through one poll: two calls in all.
    broker_.Answer("@ND");
    broker_.Answer("7");
    TQOTSServer first(Session(), "qots.qotcore", broker_, Waiting());
    // Built while the temporary os-release file is still in use, so it carries the same OS name
    // the bridge sent.
    const std::string description = "SI_SPT=stRDP;SI_OS=" + GetWindowsVersionName() + ";";
    platform::SetOsReleaseFileForTesting("");

    ASSERT_EQ(broker_.Calls.size(), 2u);
    EXPECT_THAT(description, HasSubstr("SI_OS=Debian GNU/Linux 12 (bookworm) "));
    EXPECT_EQ(broker_.Calls[0].MethodName, "Echo");
    EXPECT_EQ(broker_.Calls[0].Arguments,
              TBrokerArguments{"ClientSDKVersion=4|" + test::FakeRegistrationService::EncodeBase64(description) + "|"});
    EXPECT_EQ(first.ClientSDKVersion(), 7);
    EXPECT_EQ(first.Timeout(), 20);
    EXPECT_EQ(first.CallSleep(), 100);

    // Another session's bridge takes the version the program learnt.
    const auto other = TQoMemorySession::Create();
    const TQOTSServer second(*other, "qots.qotcore", broker_, Waiting());
    EXPECT_EQ(broker_.Calls.size(), 2u);
    EXPECT_EQ(second.ClientSDKVersion(), 7);
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TQOTSServer.Create"));
}

TEST_F(BridgeTest, AVersionTheClientDoesNotGiveIsAskedForAgain) {
    // An answer of "@NS" gives version 0 and is not remembered, so the next bridge asks again and
    // learns 5: one call each.
    broker_.Answer("@NS");
    const TQOTSServer first(Session(), "qots.qotcore", broker_, Waiting());
    EXPECT_EQ(first.ClientSDKVersion(), 0);
    broker_.Answer("5");
    const TQOTSServer second(Session(), "qots.qotcore", broker_, Waiting());
    EXPECT_EQ(second.ClientSDKVersion(), 5);
    EXPECT_EQ(broker_.Calls.size(), 2u);
}

TEST_F(BridgeTest, TheClientTimesOutAfterMoreWholeSecondsThanConfigured) {
    // The broker answers "@ND" until the clock reaches resultAt, and sends one event at eventAt.
    // With a time-out of 20, a result at 20.9 s still counts, while silence ends the wait at 21 s,
    // after 210 pauses of 100 ms, with code 29. A time-out of 0, or a call that asks for none,
    // waits until the result at 100 s.
    const struct {
        const char* what;
        const char* timeout;
        bool noTimeout;
        bool interactive;
        std::optional<milliseconds> resultAt;
        std::optional<milliseconds> eventAt;
        bool timesOut;
        milliseconds end;
    } cases[] = {
        {"a result within 20 whole seconds", "20", false, false, milliseconds(20'900), {}, false, milliseconds(20'900)},
        {"silent for 21 seconds", "20", false, false, {}, {}, true, milliseconds(21'000)},
        {"no time-out asked for", "20", true, false, milliseconds(100'000), {}, false, milliseconds(100'000)},
        {"no time-out configured", "0", false, false, milliseconds(100'000), {}, false, milliseconds(100'000)},
        {"a handled event starts the time anew", "20", false, true, milliseconds(30'000), milliseconds(15'000), false,
         milliseconds(30'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerTimeout", c.timeout);
        auto bridge = MakeBridge();
        // The clock is reset after the bridge is made, so Elapsed counts only this call's pauses.
        clock_ = test::FakeWaitClock();
        bool eventSent = false;
        broker_.Otherwise = "@ND";
        // Runs before each answer and picks the next one from the elapsed time, so the event is
        // sent once and the result from resultAt on.
        broker_.BeforeEachAnswer = [&] {
            broker_.Otherwise = "@ND";
            if (c.eventAt && !eventSent && clock_.Elapsed() >= *c.eventAt) {
                eventSent = true;
                broker_.Otherwise = "@ED://99";
            } else if (c.resultAt && clock_.Elapsed() >= *c.resultAt) {
                broker_.Otherwise = "abc";
            }
        };
        try {
            // In the interactive case the event at 15 s starts the 20 seconds anew, so the result
            // at 30 s comes before a time-out that would fall at 36 s.
            EXPECT_EQ(bridge->Call("Wait", {}, false, 0, c.noTimeout, c.interactive), "abc");
            EXPECT_FALSE(c.timesOut);
        } catch (const EQOTSServerException& error) {
            EXPECT_TRUE(c.timesOut);
            EXPECT_EQ(error.Code(), 29);
            EXPECT_STREQ(error.what(), "Connection timeout. The client doesn't respond.");
        }
        EXPECT_EQ(clock_.Elapsed(), c.end);
        broker_.BeforeEachAnswer = nullptr;
    }
}

// A client that lets the bridge's creation time out would hold every window that closes as long again: the bridge
// sets its broker aside. A broker's own failure, or a client that answers, leaves it.
TEST_F(BridgeTest, ACreationTheClientLetsTimeOutSetsTheBrokerAside) {
    // A time-out of 1, so a creation that is never answered ends after 2 seconds of polling.
    Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerTimeout", "1");
    const std::function<std::string()> noData = [] {
        return "@ND";
    };
    const std::function<std::string()> brokerFails = []() -> std::string {
        throw EBrokerError("gone");
    };
    const std::function<std::string()> version = [] {
        return "3";
    };
    const struct {
        const char* what;
        std::vector<std::function<std::string()>> answers; // then "@ND" for ever
        int failureCode;                                   // 0: the bridge is made
    } cases[] = {
        {"the client never answers", {}, 29},
        {"the broker fails", {brokerFails}, 30},
        // Last: the version is then learnt for the whole program.
        {"the client answers late", {noData, noData, version}, 0},
    };
    // The late case answers "@ND" twice and then "3", well within the second, and its bridge is
    // made with that version.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        broker_.Journal.clear();
        for (const auto& answer : c.answers) {
            broker_.AnswerWith(answer);
        }
        int failureCode = 0;
        try {
            TQOTSServer bridge(Session(), "qots.qotcore", broker_, Waiting());
            EXPECT_EQ(bridge.ClientSDKVersion(), 3);
        } catch (const EQOTSServerException& error) {
            failureCode = error.Code();
        }
        EXPECT_EQ(failureCode, c.failureCode);
        ASSERT_FALSE(broker_.Journal.empty());
        // Only a client that let the creation time out, code 29, leaves SetAside as the last
        // journal entry; a broker failure, code 30, or a creation that gets its version does not.
        EXPECT_EQ(broker_.Journal.back() == "SetAside(The client did not answer the bridge's creation in time)",
                  c.failureCode == 29)
            << broker_.Journal.back();
    }
}

// A termination request ends a wait that has no time-out before its next poll, and a wait that begins later at
// once; the program is closing, so nobody is shown it.
TEST_F(BridgeTest, ATerminationRequestEndsEveryWait) {
    // No time-out, so only the termination request can end the wait.
    Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerTimeout", "0");
    auto bridge = MakeBridge();
    // The request is made before the 50th answer and the wait stops without another poll: 50 calls
    // with one pause between each pair, 49 in all.
    broker_.BeforeEachAnswer = [this] {
        if (broker_.Calls.size() == 50) {
            RequestTermination();
        }
        // Bounds the wait of a bridge that would not end it.
        if (broker_.Calls.size() == 100) {
            broker_.Otherwise = "late";
        }
    };
    try {
        bridge->Call("Sign", {}, false);
        ADD_FAILURE() << "the wait went on";
    } catch (const ETerminationRequested& error) {
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_EQ(broker_.Calls.size(), 50u);
    EXPECT_EQ(clock_.Pauses.size(), 49u);

    broker_.Journal.clear();
    // After the request, the Echo is still sent but its wait ends at once with the same exception.
    EXPECT_THROW(bridge->CallEcho("ConstraintsCount", {}, false, "0"), ETerminationRequested);
    EXPECT_THAT(broker_.Journal, ElementsAre("Echo(ConstraintsCount=)"));
    // A call that waits for nothing goes on.
    bridge->RemoveConstraints("4242");
    EXPECT_THAT(broker_.Journal, ElementsAre("Echo(ConstraintsCount=)", "RemoveConstraints(4242)"));
}

TEST_F(BridgeTest, OnlyTheBrokersOwnFailureBecomesCode30) {
    auto bridge = MakeBridge();
    // An EBrokerError from the broker becomes code 30, with the broker's message as both the
    // detail and the text.
    broker_.AnswerWith([]() -> std::string { throw EBrokerError("Broken pipe to the client"); });
    try {
        bridge->Call("Method", {}, true);
        ADD_FAILURE() << "no failure";
    } catch (const EQOTSServerException& error) {
        EXPECT_EQ(error.Code(), 30);
        EXPECT_EQ(error.Detail(), "Broken pipe to the client");
        EXPECT_STREQ(error.what(), "Broken pipe to the client");
    }
    // While polling too.
    broker_.Answer("@ND");
    broker_.AnswerWith([]() -> std::string { throw EBrokerError("gone"); });
    EXPECT_THROW(bridge->Call("Method", {}, false), EQOTSServerException);

    // Any other exception passes through as it is, and the bridge answers the next call normally.
    broker_.AnswerWith([]() -> std::string { throw std::logic_error("not the broker"); });
    try {
        bridge->Call("Method", {}, false);
        ADD_FAILURE() << "no failure";
    } catch (const QOException&) {
        ADD_FAILURE() << "turned into a bridge failure";
    } catch (const std::logic_error&) {
    }

    broker_.Answer("fine");
    EXPECT_EQ(bridge->Call("Method", {}, false), "fine");
}

TEST_F(BridgeTest, UnloadingTheClientsObjects) {
    // Without force, the bridge asks the constraint count and, unless that is a number above 0,
    // whether the previewer shows. It unloads unless the previewer answers exactly "1", so "True",
    // "@NS" or a count like "many" all end in UnloadAllCOM.
    const struct {
        const char* what;
        bool force;
        std::vector<std::string> answers;
        std::vector<std::string> journal;
    } cases[] = {
        {"forced", true, {}, {"UnloadAllCOM"}},
        {"constraints left: the previewer is not asked", false, {"2"}, {"Echo(ConstraintsCount=)"}},
        {"the previewer shows", false, {"0", "1"}, {"Echo(ConstraintsCount=)", "Echo(ScreenPreviewerVisible=)"}},
        {"\"True\" is not \"1\"",
         false,
         {"0", "True"},
         {"Echo(ConstraintsCount=)", "Echo(ScreenPreviewerVisible=)", "UnloadAllCOM"}},
        {"a client that supports neither",
         false,
         {"@NS", "@NS"},
         {"Echo(ConstraintsCount=)", "Echo(ScreenPreviewerVisible=)", "UnloadAllCOM"}},
        {"a count that is no number",
         false,
         {"many", "0"},
         {"Echo(ConstraintsCount=)", "Echo(ScreenPreviewerVisible=)", "UnloadAllCOM"}},
    };
    auto bridge = MakeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        broker_.Journal.clear();
        for (const std::string& answer : c.answers) {
            broker_.Answer(answer);
        }
        bridge->UnloadCOMIfUnused(c.force);
        EXPECT_EQ(broker_.Journal, c.journal);
    }

    broker_.Journal.clear();
    // CloseSession is answered "@ND" and not polled, then the count and the previewer answer "0",
    // so closing ends in an unload.
    broker_.Answer("@ND");
    broker_.Answer("0");
    broker_.Answer("0");
    bridge->CloseSession();
    EXPECT_THAT(broker_.Journal, ElementsAre("CloseSession()", "Echo(ConstraintsCount=)",
                                             "Echo(ScreenPreviewerVisible=)", "UnloadAllCOM"));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr(" - UnloadAllCOM\n"));
}

TEST_F(BridgeTest, CursorConstraintsOfTheClient) {
    auto bridge = MakeBridge();
    // The constraint calls go to the client with their text argument, even an empty one, while
    // restoring the cursor goes through Echo.
    bridge->PrimaryMonitorConstraints("4242");
    bridge->RemoveConstraints("");
    bridge->RestoreCursorPosition("@PMC");
    ASSERT_EQ(broker_.Calls.size(), 3u);
    EXPECT_EQ(broker_.Calls[0].MethodName, "PrimaryMonitorConstraints");
    EXPECT_EQ(broker_.Calls[0].Arguments, TBrokerArguments{std::string("4242")});
    EXPECT_EQ(broker_.Calls[1].MethodName, "RemoveConstraints");
    EXPECT_EQ(broker_.Calls[1].Arguments, TBrokerArguments{std::string()});
    EXPECT_EQ(broker_.Calls[2].MethodName, "Echo");
    EXPECT_EQ(broker_.Calls[2].Arguments, TBrokerArguments{std::string("RestoreCursorPosition=@PMC|")});
}

TEST_F(BridgeTest, LogLinesOfACallShowNoEventDataAndCutLongResults) {
    auto bridge = MakeBridge();
    // The count comes through one poll; the event and the large result follow, the latter after
    // one poll too.
    broker_.Answer("@ND");
    broker_.Answer("3");
    EXPECT_EQ(bridge->GetConstraintsCount(), 3);
    broker_.Answer(StrokeEvent("10;20;3;4;5;0"));
    bridge->Call("Sign", {}, false);
    // 4096 'a' then 1048576 - 4096 = 1044480 'z': a log line keeps the first 4096 bytes and states
    // the 1044480 left out.
    const std::string mebibyte = std::string(4096, 'a') + std::string(1024 * 1024 - 4096, 'z');
    broker_.Answer("@ND");
    broker_.Answer(mebibyte);
    EXPECT_EQ(bridge->Call("Big", {}, false), mebibyte);
    const std::string log = environment_.ProgramLog();
    const std::string cut = std::string(4096, 'a') + " [... 1044480 bytes more]\n";
    EXPECT_THAT(log, HasSubstr("TQOTSServer.Call - GetLastResult , Result=" + cut));
    EXPECT_THAT(log, HasSubstr("TQOTSServer.Call - end : AMethodName=Big , Result=" + cut));
    EXPECT_THAT(log, Not(HasSubstr("zzzz")));
    // The Echo is logged under the name Echo_ConstraintsCount, and an event result only as its
    // marker and id.
    for (const char* line : {
             "TQOTSServer.Call - begin : AMethodName=Echo_ConstraintsCount ; AVoid=False ; ASleep=0 ; FCallSleep=100\n",
             "TQOTSServer.Call Echo - AMethodName=Echo_ConstraintsCount\n",
             "TQOTSServer.Call - GetLastResult , Result=3\n",
             "TQOTSServer.Call - end : AMethodName=Echo_ConstraintsCount , Result=3\n",
             "TQOTSServer.Call - end : AMethodName=Sign , Result=@ED://01 (event data not logged)\n",
         }) {
        EXPECT_THAT(log, HasSubstr(line));
    }
    EXPECT_THAT(log, Not(HasSubstr("@ED://01?")));
}

TEST_F(BridgeTest, ACallFromAHandlerDuringAWaitIsRefused) {
    auto bridge = MakeBridge();
    std::optional<EQOTSServerException> refused;
    // The pump runs while the outer call waits and tries a second call, which must be refused with
    // code 30 without reaching the broker.
    SetMessagePump([&] {
        try {
            bridge->Call("Nested", {}, false);
        } catch (const EQOTSServerException& error) {
            refused = error;
        }
    });
    broker_.Answer("@ND");
    broker_.Answer("abc");
    EXPECT_EQ(bridge->Call("Outer", {}, false), "abc");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Code(), 30);
    EXPECT_EQ(refused->Detail(), "Call refused: another call to the client is still waiting.");
    EXPECT_THAT(broker_.Journal, ElementsAre("Outer()", "GetLastResult()"));

    // With the pump gone, the refusal has left nothing waiting: the next call works.
    SetMessagePump(nullptr);
    broker_.Answer("next");
    EXPECT_EQ(bridge->Call("After", {}, false), "next");
}

TEST_F(BridgeTest, StrokesReplayAtTheTabletsPace) {
    // At 200 samples a second the bridge pauses 1000 / 200 = 5 ms for each of the two strokes; a
    // rate of 0, a negative rate or no source gives no pauses.
    const struct {
        const char* what;
        std::optional<int> sampleRate;
        Pauses pauses;
    } cases[] = {
        {"200 samples a second", 200, Pauses(2, milliseconds(5))},
        {"an unknown rate", 0, {}},
        {"a negative rate", -40, {}},
        {"no tablet models", std::nullopt, {}},
    };
    LetPenDataThrough();
    auto bridge = MakeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        strokes_.clear();
        clock_.Pauses.clear();
        if (c.sampleRate) {
            SetTabletSampleRateSource([rate = *c.sampleRate](TQoMemorySession&) { return rate; });
        } else {
            SetTabletSampleRateSource(nullptr);
        }
        broker_.Answer("@ND");
        // Blanks around a stroke and empty pieces are skipped, so two strokes arrive: "10/0" and
        // "11/255".
        broker_.Answer(StrokeEvent(" 10;20;3;4;5;0 | |11;21;3;4;5;#FF0000|"));
        broker_.Answer("signed");
        EXPECT_EQ(bridge->Call("Sign", {}, false, 0, false, true), "signed");
        EXPECT_THAT(strokes_, ElementsAre("10/0", "11/255"));
        EXPECT_EQ(clock_.Pauses, c.pauses);
    }
}

TEST_F(BridgeTest, InteractiveEvents) {
    // Each event reaches its handler during an interactive wait, and the wait goes on to "done":
    // 02 gives a bitmap, 03 a cancel that also sets the form's result to 2, and 01 without data or
    // an unknown id give nothing.
    const struct {
        const char* what;
        std::string event;
        int strokes;
        int bitmaps;
        int cancels;
    } cases[] = {
        {"strokes without parameters", "@ED://01", 0, 0, 0},
        {"bitmaps", "@ED://02", 0, 1, 0},
        {"cancel", "@ED://03", 0, 0, 1},
        {"an unknown id", "@ED://99?abc", 0, 0, 0},
    };
    LetPenDataThrough();
    const auto form = std::make_shared<RecordingForm>();
    Session().SetCurrentForm(form);
    auto bridge = MakeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        strokes_.clear();
        bitmaps_ = 0;
        cancels_ = 0;
        form->ModalResult = 0;
        broker_.Answer("@ND");
        broker_.Answer(c.event);
        broker_.Answer("done");
        EXPECT_EQ(bridge->Call("Sign", {}, false, 0, false, true), "done");
        EXPECT_EQ(static_cast<int>(strokes_.size()), c.strokes);
        EXPECT_EQ(bitmaps_, c.bitmaps);
        EXPECT_EQ(cancels_, c.cancels);
        EXPECT_EQ(form->ModalResult, c.cancels > 0 ? 2 : 0);
    }
}

TEST_F(BridgeTest, AStrokeTheSessionRefusesEndsTheEventWithItsError) {
    LetPenDataThrough();
    auto bridge = MakeBridge();
    broker_.Answer("@ND");
    // The second stroke starts with text where a number stands, so the session refuses it: the
    // first stroke was already delivered, the third never is, and the error ends the call.
    broker_.Answer(StrokeEvent("10;20;3;4;5;0|secret7;1;2;3;4;0|12;20;3;4;5;0"));
    EXPECT_THROW(bridge->Call("Sign", {}, false, 0, false, true), ESignatureStrokeFormat);
    EXPECT_THAT(strokes_, ElementsAre("10/0"));
    // The refused stroke's text is not quoted in the log.
    EXPECT_THAT(environment_.ProgramLog(), Not(HasSubstr("secret7")));

    // The failed event leaves no call waiting, so the next call is answered normally.
    broker_.Answer("next");
    EXPECT_EQ(bridge->Call("After", {}, false), "next");
}

} // namespace
} // namespace qo
