/*
 * Tests how a module or data file name is turned into a path on Linux. ModuleFileCandidates gives
 * the spellings to try for a name, ModuleSearchFolders gives the absolute folders to look in, and
 * SearchModule and SearchFile combine the two. The folder tests set the program path with
 * SetProgramFilePathForTesting under a fresh temporary root, so the expected folders follow from
 * that program location and from LD_LIBRARY_PATH.
 */
#include "platform/module_search.h"
#include "platform/program_file.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(ModuleSearchTest, TableNamesBecomeLinuxCandidates) {
    // Each row is a name and its candidates in order. The name as given always comes first. A .dll
    // or bare name then gets a lib-prefixed .so and a plain .so, so "cm.dll" gives "libcm.so" and
    // then "cm.so". A name that already starts with lib gets only its .so form. A .so name without
    // lib gains the lib prefix. Names already ending in .so or .so.N stand alone, and a folder
    // part is kept in front of every candidate.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"bit4xpki.dll", {"bit4xpki.dll", "libbit4xpki.so", "bit4xpki.so"}},
        {"ASEP11.DLL", {"ASEP11.DLL", "libASEP11.so", "ASEP11.so"}},
        {"opensc-pkcs11", {"opensc-pkcs11", "libopensc-pkcs11.so", "opensc-pkcs11.so"}},
        {"libsofthsm2.dll", {"libsofthsm2.dll", "libsofthsm2.so"}},
        {"libsofthsm2", {"libsofthsm2", "libsofthsm2.so"}},
        {"softhsm2.so", {"softhsm2.so", "libsofthsm2.so"}},
        {"libsofthsm2.so", {"libsofthsm2.so"}},
        {"libsofthsm2.so.2", {"libsofthsm2.so.2"}},
        {"/opt/pki/cm.dll", {"/opt/pki/cm.dll", "/opt/pki/libcm.so", "/opt/pki/cm.so"}},
    };
    for (const auto& [name, candidates] : cases) {
        // Streaming name labels a failure with its input, since the matcher alone only prints the
        // arrays.
        EXPECT_THAT(ModuleFileCandidates(name), ElementsAreArray(candidates)) << name;
    }
}

TEST(ModuleSearchTest, FoldersStartAtTheProgramAndNeverIncludeTheCurrentFolder) {
    const fs::path root = test::TempEnvironment::Current().Root();
    // Faking the program path makes the first folder predictable. The LD_LIBRARY_PATH set below
    // holds an empty entry, a relative entry and an absolute entry with a trailing slash.
    SetProgramFilePathForTesting((root / "program" / "qoca").string());
    ::setenv("LD_LIBRARY_PATH", (":relative:" + (root / "extra").string() + "/").c_str(), 1);

    const std::vector<std::string> folders = ModuleSearchFolders();
    ASSERT_GE(folders.size(), 4u);
    // The order is the program's folder, then the folder of the binary actually running, then the
    // usable LD_LIBRARY_PATH entries.
    EXPECT_EQ(folders[0], (root / "program").string());
    EXPECT_EQ(folders[1], fs::path(RunningExecutablePath()).parent_path().string());
    // Only the absolute entry survives, without its trailing slash. The empty and relative
    // entries, which would name the current folder or one below it, are dropped.
    EXPECT_EQ(folders[2], (root / "extra").string());
    EXPECT_THAT(folders, ::testing::Contains("/usr/lib"));
    // Requiring every folder to be absolute is how the test rules out the current folder.
    for (const std::string& folder : folders) {
        EXPECT_TRUE(folder.starts_with('/')) << folder;
    }
}

TEST(ModuleSearchTest, ModulesAreFoundByTheirCandidatesButNotInTheCurrentFolder) {
    const fs::path root = test::TempEnvironment::Current().Root();
    SetProgramFilePathForTesting((root / "program" / "qoca").string());
    test::WriteFileBytes(root / "program" / "libqoca-test-token.so", "");
    test::WriteFileBytes(root / "program" / "Services.ini", "");
    test::WriteFileBytes(root / "work" / "qoca-test-here.so", "");
    // With work as the current folder, qoca-test-here.so sits right there, so the lookups below
    // show it is not found through the current folder.
    ASSERT_EQ(::chdir((root / "work").c_str()), 0);

    // The .dll name is found through its lib-prefixed .so candidate in the program's folder.
    EXPECT_EQ(SearchModule("qoca-test-token.dll"), (root / "program" / "libqoca-test-token.so").string());
    EXPECT_EQ(SearchFile("Services.ini"), (root / "program" / "Services.ini").string());
    EXPECT_EQ(SearchModule("qoca-test-here.dll"), std::nullopt);
    EXPECT_EQ(SearchFile("qoca-test-here.so"), std::nullopt);
    // A name with a folder part is taken as it stands.
    EXPECT_EQ(SearchFile("./qoca-test-here.so"), "./qoca-test-here.so");
    // This relative name is taken as it stands, that is relative to work, where it does not exist.
    // It is not searched in the folders, even though program/Services.ini exists under the root.
    EXPECT_EQ(SearchFile("program/Services.ini"), std::nullopt);
    // An empty name finds nothing.
    EXPECT_EQ(SearchFile(""), std::nullopt);
}

} // namespace
} // namespace qo::platform
