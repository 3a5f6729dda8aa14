/*
 * Checks that a termination signal raised before any TTerminationRequests exists is held rather
 * than ending the process. It must be delivered once one is created, and a later signal must
 * follow it in order through Requested on the event loop.
 */
#include "ui/termination_signal.h"

#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace qo {
namespace {

TEST(TerminationSignal, RequestsReachTheEventLoopAlsoWhenTheyCameEarly) {
    test::UiTestApplication application;
    InstallTerminationHandler();
    // Before anyone listens: the request waits instead of ending the process.
    ASSERT_EQ(std::raise(SIGTERM), 0);

    // Created only after the raise, so the first delivery must come from the held request.
    TTerminationRequests requests;
    std::vector<int> received;
    QObject::connect(&requests, &TTerminationRequests::Requested, [&](int number) { received.push_back(number); });
    EXPECT_TRUE(test::UiTestApplication::WaitFor([&] { return received.size() == 1; }, 2000));

    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(test::UiTestApplication::WaitFor([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

} // namespace
} // namespace qo
