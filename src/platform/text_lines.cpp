/*
 * Splits a store file into lines that keep their own ends and joins them back, so an edit that
 * touches some lines returns every other byte unchanged. The other helpers strip or choose line
 * ends, trim blanks and compare names ignoring ASCII case.
 */
#include "platform/text_lines.h"

#include <algorithm>

namespace qo::platform {

std::vector<std::string> SplitLinesKeepingEnds(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // Each cut falls just after a "\n", so "a\r\nb" gives "a\r\n" and "b". An empty text gives
        // no lines at all, not one empty line.
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        // A "\r" is removed only together with a following "\n"; a line that ends in a lone "\r"
        // keeps it.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
    }
    return line;
}

std::string LineEndOf(std::string_view text) {
    const std::size_t end = text.find('\n');
    // Only the first line end decides, so a file that mixes ends takes whichever comes first.
    return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

void EndLastLine(std::vector<std::string>& lines, const std::string& lineEnd) {
    if (!lines.empty() && lines.back().back() != '\n') {
        lines.back() += lineEnd;
    }
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return folded;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Only the first prefix.size() bytes are folded and compared; a text shorter than the prefix
    // never matches.
    return text.size() >= prefix.size() && FoldCase(text.substr(0, prefix.size())) == FoldCase(prefix);
}

} // namespace qo::platform
