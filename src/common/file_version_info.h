#pragma once

#include <cstdint>
#include <string>

namespace qo {

// What the program knows of a file's version. Our executables carry a version record of four numbers
// (platform/version_record.h): FileVersion and ProductVersion are those numbers joined by ".", and the
// fixed-information type is taken from the kind of ELF file. The other strings and the flags have no
// source on Linux and stay empty or false.
struct TFileVersionInfo {
    std::string TypeName; // the type text the desktop would show, at most 80 characters
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string SpecialBuild;
    std::string PrivateBuild;
    std::string FileTypeText;
    bool IsDebug = false;
    bool IsPreRelease = false;
    bool IsSpecialBuild = false;
    bool IsPrivateBuild = false;
    bool IsPatched = false;
    bool IsInfoInferred = false;

    bool operator==(const TFileVersionInfo&) const = default;
};

// Clears the record and fills what the file provides; a file without a version record gives a record with
// only TypeName (empty too when the file does not exist).
void ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info);

// The text of a fixed-information file type and subtype (1 application, 2 library, 3 driver, 4 font,
// 5 virtual device, 7 static library); empty for any other combination.
std::string FileTypeTextOf(std::uint32_t fileType, std::uint32_t fileSubtype);

// The type text of a file: "File folder", "Application" for an executable ELF file, "Shared library" for
// another ELF library, a text from a small table of the extensions the program meets, "<EXT> File" for
// another extension and "File" for none; empty when the file does not exist.
std::string FileTypeName(const std::string& fileName);

} // namespace qo
