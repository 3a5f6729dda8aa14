/*
 * Tests that ProgramFilePath gives the running test binary's absolute path until
 * SetProgramFilePathForTesting overrides it, that an empty override restores it, and that
 * RunningExecutablePath ignores the override.
 */
#include "platform/program_file.h"

#include <gtest/gtest.h>

namespace qo::platform {
namespace {

TEST(ProgramFileTest, IsTheRunningExecutableUnlessATestPutsAnotherInPlace) {
    const std::string real = ProgramFilePath();
    EXPECT_TRUE(real.starts_with('/'));
    EXPECT_TRUE(real.ends_with("/platform_tests"));

    SetProgramFilePathForTesting("/opt/qoca/qoca");
    EXPECT_EQ(ProgramFilePath(), "/opt/qoca/qoca");
    EXPECT_EQ(RunningExecutablePath(), real);
    SetProgramFilePathForTesting("");
    EXPECT_EQ(ProgramFilePath(), real);
}

} // namespace
} // namespace qo::platform
