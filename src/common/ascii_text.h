#pragma once

#include <algorithm>
#include <string_view>

namespace qo {

// Names and keywords as the platform treats them: identifiers are ASCII letters, digits and "_", and
// comparisons of property names, enumeration members and protocol names ignore the letter case of A-Z.
// Other bytes compare as they are.

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(prefix, text.substr(0, prefix.size()));
}

constexpr bool EndsText(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() && SameText(suffix, text.substr(text.size() - suffix.size()));
}

constexpr bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// A letter or "_" followed by letters, digits and "_".
constexpr bool IsValidIdent(std::string_view name) {
    return !name.empty() && IsIdentStart(name.front()) && std::all_of(name.begin() + 1, name.end(), IsIdentChar);
}

} // namespace qo
