#include "common/windows_version_code.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(WindowsVersionCode, Table) {
    struct Case {
        std::uint32_t platform, major, minor;
        std::string_view servicePack;
        int code;
    };
    constexpr std::uint32_t k9x = kVerPlatformWin32Windows;
    constexpr std::uint32_t kNt = kVerPlatformWin32Nt;
    const Case cases[] = {
        {k9x, 4, 0, "", 1},
        {k9x, 4, 10, " A ", 3},
        {k9x, 4, 10, "A", 2},
        {k9x, 4, 10, "", 2},
        {k9x, 4, 90, "", 5},
        {k9x, 4, 20, "", 0},
        {k9x, 5, 0, "", 0},
        {kNt, 3, 51, "", 4},
        {kNt, 4, 0, "Service Pack 6", 4},
        {kNt, 5, 0, "", 6},
        {kNt, 5, 1, "Service Pack 3", 7},
        {kNt, 5, 2, "", 9},
        {kNt, 6, 0, "", 8},
        {kNt, 6, 1, "", 10},
        {kNt, 6, 2, "", 11},
        {kNt, 6, 3, "", 12},
        {kNt, 6, 4, "", 0},
        {kNt, 10, 0, "", 14},
        {kNt, 10, 1, "", 0},
        {kNt, 11, 0, "", 0},
        {0, 6, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.platform) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(WindowsVersionCodeOf(c.platform, c.major, c.minor, c.servicePack), c.code);
    }
}

TEST(WindowsVersionCode, RunningSystemHasNoWindowsVersion) {
    EXPECT_EQ(GetWindowsVersionCode(), 0);
}

} // namespace
} // namespace qo
