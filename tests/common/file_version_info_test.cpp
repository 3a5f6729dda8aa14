/*
 * Tests how ReadFileVersionInfo fills a TFileVersionInfo from a file's embedded version record and
 * from the kind of file it is, and how FileTypeName and FileTypeTextOf turn a path or a pair of
 * type codes into text. MakeElf builds small 64-bit ELF images in memory. The VersionInfo fixture
 * writes those images, or plain bytes, into a temporary folder and reads them back. Read starts
 * from a record with stale fields, so each whole-record comparison also shows that those values
 * are cleared. The record bytes come from platform::MakeVersionNote and are either embedded among
 * other bytes or placed as an ELF note.
 */
#include "common/file_version_info.h"
#include "platform/version_record.h"
#include "support/temp_environment.h"

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qo {
namespace {

namespace fs = std::filesystem;

// Appends the raw object representation of value in host byte order, so the ELF structures land in
// the file exactly as laid out in memory.
template <typename T> void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A minimal 64-bit ELF file laid out as the linker does: its header, an optional program-interpreter
// segment, and the given note bytes in one note section, which a linked file (not an object file) also
// lists as a note segment.
std::string MakeElf(std::uint16_t type, bool withInterpreter, const std::string& note) {
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = type;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    // Relocatable object files (ET_REL) get no program headers, so their note is reachable only
    // through the section header table.
    const bool linked = type != ET_REL;
    // Example: ET_DYN with an interpreter gives 2 program headers, ET_EXEC without one gives 1,
    // and ET_REL gives 0, which also makes e_phoff 0.
    header.e_phnum = (withInterpreter ? 1 : 0) + (linked ? 1 : 0);
    header.e_phoff = header.e_phnum > 0 ? sizeof(Elf64_Ehdr) : 0;
    // The note bytes follow the header and program headers directly; with two program headers this
    // is 64 + 2 * 56 = 176.
    const std::uint64_t noteOffset = sizeof(Elf64_Ehdr) + header.e_phnum * sizeof(Elf64_Phdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    // Section 0 must be the null section, so the note section is the second of the two entries.
    header.e_shnum = 2;
    // The section header table is placed after the note bytes, which is the order in which the
    // headers are appended below.
    header.e_shoff = noteOffset + note.size();

    std::string file;
    Append(file, header);
    if (withInterpreter) {
        // Only its type is set: the presence of a PT_INTERP entry is what separates a
        // position-independent program from a shared library in the cases below.
        Elf64_Phdr interpreter{};
        interpreter.p_type = PT_INTERP;
        Append(file, interpreter);
    }
    if (linked) {
        Elf64_Phdr noteSegment{};
        noteSegment.p_type = PT_NOTE;
        noteSegment.p_offset = noteOffset;
        noteSegment.p_filesz = note.size();
        noteSegment.p_align = 4;
        Append(file, noteSegment);
    }
    file += note;
    // The null section header must come first, ahead of the note section header that points back
    // at noteOffset.
    Append(file, Elf64_Shdr{});
    Elf64_Shdr notes{};
    notes.sh_type = SHT_NOTE;
    notes.sh_offset = noteOffset;
    notes.sh_size = note.size();
    Append(file, notes);
    return file;
}

// Fixture that gives each test its own temporary folder for the files it reads.
class VersionInfo : public testing::Test {
protected:
    // The temporary ofstream is destroyed at the end of the statement, so the content is flushed
    // and closed before the returned path is read.
    std::string Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_.Path() / name, std::ios::binary) << content;
        return dir_.Folder() + name;
    }

    // CompanyName and IsDebug are set beforehand so a comparison with a default-built record fails
    // if ReadFileVersionInfo keeps any old value.
    TFileVersionInfo Read(const std::string& path) {
        TFileVersionInfo info;
        info.CompanyName = "left over";
        info.IsDebug = true;
        ReadFileVersionInfo(path, info);
        return info;
    }

    test::TempDir dir_;
};

// The record is found even though it sits between other bytes in a file that is not ELF; the type
// name comes from the extension and the type text falls back to "Unknown".
TEST_F(VersionInfo, AFileCarryingARecordGivesItsNumbers) {
    const std::string note = platform::MakeVersionNote({1, 2, 3, 4});
    const TFileVersionInfo info = Read(Write("fake.bin", "leading bytes" + note + "trailing bytes"));

    TFileVersionInfo expected;
    expected.TypeName = "BIN File";
    expected.FileVersion = "1.2.3.4";
    expected.ProductVersion = "1.2.3.4";
    expected.FileTypeText = "Unknown";
    EXPECT_EQ(info, expected);
}

// The version is read from the note in every case, including the object file whose note is listed
// only in a section header.
TEST_F(VersionInfo, TheFileTypeTextFollowsTheKindOfElfFile) {
    const std::string note = platform::MakeVersionNote({10, 0, 0, 7});
    const struct {
        const char* name;
        std::uint16_t type;
        bool withInterpreter;
        const char* typeName;
        const char* fileTypeText;
    } cases[] = {
        {"program", ET_EXEC, false, "Application", "Application"},
        {"pie-program", ET_DYN, true, "Application", "Application"},
        {"libplugin.so", ET_DYN, false, "Shared library", "DLL"},
        {"object.o", ET_REL, false, "O File", "Unknown"},
    };
    // ET_EXEC, and ET_DYN with an interpreter, count as Application; ET_DYN without one is a
    // shared library; ET_REL is named by its ".o" extension.
    for (const auto& c : cases) {
        const TFileVersionInfo info = Read(Write(c.name, MakeElf(c.type, c.withInterpreter, note)));
        EXPECT_EQ(info.FileVersion, "10.0.0.7") << c.name;
        EXPECT_EQ(info.TypeName, c.typeName) << c.name;
        EXPECT_EQ(info.FileTypeText, c.fileTypeText) << c.name;
    }
}

// Without a record only TypeName is filled; the upper-case ".TXT" still maps to "Text Document".
TEST_F(VersionInfo, AFileWithoutARecordGivesOnlyItsTypeName) {
    TFileVersionInfo expected;
    expected.TypeName = "Text Document";
    EXPECT_EQ(Read(Write("notes.TXT", "no record here")), expected);

    expected.TypeName = "Application";
    EXPECT_EQ(Read("/proc/self/exe"), expected) << "the test program carries no record";

    // A file that cannot be opened leaves the record at its defaults, with even TypeName empty.
    EXPECT_EQ(Read(dir_.Folder() + "missing"), TFileVersionInfo{});
}

// A name with no extension, or with only a leading dot, is a plain "File"; only the last extension
// counts, so "archive.tar.gz" is a "GZ File".
TEST_F(VersionInfo, FileTypeName) {
    fs::create_directory(dir_.Path() / "folder");
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"folder", "File folder"},     {"settings.ini", "Configuration settings"},
        {"qoca.log", "Text Document"}, {"README", "File"},
        {".profile", "File"},          {"archive.tar.gz", "GZ File"},
    };
    for (const auto& c : cases) {
        // The folder already exists as a directory, so only the other names are written as files.
        if (std::string(c.name) != "folder") {
            Write(c.name, "text");
        }
        EXPECT_EQ(FileTypeName(dir_.Folder() + c.name), c.expected) << c.name;
    }
    // A 100-character extension would give a 105-character name; the result is cut to 80
    // characters.
    const std::string longExtension(100, 'x');
    EXPECT_EQ(FileTypeName(Write("name." + longExtension, "text")).size(), 80u);
}

// The subtype matters only for some type codes: it is ignored for 0, 1, 2 and 7, chooses the text
// or an empty string for 3 and 4, and for 5 is shown as eight hex digits.
TEST(FileTypeText, Table) {
    const struct {
        std::uint32_t type;
        std::uint32_t subtype;
        const char* expected;
    } cases[] = {
        {0, 5, "Unknown"}, {1, 7, "Application"},
        {2, 0, "DLL"},     {3, 8, "InstallableDriver"},
        {3, 11, ""},       {4, 3, "Truetype Font"},
        {4, 4, ""},        {5, 0x1a, "Virtual Defice Identifier = 0000001A"},
        {6, 0, ""},        {7, 99, "Static-link Library"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTypeTextOf(c.type, c.subtype), c.expected) << c.type << "/" << c.subtype;
    }
}

} // namespace
} // namespace qo
