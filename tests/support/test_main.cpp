// Test main shared by every test program. The process runs inside its own temporary HOME and XDG folders, and
// each test inside a fresh one of its own, after which the process is put back as the test found it: the tests
// of a program pass alike one process each (as CTest runs them) and all in one process, in any order.
#include "support/temp_environment.h"
#include "support/test_isolation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    qo::test::TempEnvironment environment;
    testing::UnitTest::GetInstance()->listeners().Append(new qo::test::TestIsolation);
    return RUN_ALL_TESTS();
}
