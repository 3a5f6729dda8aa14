/*
 * Tests the path helpers on Linux paths, including a leading "//" that is kept as a root of its
 * own. Pure text functions are checked against tables. ForceFolders, GetLongFolderPath,
 * GetDisplayName and DirectoryExists are checked against real files, folders and links built in a
 * temporary folder.
 */
#include "common/path_helpers.h"
#include "support/temp_environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;

// A trailing "/" is added unless the path is empty or already ends in one. Repeated slashes are
// collapsed only after a leading "//", so "/usr//lib" keeps its double slash.
TEST(PathHelpers, NormalizeFolder) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"/usr/lib", "/usr/lib/"},
        {"/usr/lib/", "/usr/lib/"},
        {"a", "a/"},         // no drive letters on Linux: a one-letter folder is a folder
        {"data:", "data:/"}, // nor drives: a colon is part of a name
        {"/usr//lib", "/usr//lib/"},
        {"//srv//share//dir", "//srv/share/dir/"},
        {"//srv/share//", "//srv/share/"}, // collapsed before the last character is looked at
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeFolder(c.path), c.expected) << c.path;
    }
}

// Level n returns the text before the (n+1)-th slash, or the whole path when there are fewer. A
// leading "//" counts as part of the first component, so level 0 of "//srv/share/dir" is "//srv".
// A negative level gives "".
TEST(PathHelpers, GetPathPrefix) {
    const struct {
        const char* path;
        int level;
        const char* expected;
    } cases[] = {
        {"/a/b/c", 0, ""},
        {"/a/b/c", 1, "/a"},
        {"/a/b/c", 2, "/a/b"},
        {"/a/b/c", 3, "/a/b/c"},
        {"/a/b/c", 9, "/a/b/c"},
        {"/a/b/c/", 3, "/a/b/c"},
        {"/a/b/c/", 4, "/a/b/c/"},
        {"rel/x", 0, "rel"},
        {"/a", -1, ""},
        {"//srv/share/dir", 0, "//srv"},
        {"//srv/share/dir", 1, "//srv/share"},
        {"//srv/share/dir", 2, "//srv/share/dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPathPrefix(c.path, c.level), c.expected) << c.path << " level " << c.level;
    }
}

// n counts from 1 and the result is a 0-based position. n below 1, too few occurrences, or empty
// text give -1.
TEST(PathHelpers, NthCharPosAndCountChar) {
    const struct {
        const char* text;
        int n;
        int expected;
    } cases[] = {
        {"/a/b", 0, -1}, {"/a/b", -2, -1}, {"/a/b", 1, 1}, {"/a/b", 2, 3}, {"/a/b", 3, -1}, {"", 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NthCharPos('/', c.text, c.n), c.expected) << c.text << " n " << c.n;
    }
    EXPECT_EQ(CountChar('/', "//a/b/"), 4);
    EXPECT_EQ(CountChar('x', ""), 0);
}

// Only a dot inside the last component counts, and not a leading one, so ".profile" and
// "/x.d/file" have no extension. ChangeFileExt then appends instead of replacing.
TEST(PathHelpers, FileExtensions) {
    const struct {
        const char* name;
        const char* extension;
        const char* changed; // to ".log"
    } cases[] = {
        {"qoca", "", "qoca.log"},         {"a.txt", ".txt", "a.log"},         {"a.tar.gz", ".gz", "a.tar.log"},
        {".profile", "", ".profile.log"}, {"/x.d/file", "", "/x.d/file.log"}, {"/x.d/.hidden", "", "/x.d/.hidden.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.name), c.extension) << c.name;
        EXPECT_EQ(ChangeFileExt(c.name, ".log"), c.changed) << c.name;
    }
    // An empty new extension removes only the last extension.
    EXPECT_EQ(ChangeFileExt("a.b.c", ""), "a.b");
}

TEST(PathHelpers, EscapeBlanks) {
    // Each space becomes "%20" separately, so two spaces give two escapes.
    EXPECT_EQ(EscapeBlanks(" a  b "), "%20a%20%20b%20");
}

// Each missing level is created, with or without a trailing "/". Folders that already exist, and
// the empty path, count as success.
TEST(PathHelpers, ForceFoldersCreatesEveryMissingLevel) {
    test::TempDir dir;
    EXPECT_TRUE(ForceFolders(dir.Folder() + "a/b/c/"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b" / "c"));
    EXPECT_TRUE(ForceFolders(dir.Folder() + "a/b/c")) << "existing folders are no failure";
    EXPECT_TRUE(ForceFolders(dir.Folder() + "a/d")) << "the last component without a trailing /";
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "d"));
    EXPECT_TRUE(ForceFolders(""));
}

TEST(PathHelpers, ForceFoldersCreatesTheFirstFolderOfARelativePath) {
    test::TempDir dir;
    // The working directory is switched to the temporary folder so the relative path is created
    // inside it.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(ForceFolders("rel/x/y"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "rel" / "x" / "y"));
}

// A file standing where a folder is needed makes the call fail, and no folder is created beneath
// that point.
TEST(PathHelpers, ForceFoldersStopsAtAFolderThatCannotBeCreated) {
    test::TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_FALSE(ForceFolders(dir.Folder() + "file/sub/deeper/"));
    EXPECT_FALSE(fs::exists(dir.Path() / "file" / "sub"));
}

TEST(PathHelpers, GetLongFolderPath) {
    test::TempDir dir;
    // The temporary folder is resolved first so the expected paths contain no link of their own
    // and match the fully resolved output.
    const fs::path real = fs::canonical(dir.Path());
    fs::create_directory(real / "target");
    fs::create_directory_symlink(real / "target", real / "link");
    std::ofstream(real / "file") << "x";
    const std::string base = real.string() + "/";

    // Links and ".." are resolved and a trailing "/" is kept. A missing path, a file, a "//" share
    // path and the empty string come back unchanged.
    EXPECT_EQ(GetLongFolderPath(base + "link"), base + "target");
    EXPECT_EQ(GetLongFolderPath(base + "link/"), base + "target/") << "the trailing / stays";
    EXPECT_EQ(GetLongFolderPath(base + "target/../link/"), base + "target/");
    EXPECT_EQ(GetLongFolderPath("/"), "/");
    for (const std::string& kept : {base + "missing/", base + "file", std::string("//srv/share/"), std::string()}) {
        EXPECT_EQ(GetLongFolderPath(kept), kept);
    }
}

// An existing file or folder is shown by its last component without a trailing "/"; a missing path
// comes back whole, and "/" stays "/".
TEST(PathHelpers, GetDisplayName) {
    test::TempDir dir;
    std::ofstream(dir.Path() / "qoca") << "x";
    fs::create_directory(dir.Path() / "folder");

    EXPECT_EQ(GetDisplayName(dir.Folder() + "qoca"), "qoca");
    EXPECT_EQ(GetDisplayName(dir.Folder() + "folder/"), "folder");
    EXPECT_EQ(GetDisplayName(dir.Folder() + "missing"), dir.Folder() + "missing");
    EXPECT_EQ(GetDisplayName("/"), "/");
}

// Only an existing directory counts; a file, a missing path and the empty string do not.
TEST(PathHelpers, DirectoryExists) {
    test::TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_TRUE(DirectoryExists(dir.Folder()));
    EXPECT_FALSE(DirectoryExists(dir.Folder() + "file"));
    EXPECT_FALSE(DirectoryExists(dir.Folder() + "missing"));
    EXPECT_FALSE(DirectoryExists(""));
}

} // namespace
} // namespace qo
