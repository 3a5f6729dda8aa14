/*
 * Builds the new UTF-8 text of a parsed hive after one edit and leaves the HiveDocument itself
 * untouched. Each edit finds its lines through the document's key and value tables and its
 * per-line kinds and owners. It then splices replacement text over a range of lines, drops marked
 * lines, or appends new sections at the end. Line indexes and offsets belong to the text that was
 * parsed, so a second edit needs the returned text parsed again. SetHiveValue writes its data
 * unchanged, so the data must already be in the form HiveStringData or HiveDwordData gives.
 */
#include "platform/hive_edit.h"

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

#include <cstdio>

namespace qo::platform {

namespace {

// Puts a backslash before each backslash and each quote, the two escapes UnescapedName undoes, so
// a name written here reads back unchanged.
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

// An empty name is the key's default value, written as a bare @, matching the empty name
// SplitValueLine gives for '@'.
std::string QuotedName(std::string_view name) {
    return name.empty() ? "@" : Quoted(name);
}

bool IsBlank(std::string_view line) {
    return TrimBlanks(WithoutLineEnd(line)).empty();
}

// The text with the lines [from, to) replaced by `lines`.
std::string Spliced(const HiveDocument& hive, std::size_t from, std::size_t to, std::string_view lines) {
    // lineStarts holds one entry more than there are lines, the text's end, so to may equal
    // LineCount; with from == to nothing is removed and lines is inserted before line from.
    const std::string_view text = hive.form.text;
    std::string out;
    out.reserve(text.size() + lines.size());
    out += text.substr(0, hive.lineStarts[from]);
    out += lines;
    out += text.substr(hive.lineStarts[to]);
    return out;
}

// The text without the lines marked.
std::string WithoutLines(const HiveDocument& hive, const std::vector<bool>& removed) {
    // Line(at) includes its line end, so the kept lines join back into their original bytes and a
    // dropped line takes its end with it.
    std::string out;
    out.reserve(hive.form.text.size());
    for (std::size_t at = 0; at < hive.LineCount(); ++at) {
        if (!removed[at]) {
            out += hive.Line(at);
        }
    }
    return out;
}

// The line after the last value of the key's last section.
std::size_t EndOfSectionValues(const HiveDocument& hive, std::size_t header) {
    // A section without values gets the new line right below its header, otherwise it lands after
    // the last value and before trailing blanks or comments: with header 4, values 5 and 6, a
    // blank 7, a comment 8 and the next section at 9, the answer is 7.
    std::size_t after = header + 1;
    for (std::size_t at = header + 1; at < hive.LineCount() && hive.kinds[at] != HiveLineKind::Section; ++at) {
        if (hive.kinds[at] == HiveLineKind::Value) {
            after = at + 1;
        }
    }
    return after;
}

// Appends a section for the key, and for each missing parent, at the end; the key's holds the value.
std::string AppendKey(const HiveDocument& hive, std::string_view keyPath, const std::string& valueLine) {
    const std::string& end = hive.lineEnd;
    // An empty hive has no header line yet, so the text starts with one.
    std::string out = hive.LineCount() == 0 ? std::string(kHiveHeader) + end : hive.form.text;
    if (!out.ends_with('\n')) {
        out += end;
    }
    // Searching from size - 2 skips the final '\n', so lastLine is the break before the last line;
    // a non-blank last line gets a blank line to set the new sections apart.
    const std::size_t lastLine = out.rfind('\n', out.size() - 2);
    if (!IsBlank(std::string_view(out).substr(lastLine == std::string::npos ? 0 : lastLine + 1))) {
        out += end;
    }
    const auto addSection = [&](const std::string& path, const std::string* value) {
        out += "[" + hive.rootName + (path.empty() ? "" : "\\" + path) + "]" + end;
        if (value) {
            out += *value + end;
        }
        out += end;
    };
    const std::vector<std::string_view> parts = KeyPathParts(keyPath);
    // No components means the root key itself, so its section is named by the root alone.
    if (parts.empty()) {
        addSection("", &valueLine);
        return out;
    }
    std::uint32_t key = 0;
    std::string spelled;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Once one component is missing every deeper one is too, so key stays kNoIndex and the
        // caller's spelling is appended; existing components keep their first spelling from the
        // file. With Software present, Software\New\Deep adds an empty [root\Software\New] and
        // then [root\Software\New\Deep] holding the value.
        key = key == kNoIndex ? kNoIndex : hive.FindChild(key, parts[i]);
        if (key != kNoIndex) {
            spelled = hive.KeyPath(key);
        } else {
            if (i > 0) {
                spelled += '\\';
            }
            spelled += parts[i];
        }
        // A parent that a deeper key's section implies exists already and gets no section of its own.
        const bool isTarget = i + 1 == parts.size();
        // The target reaches here either missing or without a section of its own, so it always
        // gets one.
        if (key == kNoIndex || isTarget) {
            addSection(spelled, isTarget ? &valueLine : nullptr);
        }
    }
    return out;
}

} // namespace

