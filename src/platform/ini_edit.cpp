#include "platform/ini_edit.h"

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

namespace qo::platform {

namespace {

std::string Encoded(const IniDocument& ini, std::string_view text) {
    if (ini.windows1252) {
        if (std::optional<std::string> bytes = Utf8ToWindows1252(text)) {
            return *bytes;
        }
    }
    return std::string(text);
}

// The line after the last line of the section whose header is at `header`.
std::size_t SectionEnd(const IniDocument& ini, std::size_t header) {
    std::size_t at = header + 1;
    while (at < ini.lines.size() && ini.kinds[at] != IniLineKind::Section) {
        ++at;
    }
    return at;
}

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
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::vector<std::string> lines = ini.lines;
    const IniSection* found = ini.FindSection(section);
    if (!found) {
        EndLastLine(lines, ini.lineEnd);
        std::string header(1, '[');
        header += section;
        header += ']';
        lines.push_back(Encoded(ini, header) + ini.lineEnd);
        lines.push_back(Encoded(ini, std::string(key) + "=" + std::string(value)) + ini.lineEnd);
        return JoinLines(lines);
    }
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
            std::string(content.substr(0, valueStart)) + Encoded(ini, value) + line.substr(content.size());
        if (replaced == line) {
            return std::nullopt;
        }
        line = std::move(replaced);
        return JoinLines(lines);
    }
    std::size_t at = found->header + 1;
    for (std::size_t line = at; line < SectionEnd(ini, found->header); ++line) {
        if (ini.kinds[line] == IniLineKind::Key) {
            at = line + 1;
        }
    }
    if (lines[at - 1].back() != '\n') {
        lines[at - 1] += ini.lineEnd;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 Encoded(ini, std::string(key) + "=" + std::string(value)) + ini.lineEnd);
    return JoinLines(lines);
}

std::optional<std::string> RemoveIniKey(const IniDocument& ini, std::string_view section, std::string_view key) {
    const IniSection* found = ini.FindSection(section);
    if (!found) {
        return std::nullopt;
    }
    const std::string folded = FoldCase(TrimBlanks(key));
    std::vector<bool> removed(ini.lines.size(), false);
    for (std::size_t at = found->header + 1; at < SectionEnd(ini, found->header); ++at) {
        removed[at] = ini.kinds[at] == IniLineKind::Key && ini.foldedNames[at] == folded;
    }
    return WithoutLines(ini, removed);
}

std::optional<std::string> RemoveIniSection(const IniDocument& ini, std::string_view section) {
    const std::string folded = FoldCase(TrimBlanks(section));
    std::vector<bool> removed(ini.lines.size(), false);
    for (std::size_t header = 0; header < ini.lines.size(); ++header) {
        if (ini.kinds[header] == IniLineKind::Section && ini.foldedNames[header] == folded) {
            for (std::size_t at = header; at < SectionEnd(ini, header); ++at) {
                removed[at] = true;
            }
        }
    }
    return WithoutLines(ini, removed);
}

} // namespace qo::platform
