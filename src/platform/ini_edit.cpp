/*
 * Computes line-preserving edits of a parsed IniDocument. Each function copies or filters the
 * document's UTF-8 lines, changes only the lines concerned, and joins them back into one text with
 * JoinLines. Sections and keys are found through the document's folded-name indexes, `kinds` and
 * `foldedNames`, and SectionEnd bounds the lines of a section. A function answers nullopt when it
 * finds nothing to change, so the caller can skip the write.
 */
#include "platform/ini_edit.h"

#include "platform/text_lines.h"

namespace qo::platform {

namespace {

// Keeps every line whose flag in `removed` is false, so `removed` needs one flag per line. An
// equal line count means nothing was flagged, which answers nullopt.
std::optional<std::string> WithoutLines(const IniDocument& ini, const std::vector<bool>& removed) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < ini.lines.size(); ++at) {
        if (!removed[at]) {
            lines.push_back(ini.lines[at]);
        }
    }
    return lines.size() == ini.lines.size() ? std::nullopt : std::optional(JoinLines(lines));
}

} // namespace

std::optional<std::string> SetIniValue(const IniDocument& ini, std::string_view section, std::string_view key,
                                       std::string_view value) {
    // A new header or key line is written with these trimmed names.
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::vector<std::string> lines = ini.lines;
    const IniSection* found = ini.FindSection(section);
    if (!found) {
        // A missing section is appended at the end of the file: its header first, then the key
        // line, each ended with the file's own line end.
        EndLastLine(lines, ini.lineEnd);
        std::string header(1, '[');
        header += section;
        header += ']';
        lines.push_back(header + ini.lineEnd);
        lines.push_back(std::string(key) + "=" + std::string(value) + ini.lineEnd);
        return JoinLines(lines);
    }
    // Lookup by folded key finds only the key's first line in the section's first occurrence;
    // later duplicates stay as they are.
    const auto existing = found->valueIndex.find(FoldCase(key));
    if (existing != found->valueIndex.end()) {
        std::string& line = lines[found->valueLines[existing->second]];
        const std::string_view content = WithoutLineEnd(line);
        // The line up to the value stays as it is: the key's spelling and the blanks around '='.
        std::size_t valueStart = content.find('=') + 1;
        while (valueStart < content.size() && (content[valueStart] == ' ' || content[valueStart] == '\t')) {
            ++valueStart;
        }
        std::string replaced =
            std::string(content.substr(0, valueStart)) + std::string(value) + line.substr(content.size());
        // Same bytes as before means there is nothing to write.
        if (replaced == line) {
            return std::nullopt;
        }
        line = std::move(replaced);
        return JoinLines(lines);
    }
    // With no key in the section, `at` stays just after the header. Otherwise it moves past the
    // last key line, so comments and blank lines after that key stay below the new line.
    std::size_t at = found->header + 1;
    const std::size_t end = ini.SectionEnd(found->header);
    for (std::size_t line = at; line < end; ++line) {
        if (ini.kinds[line] == IniLineKind::Key) {
            at = line + 1;
        }
    }
    // The line before the insertion point may be the file's last line without a line end; it gets
    // one so the new key line does not join it.
    if (lines[at - 1].back() != '\n') {
        lines[at - 1] += ini.lineEnd;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 std::string(key) + "=" + std::string(value) + ini.lineEnd);
    return JoinLines(lines);
}

std::optional<std::string> RemoveIniKey(const IniDocument& ini, std::string_view section, std::string_view key) {
    const IniSection* found = ini.FindSection(section);
    if (!found) {
        return std::nullopt;
    }
    const std::string folded = FoldCase(TrimBlanks(key));
    std::vector<bool> removed(ini.lines.size(), false);
    const std::size_t end = ini.SectionEnd(found->header);
    // Every matching key line in the section's first occurrence is flagged, so duplicate keys all
    // go; later occurrences of the section keep theirs.
    for (std::size_t at = found->header + 1; at < end; ++at) {
        removed[at] = ini.kinds[at] == IniLineKind::Key && ini.foldedNames[at] == folded;
    }
    return WithoutLines(ini, removed);
}

std::optional<std::string> RemoveIniSection(const IniDocument& ini, std::string_view section) {
    const std::string folded = FoldCase(TrimBlanks(section));
    std::vector<bool> removed(ini.lines.size(), false);
    bool inside = false;
    // `inside` is reset at each section header, so each occurrence of the section is flagged from
    // its header up to the next header of another section. Lines before the first header are never
    // removed.
    for (std::size_t at = 0; at < ini.lines.size(); ++at) {
        if (ini.kinds[at] == IniLineKind::Section) {
            inside = ini.foldedNames[at] == folded;
        }
        removed[at] = inside;
    }
    return WithoutLines(ini, removed);
}

} // namespace qo::platform
