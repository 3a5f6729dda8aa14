/*
 * Checks that asking for some special folders creates them while others are only named, and that a
 * folder that cannot be created yields an empty string. It also checks that the file search looks
 * in the program folder but not in the current folder. Machine folders and the program path are
 * overridden through the platform's testing setters. Each test that overrides them resets them to
 * empty strings before it ends, since the overrides are process-wide.
 */
#include "common/special_folders.h"
#include "platform/program_file.h"
#include "platform/shell_folders.h"
#include "support/temp_environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;

TEST(SpecialFolders, ThoseAskedWithCreationAreCreated) {
    const fs::path home = test::TempEnvironment::Current().Home();
    ASSERT_FALSE(fs::exists(home / "Documents"));
    EXPECT_EQ(GetDocumentsFolder(), (home / "Documents").string());
    EXPECT_TRUE(fs::is_directory(home / "Documents"));

    const fs::path commonFiles = test::TempEnvironment::Current().Root() / "usr" / "lib";
    // The first argument moves the common app data folder and the second the common files folder;
    // empty strings restore the defaults.
    platform::SetMachineFoldersForTesting("", commonFiles.string());
    EXPECT_EQ(GetCommonFilesFolder(), commonFiles.string());
    EXPECT_TRUE(fs::is_directory(commonFiles));
    platform::SetMachineFoldersForTesting("", "");
}

TEST(SpecialFolders, TheOthersAreOnlyNamed) {
    const fs::path root = test::TempEnvironment::Current().Root();
    const fs::path localData = root / "home" / ".local" / "share";
    // The folder is removed first so that one already present cannot hide whether the call creates
    // it.
    fs::remove_all(localData);
    EXPECT_EQ(GetLocalAppDataFolder(), localData.string());
    EXPECT_FALSE(fs::exists(localData));

    platform::SetMachineFoldersForTesting((root / "var" / "lib").string(), "");
    EXPECT_EQ(GetCommonAppDataFolder(), (root / "var" / "lib").string());
    EXPECT_FALSE(fs::exists(root / "var"));
    platform::SetMachineFoldersForTesting("", "");
}

TEST(SpecialFolders, AFolderThatCannotBeCreatedGivesAnEmptyText) {
    const fs::path root = test::TempEnvironment::Current().Root();
    // A plain file stands where both parent folders would have to be created, so creating either
    // one fails.
    std::ofstream(root / "blocker") << "a file where a folder should be";
    platform::SetMachineFoldersForTesting((root / "blocker" / "lib").string(), (root / "blocker" / "files").string());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonFiles), "");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData), "");
    platform::SetMachineFoldersForTesting("", "");
}

TEST(SearchPath, FindsFilesInTheProgramFolderButNotInTheCurrentFolder) {
    test::TempDir program;
    test::TempDir current;
    std::ofstream(program.Path() / "qoca") << "program";
    std::ofstream(program.Path() / "beside.ini") << "x";
    std::ofstream(current.Path() / "planted.ini") << "x";
    platform::SetProgramFilePathForTesting((program.Path() / "qoca").string());
    // This changes the current folder for the whole process; planted.ini exists only there.
    ASSERT_EQ(::chdir(current.Path().c_str()), 0);

    std::string name = "beside.ini";
    EXPECT_TRUE(SearchFilePath(name));
    // On success the name is replaced in place by the path found. Canonical forms are compared
    // because the returned spelling may differ from the temporary folder's.
    EXPECT_EQ(fs::canonical(name), fs::canonical(program.Path() / "beside.ini"));
    EXPECT_TRUE(FileOnSearchPath("beside.ini"));

    name = "planted.ini";
    EXPECT_FALSE(SearchFilePath(name));
    EXPECT_EQ(name, "planted.ini") << "a name not found stays as it was";
    EXPECT_FALSE(FileOnSearchPath("planted.ini"));
    platform::SetProgramFilePathForTesting("");
}

} // namespace
} // namespace qo
