// Starts the real program in the temporary environment and checks what its start-up and shut-down leave.
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include "platform/registry_hive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace qo {
namespace {

namespace fs = std::filesystem;

int RunProgram(const std::string& arguments) {
    const int status = std::system((std::string(QOCA_EXECUTABLE) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramRun, StartsUpAndShutsDownCleanly) {
    const fs::path data = test::TempEnvironment::Current().Home() / ".local" / "share" / "Quillora";
    test::WriteFileBytes(data / "cache" / "stale.tmp", "old");
    test::WriteFileBytes(data / "cache" / "crl" / "kept.crl", "crl");

    ASSERT_EQ(RunProgram("-LAR"), 0);

    for (const char* folder : {"tmp", "upg", "cache/ca", "cache/crl"}) {
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    }
    const auto user = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    EXPECT_EQ(user.ReadString("Software\\Orvanta\\Quillora\\qoca", "InUSB"), "0");
    EXPECT_EQ(user.ReadString("Software\\Orvanta\\Quillora\\qoca", "PathApp"),
              fs::path(QOCA_EXECUTABLE).parent_path().string() + "/");
    EXPECT_NE(test::ReadFileBytes(data / "qoca.log").find(" - SettingRegKey=\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(data / "cache" / "stale.tmp"));
    EXPECT_TRUE(fs::exists(data / "cache" / "crl" / "kept.crl"));
}

} // namespace
} // namespace qo
