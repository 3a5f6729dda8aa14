#include "platform/hive_edit.h"

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

#include <cstdio>

namespace qo::platform {

namespace {

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out(1, '"');
    out += Escaped(text);
    out += '"';
    return out;
}

std::string QuotedName(std::string_view name) {
    return name.empty() ? "@" : Quoted(name);
}

std::string_view LineEndPart(std::string_view line) {
    return line.substr(WithoutLineEnd(line).size());
}

bool IsBlank(std::string_view line) {
    return TrimBlanks(WithoutLineEnd(line)).empty();
}

// The line after the last value of the section whose header is at `header`.
std::size_t EndOfSectionValues(const HiveDocument& hive, std::size_t header) {
    std::size_t after = header + 1;
    for (std::size_t at = header + 1; at < hive.lines.size() && hive.kinds[at] != HiveLineKind::Section; ++at) {
        if (hive.kinds[at] == HiveLineKind::Value) {
            after = at + 1;
        }
    }
    return after;
}

// Appends a section for the key, and for each missing parent, at the end; the key's holds the value.
void AppendKey(const HiveDocument& hive, std::vector<std::string>& lines, std::string_view keyPath,
               const std::string& valueLine) {
    const std::string& end = hive.lineEnd;
    if (lines.empty()) {
        lines.push_back(std::string(kHiveHeader) + end);
    }
    EndLastLine(lines, end);
    if (!IsBlank(lines.back())) {
        lines.push_back(end);
    }
    const auto addSection = [&](const std::string& path, const std::string* value) {
        lines.push_back("[" + hive.rootName + (path.empty() ? "" : "\\" + path) + "]" + end);
        if (value) {
            lines.push_back(*value + end);
        }
        lines.push_back(end);
    };
    const std::vector<std::string_view> parts = KeyPathParts(keyPath);
    if (parts.empty()) {
        addSection("", &valueLine);
        return;
    }
    std::string folded;
    std::string spelled;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            folded += '\\';
        }
        folded += FoldCase(parts[i]);
        const auto existing = hive.keys.find(folded);
        if (existing != hive.keys.end()) {
            spelled = existing->second.path;
        } else {
            if (i > 0) {
                spelled += '\\';
            }
            spelled += parts[i];
        }
        // A parent that a deeper key's section implies exists already and gets no section of its own.
        const bool isTarget = i + 1 == parts.size();
        if (existing == hive.keys.end() || isTarget) {
            addSection(spelled, isTarget ? &valueLine : nullptr);
        }
    }
}

} // namespace

std::string HiveStringData(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) {
        return Quoted(text);
    }
    const std::string bytes = Utf8ToUtf16Le(text) + std::string(2, '\0');
    std::string data = "hex(1):";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(bytes[i]));
        data += digits;
    }
    return data;
}

std::string HiveDwordData(std::uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", value);
    return digits;
}

std::optional<std::string> SetHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name,
                                        std::string_view data) {
    std::vector<std::string> lines = hive.lines;
    if (const HiveValue* value = hive.FindValue(keyPath, name)) {
        std::string& line = lines[value->lines.back()];
        const std::string content = QuotedName(value->name) + "=" + std::string(data);
        if (WithoutLineEnd(line) == content) {
            return std::nullopt;
        }
        line = content + std::string(LineEndPart(line));
        return JoinLines(lines);
    }
    const std::string content = QuotedName(name) + "=" + std::string(data);
    const HiveKey* key = hive.FindKey(keyPath);
    if (key && !key->sections.empty()) {
        const std::size_t at = EndOfSectionValues(hive, key->sections.back());
        if (lines[at - 1].back() != '\n') {
            lines[at - 1] += hive.lineEnd;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), content + hive.lineEnd);
        return JoinLines(lines);
    }
    AppendKey(hive, lines, keyPath, content);
    return JoinLines(lines);
}

std::optional<std::string> RemoveHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name) {
    const HiveValue* value = hive.FindValue(keyPath, name);
    if (!value) {
        return std::nullopt;
    }
    std::vector<std::string> lines = hive.lines;
    for (auto at = value->lines.rbegin(); at != value->lines.rend(); ++at) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    return JoinLines(lines);
}

std::optional<std::string> RemoveHiveKey(const HiveDocument& hive, std::string_view keyPath) {
    const std::string folded = FoldedKeyPath(keyPath);
    if (folded.empty()) {
        return std::nullopt;
    }
    std::vector<bool> removed(hive.lines.size(), false);
    bool any = false;
    for (const auto& [path, key] : hive.keys) {
        if (path != folded && !path.starts_with(folded + "\\")) {
            continue;
        }
        for (const std::size_t header : key.sections) {
            removed[header] = any = true;
            for (std::size_t at = header + 1; at < hive.lines.size() && hive.kinds[at] != HiveLineKind::Section; ++at) {
                removed[at] = true;
            }
        }
    }
    if (!any) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < hive.lines.size(); ++at) {
        if (!removed[at]) {
            lines.push_back(hive.lines[at]);
        }
    }
    return JoinLines(lines);
}

} // namespace qo::platform
