/*
 * Tests the helpers that work with Windows-style masks (ListFiles, DeleteFiles and FileSizeOf)
 * against a temporary folder built by the FileMasks fixture. It also tests IsFileInUse and
 * WaitWhileFileInUse against a lock held by a child process. Listings come back in name order and
 * leave out folders and dot-files, while FileSizeOf still sees dot-files.
 */
#include "common/file_helpers.h"
#include "support/child_file_lock.h"
#include "support/temp_environment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// A folder with files of several shapes, a dot-file and a sub-folder whose name looks like a file.
class FileMasks : public testing::Test {
protected:
    // Each file's content is its own name, so its size equals the length of the name, as
    // FileSizeOf checks below.
    void SetUp() override {
        for (const char* name : {"a.txt", "ab.txt", "b.TXT", "noext", "c.tar.gz", ".hidden.txt"}) {
            Write(name, name);
        }
        fs::create_directory(dir_.Path() / "sub.txt");
        Write("sub.txt/inner.txt", "inner");
    }

    void Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_.Path() / name, std::ios::binary) << content;
    }

    // Lists bare names with their extensions; the returned count must match the list, so every
    // case also checks the count.
    std::vector<std::string> Listed(const std::string& mask) {
        std::vector<std::string> list;
        const int count = ListFiles(Folder() + mask, &list, false, true);
        EXPECT_EQ(count, static_cast<int>(list.size())) << mask;
        return list;
    }

    std::string Folder() const { return dir_.Folder(); }

    test::TempDir dir_;
};

// "*" matches as "*.*" does, and "noext.*" matches a name with no extension. Extensions compare
// with case, and neither the sub-folder "sub.txt" nor the dot-file is listed, even when named
// exactly.
TEST_F(FileMasks, ListFilesFollowsTheWindowsMaskRules) {
    const struct {
        const char* mask;
        std::vector<std::string> expected;
    } cases[] = {
        {"*.*", {"a.txt", "ab.txt", "b.TXT", "c.tar.gz", "noext"}},
        {"*", {"a.txt", "ab.txt", "b.TXT", "c.tar.gz", "noext"}},
        {"*.txt", {"a.txt", "ab.txt"}},
        {"?.txt", {"a.txt"}},
        {"a*.t?t", {"a.txt", "ab.txt"}},
        {"noext.*", {"noext"}},
        {"c.*", {"c.tar.gz"}},
        {"*.gz", {"c.tar.gz"}},
        {"a.txt", {"a.txt"}},
        {"sub.txt", {}},
        {".hidden.txt", {}},
        {"missing*", {}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Listed(c.mask), ElementsAreArray(c.expected)) << c.mask;
    }
    EXPECT_THAT(Listed("missing-folder/*.*"), IsEmpty());
}

// A true third argument adds the folder, and a false fourth drops only the last extension, so
// "c.tar.gz" becomes "c.tar". The stale entry is replaced, and a null list still gets the count.
TEST_F(FileMasks, ListFilesWithPathWithoutExtensionAndWithoutList) {
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(ListFiles(Folder() + "*.gz", &list, true, false), 1);
    EXPECT_THAT(list, ElementsAre(Folder() + "c.tar"));
    EXPECT_EQ(ListFiles(Folder() + "*.*", nullptr, true, true), 5);
}

// After chdir, the relative mask "sub.txt/../?.txt" resolves to the fixture folder, and the listed
// path comes back absolute with the ".." removed.
TEST_F(FileMasks, ARelativeMaskIsTakenFromTheCurrentFolder) {
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    std::vector<std::string> list;
    EXPECT_EQ(ListFiles("sub.txt/../?.txt", &list, true, true), 1);
    EXPECT_THAT(list, ElementsAre(fs::current_path().string() + "/a.txt"));
}

TEST_F(FileMasks, DeleteFilesLeavesSubFoldersAndDotFiles) {
    EXPECT_TRUE(DeleteFiles(Folder() + "*.*"));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
        left.push_back(fs::relative(entry.path(), dir_.Path()).string());
    }
    std::ranges::sort(left);
    EXPECT_THAT(left, ElementsAre(".hidden.txt", "sub.txt", "sub.txt/inner.txt"));
}

