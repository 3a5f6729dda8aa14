#pragma once

#include "platform/registry_hive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// Which store a session's settings live in; fixed when the settings object is made.
enum TStoreKind : std::uint8_t {
    skSharedRegistry = 0,  // SettingsRoot + the product key
    skIniFile = 1,         // an ini file
    skProgramRegistry = 2, // SettingsRoot + the product key + ProgramName + the MD5 of ExePath
};

// The product key of the registry stores, below a registry root.
inline constexpr std::string_view kProductKeyPath = "Software\\Orvanta\\Quillora";

enum class TStorePathType : std::uint8_t { Ini, Registry };

// The registry-or-ini reader and writer of settings: an ini file, or a registry key whose sub-keys are the
// sections. It holds only where the store is; every call opens the store anew, so nothing is cached and a
// change made by another process is seen at the next read.
//
// Value forms, which existing stores rely on:
//   text     a string value;
//   Boolean  written as the text "1" or "0"; read as an integer, true when not 0;
//   integer  written as decimal text in an ini file; in the registry as a 32-bit number, or as decimal
//            text when the value already exists as text; read from either form, "0x" or "$" introducing
//            hexadecimal. A value in the wrong form (a text that is no number, a number read as text)
//            reads as the default.
// Reads answer the default for a missing store, section or key, and for a store that cannot be read or
// parsed (the platform reports such a file once per version). A write that the store refuses raises
// QOException naming the file and the reason, and leaves the file as it was.
class TRegIniStore {
public:
    static TRegIniStore Ini(std::filesystem::path file);
    static TRegIniStore Registry(platform::RegistryRoot root, std::string keyPath);

    TStorePathType PathType() const { return pathType_; }
    platform::RegistryRoot Root() const { return root_; }
    // The ini file, or the key path below the root.
    const std::string& Path() const { return path_; }
    // The file that holds the store: the ini file or the hive of the root.
    std::filesystem::path File() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // The section names: an ini file's in file order, a registry key's subkeys sorted without regard to
    // case (as the registry lists them).
    std::vector<std::string> ReadSections() const;

    // An empty section addresses the store's own key (its default value has the empty key name).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Whether a write can really happen: the file, when it exists, and the folder that receives the
    // replacement file are writable by this process.
    bool IsWritable() const;

    // Takes every access right of group and others from the store's file (an ini file that holds a
    // password); registry hives keep the modes the platform gives them. False when that failed.
    bool RestrictToOwner() const;

private:
    TRegIniStore(TStorePathType pathType, platform::RegistryRoot root, std::string path);

    std::string SectionKey(std::string_view section) const;

    TStorePathType pathType_;
    platform::RegistryRoot root_;
    std::string path_;
};

// The text form of a stored integer: optional sign, then decimal digits or "0x"/"0X"/"$" and hexadecimal
// digits (hexadecimal wraps to 32 bits). Nothing when the text is no number or does not fit 32 bits.
std::optional<int> ParseStoredInteger(std::string_view text);

// Joins registry key paths with one backslash, dropping leading and trailing backslashes and empty parts.
std::string JoinKeyPath(std::string_view left, std::string_view right);

} // namespace qo
