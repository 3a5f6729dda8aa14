#pragma once

#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qo::test {

// Lets the tests of a program run one after another in one process, in any order, as they run one process each
// under CTest. Each test gets a fresh temporary environment of its own (TempEnvironment), and after it the process
// is put back as the test found it: the whole environment (every variable, also those the test set or removed),
// the current folder, the file mode mask and the signal dispositions, and the program's process-wide state that a
// test can leave behind (ResetProgramState). The test main registers it.
class TestIsolation : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    std::vector<std::string> variables_;
    std::string currentFolder_;
    mode_t fileModeMask_ = 0;
    std::vector<struct sigaction> signalActions_;
    std::unique_ptr<TempEnvironment> environment_;
};

// Forgets what the program keeps for the whole process and a test may have set, learnt or registered: the
// termination request, the client version the bridge learnt, the start-up values, the store problems held for a
// target and the target, and every registration point a test fills (UI port, message pump, cursor manager and
// enforcer, monitor source).
void ResetProgramState();

} // namespace qo::test
