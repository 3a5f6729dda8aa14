#include "platform/program_file.h"
#include "platform/version_record.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qo::platform {
namespace {

TEST(VersionRecordTest, IsFoundInAnyFileThatCarriesOne) {
    const auto folder = test::TempEnvironment::Current().Root();
    const VersionNumbers numbers{3, 14, 15, 926};
    test::WriteFileBytes(folder / "carrier.bin", "some leading bytes" + MakeVersionNote(numbers) + "and more");
    EXPECT_EQ(ReadVersionRecord((folder / "carrier.bin").string()), numbers);

    // A note of another type with our name is no version record.
    std::string other = MakeVersionNote(numbers);
    other[8] ^= 1;
    test::WriteFileBytes(folder / "other.bin", other);
    EXPECT_EQ(ReadVersionRecord((folder / "other.bin").string()), std::nullopt);

    test::WriteFileBytes(folder / "plain.txt", "no record here");
    EXPECT_EQ(ReadVersionRecord((folder / "plain.txt").string()), std::nullopt);
    EXPECT_EQ(ReadVersionRecord((folder / "missing").string()), std::nullopt);
    // An ELF file without the note: the test program itself.
    EXPECT_EQ(ReadVersionRecord(RunningExecutablePath()), std::nullopt);
}

} // namespace
} // namespace qo::platform
