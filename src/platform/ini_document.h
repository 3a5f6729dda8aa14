#pragma once

#include "platform/text_encoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qo::platform {

// An ini file parsed for reading and for line-preserving edits (see ini_file.h for the rules).

enum class IniLineKind { Other, Section, Key };

struct IniSection {
    std::string name; // first spelling
    std::size_t header = 0;
    // The keys of the section's first occurrence, each with its first value, in file order.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::size_t> valueLines;
    std::unordered_map<std::string, std::size_t> valueIndex; // by folded key
};

struct IniDocument {
    StoreText form;                 // the file's encoding; its text is in `lines`
    std::vector<std::string> lines; // the file's text in UTF-8, line by line, each with its line end
    std::vector<IniLineKind> kinds;
    std::vector<std::string> foldedNames; // of each section or key line
    std::string lineEnd;
    std::vector<IniSection> sections;                          // each name once, first occurrence, file order
    std::unordered_map<std::string, std::size_t> sectionIndex; // by folded name

    const IniSection* FindSection(std::string_view name) const;
    const std::string* FindValue(std::string_view section, std::string_view key) const;
    // The line after the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
};

IniDocument ParseIni(std::string bytes);

} // namespace qo::platform
