/*
 * Tests ParsedFileCache, which returns a file's parsed form and parses again only when the file
 * has changed in inode, size or content, even when its modification time has not moved. The global
 * parses counter is reset by the fixture constructor and counts CountingParse calls, so each test
 * can tell a cache hit from a reparse. A parse failure or a path that cannot be examined yields
 * nullptr and one report per file version through the problem recorder.
 */
#include "platform/parsed_file_cache.h"
#include "support/file_fixtures.h"
#include "support/store_problem_recorder.h"
#include "support/temp_environment.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Incremented by every CountingParse call; shared by all tests and zeroed in the fixture
// constructor.
int parses = 0;

std::string CountingParse(std::string bytes, const fs::path& file) {
    ++parses;
    // Text starting with bad stands for a damaged file. The thrown PlatformError carries the path
    // and the content, which the damage test looks for in the reported problem.
    if (bytes.starts_with("bad")) {
        throw PlatformError(file.string() + ": " + bytes);
    }
    return bytes;
}

// Gives the file a modification time long enough ago that its identity can be trusted.
void Settle(const fs::path& file, long secondsAgo = 60) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // UTIME_OMIT leaves the access time alone, so only the modification time moves back; the fixed
    // nanosecond part keeps two Settle calls within one second equal.
    const timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - secondsAgo, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ParsedFileCacheTest : public ::testing::Test {
protected:
    ParsedFileCacheTest() { parses = 0; }

    fs::path file_ = test::TempEnvironment::Current().Root() / "store.txt";
    ParsedFileCache<std::string> cache_{&CountingParse};
};

TEST_F(ParsedFileCacheTest, ParsesAgainOnlyWhenTheFileChanged) {
    // A file that does not exist yet reads as nullptr, not as an error.
    EXPECT_EQ(cache_.Get(file_), nullptr);

    test::WriteFileBytes(file_, "one");
    EXPECT_EQ(*cache_.Get(file_), "one");
    EXPECT_EQ(*cache_.Get(file_), "one");
    // Two reads of the same fresh version parse once.
    EXPECT_EQ(parses, 1);
    // Moving the time back counts as a change: one more parse, then hits again.
    Settle(file_);
    EXPECT_EQ(*cache_.Get(file_), "one");
    EXPECT_EQ(*cache_.Get(file_), "one");
    EXPECT_EQ(parses, 2);

    // Replaced by rename with the same size: another inode.
    const fs::path replacement = file_.string() + ".new";
    test::WriteFileBytes(replacement, "two");
    fs::rename(replacement, file_);
    EXPECT_EQ(*cache_.Get(file_), "two");
    EXPECT_EQ(parses, 3);

    // Rewritten in place by someone else: another size.
    std::ofstream(file_, std::ios::app) << "!";
    EXPECT_EQ(*cache_.Get(file_), "two!");
    EXPECT_EQ(parses, 4);

    fs::remove(file_);
    // After removal the file reads as missing instead of returning the last parse.
    EXPECT_EQ(cache_.Get(file_), nullptr);
}

TEST_F(ParsedFileCacheTest, ARecentRewriteInPlaceThatKeepsSizeAndTimeIsSeen) {
    // A file system with a coarse clock: both versions carry the same modification time.
    test::WriteFileBytes(file_, "first");
    Settle(file_, 1);
    EXPECT_EQ(*cache_.Get(file_), "first");
    // The size stays five bytes and Settle gives the same recent time again, so only the content
    // tells the versions apart, and the cache must still notice.
    std::fstream(file_, std::ios::in | std::ios::out | std::ios::binary) << "FIRST";
    Settle(file_, 1);
    EXPECT_EQ(*cache_.Get(file_), "FIRST");
}

TEST_F(ParsedFileCacheTest, ADamagedFileReadsAsMissingAndIsReportedOncePerVersion) {
    test::StoreProblemRecorder problems;
    test::WriteFileBytes(file_, "bad one");
    Settle(file_);
    EXPECT_EQ(cache_.Get(file_), nullptr);
    EXPECT_EQ(cache_.Get(file_), nullptr);
    // Both reads returned nullptr, but the recorder holds one problem, because a failed version is
    // not reported twice.
    EXPECT_THAT(problems.Take(), ElementsAre(HasSubstr(file_.string() + ": bad one")));

    // New content and a new size make a new version, which is reported once more.
    test::WriteFileBytes(file_, "bad two!");
    EXPECT_EQ(cache_.Get(file_), nullptr);
    EXPECT_EQ(cache_.Get(file_), nullptr);
    EXPECT_THAT(problems.Take(), ElementsAre(HasSubstr("bad two!")));

    test::WriteFileBytes(file_, "good");
    EXPECT_EQ(*cache_.Get(file_), "good");
    // A good version parses and reports nothing.
    EXPECT_TRUE(problems.Take().empty());

    // A file that cannot even be examined: a link that points at itself.
    const fs::path loop = file_.parent_path() / "loop";
    // The link points at itself, so examining the path fails, and this too is reported once for
    // the two reads.
    fs::create_symlink(loop, loop);
    EXPECT_EQ(cache_.Get(loop), nullptr);
    EXPECT_EQ(cache_.Get(loop), nullptr);
    EXPECT_THAT(problems.Take(), ElementsAre(HasSubstr(loop.string())));
}

} // namespace
} // namespace qo::platform
