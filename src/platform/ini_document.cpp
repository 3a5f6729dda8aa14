/*
 * Parses INI bytes into per-line records (the line with its end, a kind and a folded name) and
 * into sections whose values are indexed by trimmed, folded names. The lookups trim and fold their
 * arguments the same way, so they find what the parse stored. The line records cover every line,
 * including those the value tables ignore, and SectionEnd bounds a section by these line indexes.
 */
#include "platform/ini_document.h"

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

namespace qo::platform {

namespace {

// Windows drops one pair of matching quotes around a value, so that a value can keep its outer blanks.
std::string_view WithoutQuotes(std::string_view value) {
    // Only a value with the same quote, ' or ", at both ends is unquoted; it was trimmed first, so
    // blanks inside the quotes stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

const IniSection* IniDocument::FindSection(std::string_view name) const {
    const auto found = sectionIndex.find(FoldCase(TrimBlanks(name)));
    return found == sectionIndex.end() ? nullptr : &sections[found->second];
}

const std::string* IniDocument::FindValue(std::string_view section, std::string_view key) const {
    const IniSection* found = FindSection(section);
    if (!found) {
        return nullptr;
    }
    const auto value = found->valueIndex.find(FoldCase(TrimBlanks(key)));
    return value == found->valueIndex.end() ? nullptr : &found->values[value->second].second;
}

// Answers the next section header's index, or the line count when this section is the last.
std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t at = header + 1;
    while (at < lines.size() && kinds[at] != IniLineKind::Section) {
        ++at;
    }
    return at;
}

IniDocument ParseIni(std::string bytes) {
    IniDocument ini;
    ini.form = DecodeStoreText(std::move(bytes));
    ini.lineEnd = LineEndOf(ini.form.text);
    ini.lines = SplitLinesKeepingEnds(ini.form.text);
    ini.form.text.clear();
    // Keys count only in a section's first occurrence; a repeated section is read past, as Windows does.
    IniSection* current = nullptr;
    for (std::size_t at = 0; at < ini.lines.size(); ++at) {
        const std::string_view content = TrimBlanks(WithoutLineEnd(ini.lines[at]));
        IniLineKind kind = IniLineKind::Other;
        std::string folded;
        // The name is the text between '[' and the first ']', trimmed; text after ']' is ignored,
        // and a '[' with no ']' makes no section.
        if (content.starts_with('[') && content.find(']') != std::string_view::npos) {
            const std::string name(TrimBlanks(content.substr(1, content.find(']') - 1)));
            kind = IniLineKind::Section;
            folded = FoldCase(name);
            const auto [found, added] = ini.sectionIndex.try_emplace(folded, ini.sections.size());
            if (added) {
                ini.sections.push_back({name, at, {}, {}, {}});
                // The pointer is taken after push_back and taken again after every later one, so
                // growth of sections never leaves it stale.
                current = &ini.sections.back();
            } else {
                // With no current section, the repeated section's keys, like keys before the first
                // section, are classed as Key but not stored.
                current = nullptr;
            }
        } else if (!content.starts_with(';') && content.find('=') != std::string_view::npos) {
            const std::size_t equals = content.find('=');
            const std::string key(TrimBlanks(content.substr(0, equals)));
            if (!key.empty()) {
                kind = IniLineKind::Key;
                folded = FoldCase(key);
                // A repeated key in one section keeps its first value; the later line is still
                // marked Key with its folded name.
                if (current && current->valueIndex.try_emplace(folded, current->values.size()).second) {
                    current->values.emplace_back(key, WithoutQuotes(TrimBlanks(content.substr(equals + 1))));
                    current->valueLines.push_back(at);
                }
            }
        }
        ini.kinds.push_back(kind);
        ini.foldedNames.push_back(std::move(folded));
    }
    return ini;
}

} // namespace qo::platform
