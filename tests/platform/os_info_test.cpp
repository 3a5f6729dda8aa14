/*
 * Tests the operating system's display name and the locale's date and time separators.
 * OsDisplayNameFrom and FirstSeparatorIn are pure helpers fed with fixed text here. OsDisplayName
 * and the Locale separators read the live system, so they are only checked loosely or under a set
 * LC_ALL.
 */
#include "platform/os_info.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qo::platform {
namespace {

TEST(OsInfoTest, TheNameComesFromOsReleaseWithTheMachinesWordSize) {
    const struct {
        const char* osRelease;
        const char* machine;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "x86_64",
         "Debian GNU/Linux 12 (bookworm) 64-bit"},
        {"NAME='Alpine Linux'\nID=alpine\n", "aarch64", "Alpine Linux 64-bit"},
        {"# comment\nNAME=Plain\nPRETTY_NAME=\n", "i686", "Plain 32-bit"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "armv7l", "Say \"hi\" 32-bit"},
        {"", "x86_64", "Linux 64-bit"},
    };
    // A non-empty PRETTY_NAME wins, else NAME is used, else Linux. Quotes and backslash escapes
    // are removed, and the word size follows from the machine: i686 and armv7l give 32-bit, x86_64
    // and aarch64 give 64-bit.
    for (const auto& c : cases) {
        EXPECT_EQ(OsDisplayNameFrom(c.osRelease, c.machine), c.name);
    }
    // The live name is only checked for its suffix, since the real os-release differs from one
    // machine to another.
    EXPECT_TRUE(OsDisplayName().ends_with("-bit"));
}

TEST(OsInfoTest, SeparatorsAreTheFirstNonDigitsOfTheLocalesForms) {
    const std::pair<const char*, char> cases[] = {
        {"31/12/05", '/'}, {"31.12.2005", '.'},     {"2005-12-31", '-'}, {"23:59:58", ':'},
        {"20051231", '?'}, {"2005年12月31日", '?'}, {"", '?'},
    };
    // The separator is the first character that is not a digit, so "31.12.2005" gives '.'. Text
    // with no non-digit, or whose first non-digit is not ASCII, gives the fallback passed in.
    for (const auto& [formatted, separator] : cases) {
        EXPECT_EQ(FirstSeparatorIn(formatted, '?'), separator) << formatted;
    }
    ::setenv("LC_ALL", "C", 1);
    // Under the C locale the date form uses '/' and the time form ':'.
    EXPECT_EQ(LocaleDateSeparator(), '/');
    EXPECT_EQ(LocaleTimeSeparator(), ':');
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1); // not installed: the C forms
    EXPECT_EQ(LocaleDateSeparator(), '/');
}

} // namespace
} // namespace qo::platform
