/*
 * Exercises UpdateFileLocked(path, mode, change). change gets the current bytes, or nothing when
 * the file is missing, and returns the new bytes or nothing to leave the file alone. The tests
 * show missing folders being created and a .lock file left beside the store. Writes go through a
 * temporary file, so a failed or killed write leaves the old file whole. A killed writer's
 * temporary file is private and the next writer removes it. The mode argument applies to a new
 * file and to a store that was a link, while an existing file keeps its own mode.
 */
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
    // Ignores the current contents and always returns the same bytes; the lambda holds its own
    // copy of them.
    return [bytes](std::optional<std::string_view>) {
        return std::optional(bytes);
    };
}

class LockedFileUpdateTest : public ::testing::Test {
protected:
    // Two levels that do not exist yet, so the first update must create both.
    fs::path folder_ = test::TempEnvironment::Current().Root() / "a" / "b";
    fs::path file_ = folder_ / "store.ini";
};

TEST_F(LockedFileUpdateTest, CreatesTheFoldersAndTheFileAndLeavesOnlyTheLockBeside) {
    // Starts non-empty, so finding nullopt afterwards proves the change ran and saw no file.
    std::optional<std::string> seen = "not called";
    UpdateFileLocked(file_, 0600, [&](std::optional<std::string_view> current) {
        seen = current ? std::optional<std::string>(*current) : std::nullopt;
        return std::optional<std::string>("new");
    });
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_EQ(ReadFileBytes(file_), "new");
    // No temporary file is left after a successful write.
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
    // The same inode shows the file was neither rewritten nor replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(LockedFileUpdateTest, EveryVersionIsYoungerThanTheOneItReplaces) {
    // Writes within one tick of the file system's clock still get distinct modification times.
    timespec previous{};
    // Twenty same-size writes in a row. The time must grow strictly, comparing seconds and then
    // nanoseconds.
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
        // Ignoring SIGXFSZ turns the oversized write into an error instead of killing the child.
        // Exit 0 means a PlatformError naming the file, 2 means one without the path, and 1 means
        // no error at all.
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
    // The failed temporary file is removed as well.
    EXPECT_THAT(FolderEntries(folder_), ElementsAre("store.ini", "store.ini.lock"));
}

TEST_F(LockedFileUpdateTest, AChangeThatThrowsWritesNothing) {
    WriteFileBytes(file_, "old content");
    EXPECT_THROW(UpdateFileLocked(file_, 0600,
                                  [](std::optional<std::string_view>) -> std::optional<std::string> {
                                      throw PlatformError("malformed");
                                  }),
                 PlatformError);
    // The exception reaches the caller and the old bytes stay.
    EXPECT_EQ(ReadFileBytes(file_), "old content");
}

TEST_F(LockedFileUpdateTest, AFolderThatIsAFileIsReported) {
    WriteFileBytes(folder_, "a file where a folder should be");
    // Both a store directly in the blocked folder and one deeper below it fail, and the blocking
    // file stays as it was.
    EXPECT_THROW(UpdateFileLocked(file_, 0600, Replace("x")), PlatformError);
    EXPECT_THROW(UpdateFileLocked(folder_ / "deeper" / "x.ini", 0600, Replace("x")), PlatformError);
    EXPECT_EQ(ReadFileBytes(folder_), "a file where a folder should be");
}

unsigned ModeOf(const fs::path& path) {
    struct stat info;
    // lstat reports a link itself rather than its target. 0 means the path could not be examined,
    // and the mask keeps the permission and special bits.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(LockedFileUpdateTest, AWriterKilledWhileWritingLeavesAPrivateTemporaryFileThatTheNextWriterRemoves) {
    ::umask(022);
    WriteFileBytes(file_, "shared settings");
    ::chmod(file_.c_str(), 0644);
    // The file size limit kills the writer (SIGXFSZ) in the middle of writing its temporary file.
    const std::vector<int> codes = test::RunInChildProcesses(1, [&](int) {
        // The default action kills the child once its temporary file passes 4096 bytes, well short
        // of the 10009 bytes being written. Core dumps are switched off first.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        UpdateFileLocked(file_, 0600, Replace("Password=" + std::string(10000, 's')));
        return 0;
    });
    // The child's exit code reports the signal as 128 plus its number.
    ASSERT_EQ(codes.front(), 128 + SIGXFSZ);
    std::vector<std::string> left = FolderEntries(folder_);
    ASSERT_EQ(left.size(), 3u) << "the killed writer leaves its temporary file";
    const fs::path temporary = folder_ / left.front();
    // Besides the store and its lock, the dead writer left one file named after the store with a
    // leading dot.
    EXPECT_TRUE(left.front().starts_with(".store.ini.")) << left.front();
    EXPECT_EQ(ModeOf(temporary), 0600u) << "readable by others while it was written";
    EXPECT_EQ(ReadFileBytes(file_), "shared settings");

    // A temporary file of a process that still runs is another writer's, and stays.
    const fs::path running = folder_ / (".store.ini." + std::to_string(::getpid()) + ".0.1.tmp");
    WriteFileBytes(running, "in use");
    UpdateFileLocked(file_, 0600, Replace("next"));
    EXPECT_THAT(FolderEntries(folder_), ElementsAre(running.filename().string(), "store.ini", "store.ini.lock"));
    // The existing store keeps its 0644 rather than taking the 0600 passed in.
    EXPECT_EQ(ModeOf(file_), 0644u);
}

TEST_F(LockedFileUpdateTest, AStoreThatIsALinkIsReplacedByAFileWithTheStoresOwnMode) {
    ::umask(022);
    const fs::path target = folder_ / "elsewhere.txt";
    WriteFileBytes(target, "content");
    ::chmod(target.c_str(), 0644);
    fs::create_symlink(target, file_);
    UpdateFileLocked(file_, 0600, [](std::optional<std::string_view> current) {
        return std::optional(std::string(current.value_or("")) + " and more");
    });
    EXPECT_FALSE(fs::is_symlink(file_));
    EXPECT_EQ(ReadFileBytes(file_), "content and more");
    // The link becomes a regular file with the 0600 passed in, not the target's 0644. The target
    // was read for the change but is itself untouched.
    EXPECT_EQ(ModeOf(file_), 0600u);
    EXPECT_EQ(ReadFileBytes(target), "content");
}

TEST_F(LockedFileUpdateTest, NewFoldersAreAsOpenAsTheStoreTheyHold) {
    ::umask(022);
    // Under umask 022, a 0600 store gets 0700 folders and a 0644 store gets 0755 folders, and
    // every new level gets the same mode.
    const std::pair<unsigned, unsigned> cases[] = {{0600, 0700}, {0644, 0755}};
    for (const auto& [fileMode, folderMode] : cases) {
        const fs::path top = folder_ / std::to_string(fileMode);
        UpdateFileLocked(top / "deeper" / "store.reg", fileMode, Replace("x"));
        EXPECT_EQ(ModeOf(top), folderMode) << fileMode;
        EXPECT_EQ(ModeOf(top / "deeper"), folderMode) << fileMode;
        EXPECT_EQ(ModeOf(top / "deeper" / "store.reg"), fileMode);
    }
}

} // namespace
} // namespace qo::platform
