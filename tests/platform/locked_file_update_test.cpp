#include "platform/locked_file_update.h"
#include "platform/platform_error.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadFileBytes;
using test::WriteFileBytes;
using ::testing::ElementsAre;

FileChange Replace(std::string bytes) {
    return [bytes](std::optional<std::string_view>) {
        return std::optional(bytes);
    };
}

class LockedFileUpdateTest : public ::testing::Test {
protected:
    fs::path folder_ = test::TempEnvironment::Current().Root() / "a" / "b";
    fs::path file_ = folder_ / "store.ini";
};

TEST_F(LockedFileUpdateTest, CreatesTheFoldersAndTheFileAndLeavesOnlyTheLockBeside) {
    std::optional<std::string> seen = "not called";
    UpdateFileLocked(file_, 0600, [&](std::optional<std::string_view> current) {
        seen = current ? std::optional<std::string>(*current) : std::nullopt;
        return std::optional<std::string>("new");
    });
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_EQ(ReadFileBytes(file_), "new");
    EXPECT_THAT(FolderEntries(folder_), ElementsAre("store.ini", "store.ini.lock"));

    UpdateFileLocked(file_, 0600, [&](std::optional<std::string_view> current) {
        seen = std::string(*current);
        return std::optional<std::string>(std::string(*current) + "er");
    });
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(ReadFileBytes(file_), "newer");
}

TEST_F(LockedFileUpdateTest, NoChangeWritesNothing) {
    WriteFileBytes(file_, "as it is");
    struct stat before, after;
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    UpdateFileLocked(file_, 0600, [](std::optional<std::string_view>) { return std::optional<std::string>(); });
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(LockedFileUpdateTest, EveryVersionIsYoungerThanTheOneItReplaces) {
    // Writes within one tick of the file system's clock still get distinct modification times.
    timespec previous{};
    for (int n = 0; n < 20; ++n) {
        UpdateFileLocked(file_, 0600, Replace("same size"));
        struct stat info;
        ASSERT_EQ(::stat(file_.c_str(), &info), 0);
        const bool younger = info.st_mtim.tv_sec > previous.tv_sec ||
                             (info.st_mtim.tv_sec == previous.tv_sec && info.st_mtim.tv_nsec > previous.tv_nsec);
        EXPECT_TRUE(younger) << "write " << n;
        previous = info.st_mtim;
    }
}

TEST_F(LockedFileUpdateTest, AWriteThatFailsLeavesTheOldFileWhole) {
    WriteFileBytes(file_, "old content");
    // A file size limit makes the temporary file's write fail, whatever the user's rights (tests run as root).
    const std::vector<int> codes = test::RunInChildProcesses(1, [&](int) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            UpdateFileLocked(file_, 0600, Replace("new content that is too long"));
        } catch (const PlatformError& error) {
            return std::string(error.what()).find(file_.string()) != std::string::npos ? 0 : 2;
        }
        return 1;
    });
    EXPECT_THAT(codes, ElementsAre(0));
    EXPECT_EQ(ReadFileBytes(file_), "old content");
    EXPECT_THAT(FolderEntries(folder_), ElementsAre("store.ini", "store.ini.lock"));
}

TEST_F(LockedFileUpdateTest, AChangeThatThrowsWritesNothing) {
    WriteFileBytes(file_, "old content");
    EXPECT_THROW(UpdateFileLocked(file_, 0600,
                                  [](std::optional<std::string_view>) -> std::optional<std::string> {
                                      throw PlatformError("malformed");
                                  }),
                 PlatformError);
    EXPECT_EQ(ReadFileBytes(file_), "old content");
}

TEST_F(LockedFileUpdateTest, AFolderThatIsAFileIsReported) {
    WriteFileBytes(folder_, "a file where a folder should be");
    EXPECT_THROW(UpdateFileLocked(file_, 0600, Replace("x")), PlatformError);
    EXPECT_THROW(UpdateFileLocked(folder_ / "deeper" / "x.ini", 0600, Replace("x")), PlatformError);
    EXPECT_EQ(ReadFileBytes(folder_), "a file where a folder should be");
}

} // namespace
} // namespace qo::platform
