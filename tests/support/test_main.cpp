// Test main shared by every test program: each process runs inside its own temporary HOME and XDG folders,
// so tests that touch process-wide start-up values or the user's files never see the real ones.
#include "support/temp_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    qo::test::TempEnvironment environment;
    return RUN_ALL_TESTS();
}
