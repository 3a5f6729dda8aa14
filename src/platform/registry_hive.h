#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo::platform {

// The two registry roots the program uses.
enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryValueKind { String, Dword, Other };

// One hive: a text file in the registry editor's export syntax ("Windows Registry Editor Version 5.00",
// [key] lines, "name"="text", "name"=dword:XXXXXXXX, @= for the default value), UTF-8. A file exported on
// Windows (UTF-16LE with a byte-order mark) is read as well; writes always produce UTF-8.
//
// Key paths are written with backslashes ("Software\\Orvanta\\Quillora\\qoca"); a leading backslash is
// ignored. Key and value names match without regard to case; the first spelling met is kept. The empty
// value name is the key's default value. Values of other types (hex:, hex(2): ...) are kept as they are
// when the file is rewritten. A text holding a line break or NUL is written as hex(1): (REG_SZ bytes), which
// reads back as text. A value set twice counts as it would on import: the later line. Deletion entries
// ([-key], "name"=-) belong in import scripts, not in a hive: a file holding them is malformed.
//
// Reads never lock, never create anything and see every completed write at once: each write replaces the
// file by rename. A missing file is an empty hive. A file that cannot be read or parsed reads as an empty
// hive and is reported once per version (see store_problems.h); a write to it raises PlatformError naming
// the file and the reason, and never replaces it.
//
// New keys are written under the root of the file's keys, or, in a file without keys, under the root that
// names the file ("HKEY_LOCAL_MACHINE.reg"), else HKEY_CURRENT_USER.
class RegistryHive {
public:
    // fileMode is used when a write creates the file: the user's hive is private, the machine's hive
    // (OpenHive) is readable by every user.
    explicit RegistryHive(std::filesystem::path file, unsigned fileMode = 0600);

    const std::filesystem::path& File() const { return file_; }

    bool KeyExists(std::string_view keyPath) const;
    std::optional<RegistryValueKind> ValueKind(std::string_view keyPath, std::string_view name) const;
    // A text value; nothing when the value is missing or is not text.
    std::optional<std::string> ReadString(std::string_view keyPath, std::string_view name) const;
    // A 32-bit integer value; nothing when the value is missing or is not REG_DWORD.
    std::optional<std::uint32_t> ReadDword(std::string_view keyPath, std::string_view name) const;
    // Names of the key's direct subkeys, in file order, with their first spelling.
    std::vector<std::string> SubKeys(std::string_view keyPath) const;
    // Names of the key's values, in file order ("" for the default value).
    std::vector<std::string> ValueNames(std::string_view keyPath) const;

    // Writes create the key and its parents when missing; a value of another type under the same name is
    // replaced. A new file gets the constructor's fileMode.
    void WriteString(std::string_view keyPath, std::string_view name, std::string_view value);
    void WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value);
    // Removing what does not exist is no error.
    void DeleteValue(std::string_view keyPath, std::string_view name);
    void DeleteKey(std::string_view keyPath);

private:
    std::filesystem::path file_;
    unsigned fileMode_;
};

// Where the hives live:
//   current user:  $XDG_CONFIG_HOME/orvanta/registry/HKEY_CURRENT_USER.reg (default ~/.config)
//   local machine: orvanta/registry/HKEY_LOCAL_MACHINE.reg in the first folder of $XDG_CONFIG_DIRS
//                  (default /etc/xdg) that has it; when none has it, in the first folder.
std::filesystem::path HiveFile(RegistryRoot root);

// The hive of a root as the environment places it now; a machine hive that a write creates is 0644.
RegistryHive OpenHive(RegistryRoot root);

} // namespace qo::platform
