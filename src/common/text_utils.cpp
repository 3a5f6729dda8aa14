/*
 * Stateless helpers for UTF-8 text: trimming, case-blind comparing and searching, identifier
 * checks, padding, replacing, splitting and integer parsing. Case folding touches only a-z, so
 * every other byte, including the bytes of multi-byte characters, compares and copies unchanged.
 * Widths and cuts count characters by counting the bytes that start one. Blanks, separators and
 * quotes are matched byte by byte, which cannot split a character since they are ASCII. Trim
 * underlies IsBlank, PadLeft and SplitText, and UpperAscii underlies every case-blind routine.
 */
#include "common/text_utils.h"

#include "common/qo_exception.h"

#include <algorithm>
#include <charconv>

namespace qo {

namespace {

bool IsBlankOrControl(unsigned char c) {
    // Taken unsigned so that bytes 128 to 255, which belong to multi-byte characters, never count
    // as blanks; NUL does.
    return c <= ' ';
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A byte that starts a character: anything but a UTF-8 continuation byte.
bool StartsCharacter(unsigned char c) {
    return (c & 0xC0) != 0x80;
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return StartsCharacter(static_cast<unsigned char>(c)); }));
}

// The first count characters of the text.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    // Counts character starts, and the && advances seen only on them. It cuts before the start
    // numbered count, counting from 0: "héllo" with count 2 meets starts at bytes 0, 1 and 3 and
    // returns "hé". Count 0 gives an empty view, and a count at or above the number of characters
    // gives the whole text.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (StartsCharacter(static_cast<unsigned char>(text[i])) && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

} // namespace

std::string_view Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && IsBlankOrControl(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return text.substr(first, last - first);
}

bool SameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(prefix, text.substr(0, prefix.size()));
}

bool EndsText(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() && SameText(suffix, text.substr(text.size() - suffix.size()));
}

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsValidIdent(std::string_view name) {
    return !name.empty() && IsIdentStart(name.front()) && std::all_of(name.begin() + 1, name.end(), IsIdentChar);
}

std::string UpperCaseAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

std::size_t FindText(std::string_view text, std::string_view part) {
    return UpperCaseAscii(text).find(UpperCaseAscii(part));
}

std::string ReplaceFirstText(std::string_view text, std::string_view part, std::string_view replacement) {
    std::string result(text);
    const std::size_t found = part.empty() ? std::string::npos : FindText(text, part);
    if (found != std::string::npos) {
        result.replace(found, part.size(), replacement);
    }
    return result;
}

std::string Spaces(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

std::string PadLeft(std::string_view text, int width) {
    // Negative widths clamp to 0, giving an empty result. " 42 " at width 5 trims to two
    // characters and gets three blanks: "   42". A trimmed text of width characters or more is
    // cut, so the result has exactly width characters.
    const std::size_t wanted = static_cast<std::size_t>(std::max(width, 0));
    const std::string_view trimmed = Trim(text);
    const std::size_t count = CharacterCount(trimmed);
    if (count >= wanted) {
        return std::string(FirstCharacters(trimmed, wanted));
    }
    return std::string(wanted - count, ' ') + std::string(trimmed);
}

std::string PadLeftZeros(std::string_view text, int width) {
    std::string result = PadLeft(text, width);
    std::replace(result.begin(), result.end(), ' ', '0');
    return result;
}

std::string ReplaceChar(std::string_view text, std::string_view oldChar, std::string_view newText) {
    if (oldChar.empty() || CharacterCount(oldChar) != 1) {
        return std::string(text);
    }
    // In UTF-8 a character's byte sequence can only match at a character boundary.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    // Searches resume after each match, so newText is never rescanned. Replacing "é" by "e" in
    // "été" appends "", "e", "t", "e" and an empty tail, giving "ete".
    for (std::size_t found = text.find(oldChar); found != std::string_view::npos; found = text.find(oldChar, start)) {
        result.append(text.substr(start, found - start)).append(newText);
        start = found + oldChar.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string CapitalizeFirst(std::string_view text) {
    std::string result(text);
    if (!result.empty()) {
        result[0] = UpperAscii(result[0]);
    }
    return result;
}

std::vector<std::string> SplitText(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string> parts;
    // Only the whole text is trimmed, so the part after the last separator keeps the blanks in
    // front of it: "a , b" on ',' gives "a" and " b".
    std::string_view rest = Trim(text);
    if (rest.empty()) {
        return parts;
    }
    for (std::size_t found = rest.find(separator); found != std::string_view::npos; found = rest.find(separator)) {
        const std::string_view part = Trim(rest.substr(0, found));
        if (!part.empty() || keepEmpty) {
            parts.emplace_back(part);
        }
        rest.remove_prefix(found + 1);
    }
    if (!rest.empty() || keepEmpty) {
        parts.emplace_back(rest);
    }
    return parts;
}

std::vector<std::string> SplitDelimited(char delimiter, std::string_view text) {
    constexpr char kQuote = '"';
    std::vector<std::string> items;
    std::size_t p = 0;
    const auto skipBlanks = [&] {
        while (p < text.size() && text[p] != '\0' && IsBlankOrControl(static_cast<unsigned char>(text[p]))) {
            ++p;
        }
    };
    // A NUL ends the text, as it ends a character string.
    const auto atEnd = [&] {
        return p >= text.size() || text[p] == '\0';
    };

    // p is the read position shared by both lambdas and the loop. With ',' the text a, "b""c" ,
    // gives "a", then b"c with the doubled quote made single, then an empty item for the trailing
    // delimiter.
    skipBlanks();
    while (!atEnd()) {
        std::string item;
        if (text[p] == kQuote) {
            ++p;
            while (!atEnd()) {
                if (text[p] == kQuote) {
                    if (p + 1 < text.size() && text[p + 1] == kQuote) {
                        item += kQuote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const std::size_t start = p;
            while (!atEnd() && !IsBlankOrControl(static_cast<unsigned char>(text[p])) && text[p] != delimiter) {
                ++p;
            }
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (!atEnd() && text[p] == delimiter) {
            // Only a delimiter that is the last byte or is followed by NUL adds the empty last
            // item. One followed only by blanks does not, as the loop then ends without reading
            // another item.
            if (p + 1 >= text.size() || text[p + 1] == '\0') {
                items.emplace_back();
            }
            ++p;
            skipBlanks();
        }
    }
    return items;
}

int MaxOfIntegers(std::span<const int> values) {
    if (values.empty()) {
        throw QOException("MaxOfIntegers needs at least one value");
    }
    return *std::max_element(values.begin(), values.end());
}

int DecimalOrZero(std::string_view text) {
    text = Trim(text);
    // from_chars reads a leading '-' but not '+', so one '+' is dropped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The value counts only when every byte was read and the number fit in int: " +42 " gives 42,
    // while "12a", an empty text and a number out of int range give 0.
    return !text.empty() && error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace qo
