/*
 * Checks ReplaceFileAtomically on real files in a temporary folder. It covers the bytes written,
 * the permission bits of new and replaced files, following a symbolic link, keeping the owner and
 * a modification time later than the old file's. It also checks that a failure throws QOException
 * without leaving a temporary file behind.
 */
#include "common/atomic_file.h"

#include "common/qo_exception.h"
#include "support/temp_environment.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <fstream>

namespace qo {
namespace {

std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(file.c_str(), &info));
    return info.st_mode & 07777;
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFileTest, CreatesAndReplacesKeepingTheModeOfTheReplacedFile) {
    const test::TempDir dir;
    const auto file = dir.Path() / "secrets.ini";
    // A known mask makes the new file's mode predictable: 0666 with the 022 bits cleared gives
    // 0644.
    const mode_t oldMask = ::umask(022);
    ReplaceFileAtomically(file, std::string("first\0line", 10));
    ::umask(oldMask);
    EXPECT_EQ(std::string("first\0line", 10), Read(file));
    EXPECT_EQ(0644u, ModeOf(file));

    ASSERT_EQ(0, ::chmod(file.c_str(), 0600));
    ReplaceFileAtomically(file, "second");
    EXPECT_EQ("second", Read(file));
    EXPECT_EQ(0600u, ModeOf(file));

    // An explicit mode overrides the mode kept from the replaced file.
    ReplaceFileAtomically(file, "", 0640);
    EXPECT_EQ("", Read(file));
    EXPECT_EQ(0640u, ModeOf(file));
    EXPECT_EQ(1u, EntriesIn(dir.Path())) << "no temporary file left";
}

TEST(AtomicFileTest, FollowsASymbolicLink) {
    const test::TempDir dir;
    const auto target = dir.Path() / "real.txt";
    const auto link = dir.Path() / "link.txt";
    std::ofstream(target) << "old";
    std::filesystem::create_symlink(target, link);
    ReplaceFileAtomically(link, "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("new", Read(target));
}

TEST(AtomicFileTest, KeepsTheOwnerAndIsYoungerThanTheFileItReplaces) {
    const test::TempDir dir;
    const auto file = dir.Path() / "state.xml";
    std::ofstream(file) << "old";
    // A version from the future (a clock set back since): its replacement still counts as newer.
    timespec later;
    ::clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 3600;
    // The old file's modification time is set an hour ahead of now, while UTIME_OMIT leaves its
    // access time as it was.
    const timespec times[2] = {{0, UTIME_OMIT}, later};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
    const bool root = ::geteuid() == 0;
    if (root) {
        // Changing the owner needs root; without it the replacement is only expected to belong to
        // the running user.
        ASSERT_EQ(0, ::chown(file.c_str(), 65534, 65534));
    }
    ReplaceFileAtomically(file, "new");
    struct stat info {};
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    // Compared in nanoseconds, so the new time must beat the future one and not only the current
    // clock.
    EXPECT_GT(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, later.tv_sec * 1000000000LL + later.tv_nsec);
    EXPECT_EQ(info.st_uid, root ? 65534u : ::geteuid());
}

TEST(AtomicFileTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
    const test::TempDir dir;
    // A missing parent folder must make the call throw.
    EXPECT_THROW(ReplaceFileAtomically(dir.Path() / "missing" / "file.txt", "x"), QOException);

    // A folder where the file should be: the rename fails after the temporary file was written.
    const auto folder = dir.Path() / "taken";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inside") << "kept";
    EXPECT_THAT([&] { ReplaceFileAtomically(folder, "x"); },
                testing::ThrowsMessage<QOException>(testing::HasSubstr("Cannot replace \"" + folder.string() + "\"")));
    EXPECT_EQ("kept", Read(folder / "inside"));
    // Only the folder itself remains, so the temporary file was removed after the failed rename.
    EXPECT_EQ(1u, EntriesIn(dir.Path()));
}

} // namespace
} // namespace qo
