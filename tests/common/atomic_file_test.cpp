#include "common/atomic_file.h"

#include "common/qo_exception.h"
#include "support/temp_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    const mode_t oldMask = ::umask(022);
    ReplaceFileAtomically(file, std::string("first\0line", 10));
    ::umask(oldMask);
    EXPECT_EQ(std::string("first\0line", 10), Read(file));
    EXPECT_EQ(0644u, ModeOf(file));

    ASSERT_EQ(0, ::chmod(file.c_str(), 0600));
    ReplaceFileAtomically(file, "second");
    EXPECT_EQ("second", Read(file));
    EXPECT_EQ(0600u, ModeOf(file));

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

TEST(AtomicFileTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
    const test::TempDir dir;
    EXPECT_THROW(ReplaceFileAtomically(dir.Path() / "missing" / "file.txt", "x"), QOException);

    // A folder where the file should be: the rename fails after the temporary file was written.
    const auto folder = dir.Path() / "taken";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inside") << "kept";
    EXPECT_THAT([&] { ReplaceFileAtomically(folder, "x"); },
                testing::ThrowsMessage<QOException>(testing::HasSubstr("Cannot replace \"" + folder.string() + "\"")));
    EXPECT_EQ("kept", Read(folder / "inside"));
    EXPECT_EQ(1u, EntriesIn(dir.Path()));
}

} // namespace
} // namespace qo
