/*
 * Checks how the user's data and documents folders are derived from XDG_DATA_HOME and the
 * user-dirs.dirs file under the temporary home, and that the machine-wide folders can be
 * redirected for tests and restored.
 */
#include "platform/shell_folders.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qo::platform {
namespace {

TEST(ShellFoldersTest, UserFoldersFollowTheXdgEnvironment) {
    const test::TempEnvironment& environment = test::TempEnvironment::Current();
    const std::string home = environment.Home().string();
    EXPECT_EQ(LocalAppDataFolder(), home + "/.local/share");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME is not used, so the default under home stays.
    EXPECT_EQ(LocalAppDataFolder(), home + "/.local/share");
    ::setenv("XDG_DATA_HOME", "/srv/data/", 1);
    // An absolute value is taken with its trailing slash removed.
    EXPECT_EQ(LocalAppDataFolder(), "/srv/data");

    EXPECT_EQ(DocumentsFolder(), home + "/Documents");
    const auto userDirs = environment.Home() / ".config" / "user-dirs.dirs";
    // Only XDG_DOCUMENTS_DIR counts: $HOME is expanded and a trailing slash dropped, while a
    // relative or unquoted value falls back to home/Documents.
    const std::pair<const char*, std::string> cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n", home + "/Documenti"},
        {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", home + "/Documents"},
    };
    for (const auto& [text, folder] : cases) {
        test::WriteFileBytes(userDirs, text);
        EXPECT_EQ(DocumentsFolder(), folder) << text;
    }
}

TEST(ShellFoldersTest, MachineFoldersCanBeRedirected) {
    EXPECT_EQ(CommonAppDataFolder(), "/var/lib");
    EXPECT_EQ(CommonFilesFolder(), "/usr/lib");
    SetMachineFoldersForTesting("/tmp/var", "/tmp/usr");
    EXPECT_EQ(CommonAppDataFolder(), "/tmp/var");
    EXPECT_EQ(CommonFilesFolder(), "/tmp/usr");
    // Empty strings bring back the built-in defaults.
    SetMachineFoldersForTesting("", "");
    EXPECT_EQ(CommonAppDataFolder(), "/var/lib");
}

} // namespace
} // namespace qo::platform
