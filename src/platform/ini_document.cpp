#include "platform/ini_document.h"

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

namespace qo::platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

IniDocument ParseIni(std::string_view bytes) {
    IniDocument ini;
    ini.windows1252 = !IsValidUtf8(bytes);
    ini.lineEnd = LineEndOf(bytes);
    ini.lines = SplitLinesKeepingEnds(bytes);
    const auto toUtf8 = [&](std::string_view text) {
        return ini.windows1252 ? Windows1252ToUtf8(text) : std::string(text);
    };
    // Keys count only in a section's first occurrence; a repeated section is read past, as Windows does.
    IniSection* current = nullptr;
    for (std::size_t at = 0; at < ini.lines.size(); ++at) {
        std::string_view content = WithoutLineEnd(ini.lines[at]);
        if (at == 0 && content.starts_with(kUtf8Bom)) {
            content.remove_prefix(kUtf8Bom.size());
        }
        content = TrimBlanks(content);
        IniLineKind kind = IniLineKind::Other;
        std::string folded;
        if (content.starts_with('[') && content.find(']') != std::string_view::npos) {
            const std::string name = toUtf8(TrimBlanks(content.substr(1, content.find(']') - 1)));
            kind = IniLineKind::Section;
            folded = FoldCase(name);
            const auto [found, added] = ini.sectionIndex.try_emplace(folded, ini.sections.size());
            if (added) {
                ini.sections.push_back({name, at, {}, {}, {}});
                current = &ini.sections.back();
            } else {
                current = nullptr;
            }
        } else if (!content.starts_with(';') && content.find('=') != std::string_view::npos) {
            const std::size_t equals = content.find('=');
            const std::string key = toUtf8(TrimBlanks(content.substr(0, equals)));
            if (!key.empty()) {
                kind = IniLineKind::Key;
                folded = FoldCase(key);
                if (current && current->valueIndex.try_emplace(folded, current->values.size()).second) {
                    current->values.emplace_back(key, toUtf8(TrimBlanks(content.substr(equals + 1))));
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
