#pragma once

#include "platform/registry_hive.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qo::platform {

// A hive file parsed for reading and for line-preserving edits (see registry_hive.h for the format).

inline constexpr std::string_view kHiveHeader = "Windows Registry Editor Version 5.00";

struct HiveValue {
    std::string name; // first spelling; "" is the default value
    RegistryValueKind kind = RegistryValueKind::Other;
    std::string text;
    std::uint32_t dword = 0;
    // Every line that sets the value, in file order; the last one counts, as when the file is imported.
    std::vector<std::size_t> lines;
};

struct HiveKey {
    std::string path;                  // components in their first spelling, joined by '\', without the root
    std::vector<std::size_t> sections; // lines of its [key] headers
    std::vector<HiveValue> values;     // in file order
    std::unordered_map<std::string, std::size_t> valueIndex; // by folded name
    std::vector<std::string> subKeys;                        // direct subkeys, first spelling, file order
};

enum class HiveLineKind { Header, Blank, Comment, Section, Value };

struct HiveDocument {
    // Logical lines in UTF-8, each with its line end; a value continued over several lines is one line.
    std::vector<std::string> lines;
    std::vector<HiveLineKind> kinds;
    std::string rootName; // "HKEY_CURRENT_USER" ...: of the file's keys, else taken from the file name
    std::string lineEnd;
    // By folded key path. The root key ("") always exists; so does every parent of a key in the file.
    std::unordered_map<std::string, HiveKey> keys;

    const HiveKey* FindKey(std::string_view keyPath) const;
    const HiveValue* FindValue(std::string_view keyPath, std::string_view name) const;
};

// The components of a key path: backslash-separated, empty components (leading, trailing or doubled
// backslashes) dropped.
std::vector<std::string_view> KeyPathParts(std::string_view keyPath);
std::string FoldedKeyPath(std::string_view keyPath);

// Reads a hive file's bytes: UTF-8, or UTF-16LE with a byte-order mark as exported on Windows. Empty bytes
// are an empty hive. Throws PlatformError naming the file and line for anything that is not a registry
// export, and for deletion entries ([-key], "name"=-), which belong in import scripts, not in a hive.
HiveDocument ParseHive(std::string_view bytes, const std::filesystem::path& file);

} // namespace qo::platform
