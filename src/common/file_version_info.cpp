/*
 * Describes files as a version-information reader would, from what Linux offers. FileTypeName
 * picks a desktop-style type text from stat, the ELF header and a small extension table.
 * ReadFileVersionInfo adds the version record's numbers joined by dots and a fixed-information
 * type text, which FileTypeTextOf looks up by type and subtype, the type coming from the same ELF
 * inspection.
 */
#include "common/file_version_info.h"

#include "common/path_helpers.h"
#include "common/text_utils.h"
#include "platform/version_record.h"

#include <algorithm>
#include <cstdio>
#include <elf.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace qo {

namespace {

// A row subtype that matches whatever subtype is asked; the three types after it are the
// fixed-information codes for unknown, application and library.
constexpr std::uint32_t kAnySubtype = 0xFFFFFFFF;
constexpr std::uint32_t kTypeUnknown = 0;
constexpr std::uint32_t kTypeApplication = 1;
constexpr std::uint32_t kTypeLibrary = 2;
constexpr std::size_t kTypeNameLimit = 80;

struct FileTypeRow {
    std::uint32_t type;
    std::uint32_t subtype;
    const char* text;
    bool subtypeInHex; // the text is followed by the subtype as 8 upper-case hexadecimal digits
};

// Texts as the product family has always shown them, the misspelt one included.
constexpr FileTypeRow kFileTypes[] = {
    {0, kAnySubtype, "Unknown", false},
    {1, kAnySubtype, "Application", false},
    {2, kAnySubtype, "DLL", false},
    {3, 0, "Unknown Driver", false},
    {3, 1, "Printer Driver", false},
    {3, 2, "Keyboard Driver", false},
    {3, 3, "Language Driver", false},
    {3, 4, "Display Driver", false},
    {3, 5, "Mouse Driver", false},
    {3, 6, "Network Driver", false},
    {3, 7, "System Driver", false},
    {3, 8, "InstallableDriver", false},
    {3, 9, "Sound Driver", false},
    {3, 10, "Communications Driver", false},
    {4, 0, "Unknown Font", false},
    {4, 1, "Raster Font", false},
    {4, 2, "Vector Font", false},
    {4, 3, "Truetype Font", false},
    {5, kAnySubtype, "Virtual Defice Identifier = ", true},
    {7, kAnySubtype, "Static-link Library", false},
};

struct TypeNameRow {
    const char* extension; // with its dot, matched without regard to case
    const char* text;
};

constexpr TypeNameRow kTypeNames[] = {
    {".so", "Shared library"},          {".txt", "Text Document"}, {".log", "Text Document"},
    {".ini", "Configuration settings"}, {".xml", "XML Document"},  {".reg", "Registration Entries"},
};

// Other covers 32-bit files, other ELF types and ET_DYN files whose program-header entry size is
// unexpected.
enum class ElfKind { NotElf, Executable, Library, Other };

// An executable is ET_EXEC, or ET_DYN with a program interpreter (a position-independent executable);
// ET_DYN without one is a shared library. Only 64-bit ELF files are told apart, as we build no other.
ElfKind ElfKindOf(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    Elf64_Ehdr header{};
    // A file shorter than the header or without the ELF magic is not ELF.
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        !std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG)) {
        return ElfKind::NotElf;
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64) {
        return ElfKind::Other;
    }
    if (header.e_type == ET_EXEC) {
        return ElfKind::Executable;
    }
    // Program headers are read one record at a time, so their entry size must equal Elf64_Phdr's.
    if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return ElfKind::Other;
    }
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    // Only a PT_INTERP segment marks a position-independent executable; an ET_DYN file without one
    // is a library.
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) {
            break;
        }
        if (segment.p_type == PT_INTERP) {
            return ElfKind::Executable;
        }
    }
    return ElfKind::Library;
}

std::uint32_t FileTypeOf(ElfKind kind) {
    switch (kind) {
    case ElfKind::Executable:
        return kTypeApplication;
    case ElfKind::Library:
        return kTypeLibrary;
    default:
        return kTypeUnknown;
    }
}

std::string JoinNumbers(const platform::VersionNumbers& numbers) {
    std::string text;
    for (std::uint32_t n : numbers) {
        text += (text.empty() ? "" : ".") + std::to_string(n);
    }
    return text;
}

} // namespace

std::string FileTypeTextOf(std::uint32_t fileType, std::uint32_t fileSubtype) {
    // The first matching row wins: type 3 with subtype 4 gives "Display Driver", while type 3 with
    // subtype 11 finds no row and gives an empty text.
    const auto row = std::ranges::find_if(kFileTypes, [&](const FileTypeRow& r) {
        return r.type == fileType && (r.subtype == kAnySubtype || r.subtype == fileSubtype);
    });
    if (row == std::end(kFileTypes)) {
        return {};
    }
    std::string text = row->text;
    if (row->subtypeInHex) {
        // Eight digits and the terminator: type 5 with subtype 0x1A gives the row's text followed
        // by "0000001A".
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", fileSubtype);
        text += hex;
    }
    return text;
}

std::string FileTypeName(const std::string& fileName) {
    struct stat info {};
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0) {
        return {};
    }
    // Folders are named before the ELF test, which reads the file's first bytes.
    if (S_ISDIR(info.st_mode)) {
        return "File folder";
    }
    const ElfKind kind = ElfKindOf(fileName);
    if (kind == ElfKind::Executable) {
        return "Application";
    }
    if (kind == ElfKind::Library) {
        return "Shared library";
    }
    // An ELF file of another kind falls through to its extension like any other file.
    const std::string extension = ExtractFileExt(fileName);
    if (extension.empty()) {
        return "File";
    }
    const auto row =
        std::ranges::find_if(kTypeNames, [&](const TypeNameRow& r) { return SameText(extension, r.extension); });
    // An unknown extension loses its dot and is upper-cased, so "report.pdf" gives "PDF File"; the
    // table match ignores case, so ".TXT" gives "Text Document".
    const std::string text = row != std::end(kTypeNames) ? row->text : UpperCaseAscii(extension.substr(1)) + " File";
    return text.substr(0, kTypeNameLimit);
}

void ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info) {
    // Clearing first means a file without a version record keeps no values from an earlier read.
    info = TFileVersionInfo{};
    info.TypeName = FileTypeName(fileName);
    const std::optional<platform::VersionNumbers> numbers = platform::ReadVersionRecord(fileName);
    if (!numbers) {
        return;
    }
    // Both versions come from the one record; the type text then follows the ELF kind, so an
    // executable gives "Application" and a library "DLL".
    info.FileVersion = JoinNumbers(*numbers);
    info.ProductVersion = info.FileVersion;
    // The record carries no subtype and no flags: they stay 0 and false.
    info.FileTypeText = FileTypeTextOf(FileTypeOf(ElfKindOf(fileName)), 0);
}

} // namespace qo
