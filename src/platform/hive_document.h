#pragma once

#include "platform/registry_hive.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo::platform {

// A hive file parsed for reading and for line-preserving edits (see registry_hive.h for the format).
// Its memory grows with the file's size and nothing else: the document keeps the file's text once and
// refers to it by position; a key knows only its own name and its parent, however deep it lies.

inline constexpr std::string_view kHiveHeader = "Windows Registry Editor Version 5.00";
// The registry refuses key paths deeper than this.
inline constexpr std::size_t kDeepestKeyPath = 512;
inline constexpr std::uint32_t kNoIndex = UINT32_MAX;

enum class HiveLineKind : std::uint8_t { Header, Blank, Comment, Section, Value, Skipped };

// A value line taken apart; positions are offsets into the line.
struct HiveValueLine {
    std::string_view name; // between the quotes, escapes not undone; empty for '@'
    std::string_view data; // right of '=', without the blanks around it and without a trailing comment
    std::size_t dataStart = 0;
    std::size_t dataEnd = 0; // what follows (blanks, a comment, the line end) is no part of the value
};

struct HiveKey {
    std::uint32_t nameStart = 0; // first spelling: a span of the text
    std::uint32_t nameLength = 0;
    std::uint32_t parent = kNoIndex;
    std::uint32_t depth = 0;
    std::uint32_t hash = 0;
    std::uint32_t firstChild = kNoIndex; // subkeys in file order
    std::uint32_t lastChild = kNoIndex;
    std::uint32_t nextSibling = kNoIndex;
    std::uint32_t firstValue = kNoIndex; // values in file order
    std::uint32_t lastValue = kNoIndex;
    std::uint32_t lastSection = kNoIndex; // line of its last [key] header
};

struct HiveValue {
    std::uint32_t key = 0;
    std::uint32_t nameLine = 0; // the line with the name's first spelling
    std::uint32_t line = 0;     // the line that sets it: the last one counts, as when the file is imported
    std::uint32_t nextInKey = kNoIndex;
    std::uint32_t hash = 0;
    std::uint32_t dword = 0;
    RegistryValueKind kind = RegistryValueKind::Other;
};

// Finds indexes by a hash and an equality that the caller gives; open addressing over the indexes.
class HiveIndexTable {
public:
    template <class Equal> std::uint32_t Find(std::uint32_t hash, const Equal& equal) const {
        if (slots_.empty()) {
            return kNoIndex;
        }
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == kNoIndex || equal(slots_[at])) {
                return slots_[at];
            }
        }
    }
    // hashOf gives the hash of an index already in the table (for growing).
    template <class HashOf> void Insert(std::uint32_t hash, std::uint32_t index, const HashOf& hashOf) {
        if ((used_ + 1) * 2 > slots_.size()) {
            std::vector<std::uint32_t> old(std::max<std::size_t>(16, slots_.size() * 2), kNoIndex);
            old.swap(slots_);
            for (const std::uint32_t kept : old) {
                if (kept != kNoIndex) {
                    Place(hashOf(kept), kept);
                }
            }
        }
        Place(hash, index);
        ++used_;
    }

private:
    void Place(std::uint32_t hash, std::uint32_t index) {
        std::size_t at = hash & (slots_.size() - 1);
        while (slots_[at] != kNoIndex) {
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = index;
    }

    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
};

struct HiveDocument {
    StoreText form;       // the file's encoding; form.text is the whole text in UTF-8
    std::string rootName; // "HKEY_CURRENT_USER" ...: of the file's keys, else taken from the file name
    std::string lineEnd;
    std::vector<std::string> problems; // the value lines read past, one report each
    // Logical lines (a value continued over several lines is one): where each starts, and the text's end.
    std::vector<std::uint32_t> lineStarts;
    std::vector<HiveLineKind> kinds;
    std::vector<std::uint32_t> owners; // the key whose section holds the line; kNoIndex before the first
    std::vector<HiveKey> keys;         // [0] is the root key, which always exists; parents before children
    std::vector<HiveValue> values;
    HiveIndexTable keyTable;   // by parent and folded name
    HiveIndexTable valueTable; // by key and folded name

    std::size_t LineCount() const { return kinds.size(); }
    // The line with its line end.
    std::string_view Line(std::size_t at) const;

    std::uint32_t FindKey(std::string_view keyPath) const; // kNoIndex when missing
    std::uint32_t FindChild(std::uint32_t parent, std::string_view name) const;
    std::string_view KeyName(std::uint32_t key) const;
    // Components in their first spelling joined by '\', without the root.
    std::string KeyPath(std::uint32_t key) const;

    const HiveValue* FindValue(std::string_view keyPath, std::string_view name) const;
    const HiveValue* FindValueOf(std::uint32_t key, std::string_view name) const;
    std::string ValueName(const HiveValue& value) const;
    // The text of a RegistryValueKind::String value.
    std::string ValueText(const HiveValue& value) const;
};

// The components of a key path: backslash-separated, empty components (leading, trailing or doubled
// backslashes) dropped. NextKeyPathPart takes the next one off the front of rest.
std::vector<std::string_view> KeyPathParts(std::string_view keyPath);
std::optional<std::string_view> NextKeyPathPart(std::string_view& rest);
std::string FoldedKeyPath(std::string_view keyPath);

// Takes a value line apart; nothing when it is none (then `why` tells what is wrong with it).
std::optional<HiveValueLine> SplitValueLine(std::string_view line, std::string* why = nullptr);
// A value name as it stands between quotes, with the escapes \\ and \" undone.
std::string UnescapedName(std::string_view quoted);

// Reads a hive file's bytes in any store encoding (see DecodeStoreText). Empty bytes are an empty hive.
// Lines that the registry editor's import reads past are read past: '#' and ';' comment lines, a ';'
// comment after a value, blanks after "dword:". A value line it would skip (a form it does not know, a
// dword that is no 32-bit number, a value before the first key) is skipped and listed in `problems`.
// Throws PlatformError naming the file and line for anything else that is not a registry export, for key
// paths deeper than kDeepestKeyPath, and for deletion entries ([-key], "name"=-), which belong in import
// scripts, not in a hive.
HiveDocument ParseHive(std::string bytes, const std::filesystem::path& file);

} // namespace qo::platform
