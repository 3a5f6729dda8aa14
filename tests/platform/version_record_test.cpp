#include "platform/program_file.h"
#include "platform/version_record.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <cstring>
#include <elf.h>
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

// A 64-bit ELF image without section headers whose program headers name the given note segments, each
// as (alignment, bytes); the segments follow the headers in that order.
std::string ElfWithNoteSegments(const std::vector<std::pair<std::uint64_t, std::string>>& segments) {
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = static_cast<Elf64_Half>(segments.size() + 1);
    std::string table;
    std::string body;
    std::uint64_t offset = sizeof header + (segments.size() + 1) * sizeof(Elf64_Phdr);
    const auto addSegment = [&](std::uint32_t type, std::uint64_t alignment, const std::string& bytes) {
        Elf64_Phdr segment{};
        segment.p_type = type;
        segment.p_offset = offset + body.size();
        segment.p_filesz = bytes.size();
        segment.p_align = alignment;
        table.append(reinterpret_cast<const char*>(&segment), sizeof segment);
        body += bytes;
    };
    addSegment(PT_LOAD, 4096, "code");
    for (const auto& [alignment, bytes] : segments) {
        addSegment(PT_NOTE, alignment, bytes);
    }
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + table + body;
}

TEST(VersionRecordTest, IsFoundInTheNoteSegmentsOfAnElfFile) {
    const auto folder = test::TempEnvironment::Current().Root();
    const VersionNumbers numbers{1, 2, 3, 4};
    // A note padded to 8 bytes (name "GNU", 5 bytes of description) in a segment of its own, then a segment
    // with a build-id-like note before ours.
    std::string property("\x04\0\0\0\x05\0\0\0\x05\0\0\0GNU\0\0\0\0\0"
                         "abcde\0\0\0",
                         32);
    std::string buildId("\x04\0\0\0\x04\0\0\0\x03\0\0\0GNU\0wxyz", 20);
    test::WriteFileBytes(folder / "program",
                         ElfWithNoteSegments({{8, property}, {4, buildId + MakeVersionNote(numbers)}}));
    EXPECT_EQ(ReadVersionRecord((folder / "program").string()), numbers);

    // In an ELF file only the note segments count: the note's bytes elsewhere are no record.
    test::WriteFileBytes(folder / "loose", ElfWithNoteSegments({{4, buildId}}) + MakeVersionNote(numbers));
    EXPECT_EQ(ReadVersionRecord((folder / "loose").string()), std::nullopt);
    // Headers that point beyond the end of the file.
    std::string cut = ElfWithNoteSegments({{4, MakeVersionNote(numbers)}});
    cut.resize(cut.size() - 8);
    test::WriteFileBytes(folder / "cut", cut);
    EXPECT_EQ(ReadVersionRecord((folder / "cut").string()), std::nullopt);
}

} // namespace
} // namespace qo::platform
