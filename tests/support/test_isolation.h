#pragma once

#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qo::test {

// Lets the tests of a program run one after another in one process, in any order, as they run one process each
// under CTest. Each test gets a fresh temporary environment of its own (TempEnvironment), and after it the process
// is put back as the test found it: the whole environment (every variable, also those the test set or removed),
// the current folder, the file mode mask and the signal dispositions, and the program's process-wide state that a
// test can leave behind. The test main registers it.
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

} // namespace qo::test
