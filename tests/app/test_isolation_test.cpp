// The test main's isolation, run by hand around a stand-in test: what the stand-in leaves behind in its process,
// the next test does not find.
#include "support/test_isolation.h"

#include "common/start_up_values.h"
#include "core/messages/cursor_manager_access.h"
#include "core/messages/termination_request.h"
#include "devices/terminal_server/terminal_server.h"
#include "platform/program_file.h"
#include "platform/store_problems.h"
#include "support/fake_cursor_manager.h"
#include "support/file_fixtures.h"
#include "support/scripted_broker.h"
#include "support/session_environment.h"
#include "support/store_problem_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qo {
namespace {

namespace fs = std::filesystem;

// Returns nullopt for an unset variable, so unset and set-to-empty compare differently in the
// checks below.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// umask can only be read by setting it, so the mask is set to 0 and at once set back to the value
// that call returned.
mode_t FileModeMask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The client version that a bridge made now has, when its client would answer with the one given.
int BridgeClientVersion(const std::string& answer) {
    // Each call builds its own environment and scripted broker; the cases expect 9 and then 5, so
    // a version learnt in one test must not carry into the next.
    test::SessionEnvironment environment;
    test::ScriptedBroker broker;
    broker.Answer(answer);
    return TQOTSServer(environment.Session(), "qots.qotcore", broker, TBridgeWaiting::Real()).ClientSDKVersion();
}

// The variables are first given known values, so the leave step has one to change and one to
// remove, while the third starts unset.
TEST(TestIsolation, WhatATestLeavesInItsProcessIsGoneForTheNext) {
    ::setenv("QOCA_ISOLATION_CHANGED", "before", 1);
    ::setenv("QOCA_ISOLATION_REMOVED", "before", 1);
    ::unsetenv("QOCA_ISOLATION_ADDED");
    // The originals are recorded once before any case runs, and the find steps compare against
    // them.
    const std::optional<std::string> home = Variable("HOME");
    const fs::path folder = fs::current_path();
    const mode_t mask = FileModeMask();
    struct sigaction fileSizeAction {};
    ::sigaction(SIGXFSZ, nullptr, &fileSizeAction);
    fs::path leftFile;
    // Held outside the lambdas so the registered object outlives OnTestEnd; the find step checks
    // that the registration was withdrawn and only then destroys it.
    std::unique_ptr<test::FakeCursorManager> registered;

    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<void()> find;
    } cases[] = {
        {"a file in its own home",
         [&] {
             EXPECT_NE(Variable("HOME"), home) << "the test has a home of its own";
             leftFile = fs::path(*Variable("HOME")) / "left.txt";
             test::WriteFileBytes(leftFile, "left");
         },
         [&] {
             EXPECT_EQ(Variable("HOME"), home);
             EXPECT_FALSE(fs::exists(leftFile));
         }},
        {"environment variables changed, removed and added",
         [] {
             ::setenv("QOCA_ISOLATION_CHANGED", "after", 1);
             ::unsetenv("QOCA_ISOLATION_REMOVED");
             ::setenv("QOCA_ISOLATION_ADDED", "after", 1);
         },
         [] {
             EXPECT_EQ(Variable("QOCA_ISOLATION_CHANGED"), "before");
             EXPECT_EQ(Variable("QOCA_ISOLATION_REMOVED"), "before");
             EXPECT_EQ(Variable("QOCA_ISOLATION_ADDED"), std::nullopt);
         }},
        {"the current folder", [] { ASSERT_EQ(::chdir(Variable("HOME")->c_str()), 0); },
         [&] {
             EXPECT_EQ(fs::current_path(), folder);
         }},
        {"the file mode mask", [&] { ::umask(mask ^ 077); },
         [&] {
             EXPECT_EQ(FileModeMask(), mask);
         }},
        {"a signal disposition", [] { std::signal(SIGXFSZ, SIG_IGN); },
         [&] {
             struct sigaction now {};
             ::sigaction(SIGXFSZ, nullptr, &now);
             EXPECT_EQ(now.sa_handler, fileSizeAction.sa_handler);
         }},
        {"a termination request", [] { RequestTermination(); },
         [] {
             EXPECT_FALSE(TerminationRequested());
         }},
        {"the client version a bridge learnt", [] { EXPECT_EQ(BridgeClientVersion("9"), 9); },
         [] {
             EXPECT_EQ(BridgeClientVersion("5"), 5);
         }},
        {"start-up values",
         [] {
             StartUpValues values;
             values.ProgramName = "left";
             SetStartUpValues(values);
         },
         [] {
             EXPECT_EQ(CurrentStartUpValues().ProgramName, "");
         }},
        {"a store problem held for a target", [] { platform::ReportStoreProblem("left behind"); },
         [] {
             EXPECT_THAT(test::StoreProblemRecorder().Take(), testing::IsEmpty());
         }},
        {"a registration not withdrawn", [&] { registered = std::make_unique<test::FakeCursorManager>(); },
         [&] {
             // A null result means the isolation already cleared the registration that the leave
             // step made.
             EXPECT_EQ(SetCursorManager(nullptr), nullptr);
             registered.reset();
         }},
        {"a test seam", [] { platform::SetProgramFilePathForTesting("/left/qoca"); },
         [] {
             EXPECT_EQ(platform::ProgramFilePath(), platform::RunningExecutablePath());
         }},
    };
    // The running test's info is what OnTestStart and OnTestEnd receive here.
    const testing::TestInfo& standIn = *testing::UnitTest::GetInstance()->current_test_info();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new isolation per case, so each snapshot is taken just before that case's leave step;
        // the find step runs after OnTestEnd, when restoring must be complete.
        test::TestIsolation isolation;
        isolation.OnTestStart(standIn);
        c.leave();
        isolation.OnTestEnd(standIn);
        c.find();
    }
}

} // namespace
} // namespace qo