// DeleteFiles returns false only when no name matches. A match made only of a folder still counts
// as success though nothing is removed, and "*.txt" leaves "b.TXT" because the match keeps case.
TEST_F(FileMasks, DeleteFilesResult) {
    EXPECT_FALSE(DeleteFiles(Folder() + "*.none")) << "nothing matches";
    EXPECT_TRUE(DeleteFiles(Folder() + "sub*")) << "every match skipped";
    EXPECT_TRUE(fs::exists(dir_.Path() / "sub.txt" / "inner.txt"));
    EXPECT_TRUE(DeleteFiles(Folder() + "*.txt"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "a.txt"));
    EXPECT_TRUE(fs::exists(dir_.Path() / "b.TXT"));
}

TEST_F(FileMasks, FileSizeOf) {
    EXPECT_EQ(FileSizeOf(Folder() + "a.txt"), 5);
    EXPECT_EQ(FileSizeOf(Folder() + "*.gz"), 8);
    EXPECT_EQ(FileSizeOf(Folder() + "a*"), 5) << "the first match in name order";
    EXPECT_EQ(FileSizeOf(Folder() + ".hidden.txt"), 11) << "the size is not a listing: dot-files count";
    EXPECT_EQ(FileSizeOf(Folder() + "sub.txt"), 0) << "a folder has no byte size";
    EXPECT_EQ(FileSizeOf(Folder() + "missing"), -1);
    EXPECT_EQ(FileSizeOf(Folder() + "missing*"), -1);
}

// 3 GiB is 3221225472 bytes, more than a 32-bit int holds, so the size must come back as a 64-bit
// value.
TEST_F(FileMasks, FileSizeOfAFileLargerThan2GiB) {
    const std::int64_t size = 3LL * 1024 * 1024 * 1024;
    std::ofstream(dir_.Path() / "big");
    fs::resize_file(dir_.Path() / "big", static_cast<std::uintmax_t>(size)); // sparse: takes no space
    EXPECT_EQ(FileSizeOf(Folder() + "big"), size);
}

// ChildFileLock holds the lock from another process; a missing file and an unlocked file are both
// reported as not in use.
TEST(FileInUse, ALockHeldByAnotherProcessMakesTheFileInUse) {
    test::TempDir dir;
    const std::string file = dir.Folder() + "held";
    EXPECT_FALSE(IsFileInUse(file)) << "a missing file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(IsFileInUse(file));

    test::ChildFileLock holder(file);
    EXPECT_TRUE(IsFileInUse(file));
    EXPECT_TRUE(IsFileInUse(file)) << "the test itself must not keep or break the other lock";
    holder.Release();
    EXPECT_FALSE(IsFileInUse(file));
}

// The holder releases after 500 ms and the wait polls every 50 ms with no limit, so the wait must
// end near 500 ms. The bounds of 350 and 3000 ms leave room for timing around that.
TEST(FileInUse, WaitReturnsWhenTheHolderReleases) {
    test::TempDir dir;
    const std::string file = dir.Folder() + "held";
    test::ChildFileLock holder(file, milliseconds(500));

    const auto start = steady_clock::now();
    WaitWhileFileInUse(file, 50, 0); // no limit
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(350));
    EXPECT_LT(waited, milliseconds(3000));
    EXPECT_FALSE(IsFileInUse(file));
}

TEST(FileInUse, WaitGivesUpOnceTheLimitIsExceeded) {
    test::TempDir dir;
    const std::string file = dir.Folder() + "held";
    test::ChildFileLock holder(file);

    const auto start = steady_clock::now();
    WaitWhileFileInUse(file, 100, 300); // sleeps 4 times: 400 ms is the first total above 300
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(400));
    EXPECT_LT(waited, milliseconds(1500));
    EXPECT_TRUE(IsFileInUse(file));
}

// A missing file makes the wait return before its first 1000 ms sleep, hence the 500 ms bound.
TEST(FileInUse, WaitForAMissingFileReturnsAtOnce) {
    test::TempDir dir;
    const auto start = steady_clock::now();
    WaitWhileFileInUse(dir.Folder() + "missing", 1000, 0);
    EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

} // namespace
} // namespace qo