std::string HiveStringData(std::string_view text) {
    // A quoted text cannot carry CR, LF or NUL; the three-byte view keeps the NUL in the set.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) {
        return Quoted(text);
    }
    // Such text goes as UTF-16LE bytes plus a two-byte terminator, in comma-separated lowercase
    // hex pairs: "a" followed by a line feed gives hex(1):61,00,0a,00,00,00.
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
    // Eight zero-padded hex digits: 255 gives dword:000000ff, which is 15 characters, so it fits
    // the 16 bytes with its NUL.
    std::snprintf(digits, sizeof digits, "dword:%08x", value);
    return digits;
}

std::optional<std::string> SetHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name,
                                        std::string_view data) {
    // value->line is the last line that sets the value, the one the import keeps, so only that
    // line is rewritten.
    if (const HiveValue* value = hive.FindValue(keyPath, name)) {
        // The line keeps everything but its data: the name's spelling, the blanks, a comment after it.
        const std::string_view line = hive.Line(value->line);
        const HiveValueLine parts = *SplitValueLine(line);
        // The comparison is of the raw text, so dword:FF against dword:000000ff still counts as a
        // change.
        if (parts.data == data) {
            return std::nullopt;
        }
        std::string replaced(line.substr(0, parts.dataStart));
        replaced += data;
        replaced += line.substr(parts.dataEnd);
        return Spliced(hive, value->line, value->line + 1, replaced);
    }
    const std::string content = QuotedName(name) + "=" + std::string(data);
    const std::uint32_t key = hive.FindKey(keyPath);
    // A key that exists only through a deeper section has no lastSection and is appended like a
    // missing one.
    if (key != kNoIndex && hive.keys[key].lastSection != kNoIndex) {
        const std::size_t at = EndOfSectionValues(hive, hive.keys[key].lastSection);
        // The line before the insertion point may be the file's last one, without a line end; one
        // is added so the new line does not join it.
        const std::string_view before = hive.Line(at - 1);
        return Spliced(hive, at, at, (before.ends_with('\n') ? "" : hive.lineEnd) + content + hive.lineEnd);
    }
    return AppendKey(hive, keyPath, content);
}

std::optional<std::string> RemoveHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name) {
    const std::uint32_t key = hive.FindKey(keyPath);
    if (key == kNoIndex || !hive.FindValueOf(key, name)) {
        return std::nullopt;
    }
    std::vector<bool> removed(hive.LineCount(), false);
    // Every section of the key is checked, since each line that sets the value counts; names
    // compare unescaped and case-folded, as in the lookup.
    for (std::size_t at = 0; at < hive.LineCount(); ++at) {
        if (hive.kinds[at] == HiveLineKind::Value && hive.owners[at] == key) {
            const std::string lineName = UnescapedName(SplitValueLine(hive.Line(at))->name);
            removed[at] = FoldCase(lineName) == FoldCase(name);
        }
    }
    return WithoutLines(hive, removed);
}

std::optional<std::string> RemoveHiveKey(const HiveDocument& hive, std::string_view keyPath) {
    if (KeyPathParts(keyPath).empty()) {
        return std::nullopt;
    }
    const std::uint32_t target = hive.FindKey(keyPath);
    if (target == kNoIndex) {
        return std::nullopt;
    }
    // Parents come before their children, so one pass marks the key and everything below it.
    std::vector<bool> inside(hive.keys.size(), false);
    inside[target] = true;
    // Only later indexes can be descendants, and each key takes its parent's mark.
    for (std::size_t key = target + 1; key < hive.keys.size(); ++key) {
        inside[key] = inside[hive.keys[key].parent];
    }
    std::vector<bool> removed(hive.LineCount(), false);
    bool any = false;
    for (std::size_t at = 0; at < hive.LineCount(); ++at) {
        // The owner covers the header and every blank or comment up to the next section; lines
        // before the first section have no owner and stay.
        removed[at] = hive.owners[at] != kNoIndex && inside[hive.owners[at]];
        any = any || removed[at];
    }
    return any ? std::optional(WithoutLines(hive, removed)) : std::nullopt;
}

} // namespace qo::platform
