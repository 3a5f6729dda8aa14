/*
 * Implements IniFile over two paths. Reads take a shared, parsed IniDocument from a process-wide
 * ParsedFileCache through LoadIni, and answer empty when no document comes back. Writes first
 * validate their input with CheckEntry, then hand UpdateFileLocked a FileChange built by
 * InFileEncoding. That change re-parses the bytes UpdateFileLocked read under its lock, applies
 * one edit from ini_edit.h, and encodes the result back into the encoding those bytes had. An edit
 * answering nullopt leaves the file unwritten.
 */
#include "platform/ini_file.h"

#include "platform/ini_document.h"
#include "platform/ini_edit.h"
#include "platform/locked_file_update.h"
#include "platform/parsed_file_cache.h"
#include "platform/platform_error.h"
#include "platform/text_encoding.h"
#include "platform/text_lines.h"

#include <utility>

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

// The cache is a function-local static shared by every IniFile in the process. Its parser ignores
// the path and parses only the bytes.
std::shared_ptr<const IniDocument> LoadIni(const fs::path& file) {
    static ParsedFileCache<IniDocument> cache(
        [](std::string bytes, const fs::path&) { return ParseIni(std::move(bytes)); });
    return cache.Get(file);
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What the file could not give back as written is refused rather than stored broken.
void CheckEntry(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
    const auto refuse = [&](const char* what) {
        throw PlatformError("cannot write to " + file.string() + ": " + what);
    };
    // Names are checked after trimming, as SetIniValue trims them before writing; a section "  "
    // trims to empty and is refused.
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (section.empty() || HoldsLineBreak(section) || section.find(']') != std::string_view::npos) {
        refuse("a section name must not be empty or hold ']' or a line break");
    }
    // A key starting with ';' would read back as a comment, and one starting with '[' as a section
    // header.
    if (key.empty() || HoldsLineBreak(key) || key.find('=') != std::string_view::npos || key.starts_with(';') ||
        key.starts_with('[')) {
        refuse("a key name must not be empty, hold '=' or a line break, or start with ';' or '['");
    }
    // The value is not trimmed; a line break in it would split the key line.
    if (HoldsLineBreak(value)) {
        refuse("a value in an ini file cannot hold a line break");
    }
    if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value)) {
        refuse("a section, key or value must be valid UTF-8 text");
    }
}

// An edit of the file as it is now, answered in the file's own encoding (see EncodeStoreRewrite).
template <typename Edit> FileChange InFileEncoding(const fs::path& file, Edit edit) {
    // `file` is captured by reference, so the FileChange must not outlive the caller's path.
    // UpdateFileLocked runs it before returning.
    return [&file, edit](std::optional<std::string_view> current) -> std::optional<std::string> {
        // A missing file comes in as nullopt and is parsed as empty text, so a write creates the
        // file holding the new section.
        const IniDocument ini = ParseIni(std::string(current.value_or("")));
        const std::optional<std::string> text = edit(ini);
        // The text is encoded with the form found in the bytes just read under the lock, not in
        // the cached copy.
        return text ? std::optional(EncodeStoreRewrite(file, ini.form, *text)) : std::nullopt;
    };
}

} // namespace

IniFile::IniFile(fs::path file, unsigned fileMode) : file_(std::move(file)), fileMode_(fileMode) {}

bool IniFile::Exists() const {
    return StatFile(file_).has_value();
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
    const auto ini = LoadIni(file_);
    // A missing file and a missing key both answer nullopt.
    const std::string* value = ini ? ini->FindValue(section, key) : nullptr;
    return value ? std::optional(*value) : std::nullopt;
}

bool IniFile::SectionExists(std::string_view section) const {
    const auto ini = LoadIni(file_);
    return ini && ini->FindSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    const auto ini = LoadIni(file_);
    return ini && ini->FindValue(section, key);
}

std::vector<std::string> IniFile::Sections() const {
    const auto ini = LoadIni(file_);
    std::vector<std::string> names;
    if (ini) {
        for (const IniSection& section : ini->sections) {
            names.push_back(section.name);
        }
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    // Keys come from SectionValues, so they keep their first spelling and file order.
    for (auto& [key, value] : SectionValues(section)) {
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::SectionValues(std::string_view section) const {
    const auto ini = LoadIni(file_);
    const IniSection* found = ini ? ini->FindSection(section) : nullptr;
    // The pairs are copied because the cached document `ini` may be released once this returns.
    return found ? found->values : std::vector<std::pair<std::string, std::string>>();
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Validation runs before UpdateFileLocked, so a refused entry creates no folder or lock file.
    CheckEntry(file_, section, key, value);
    UpdateFileLocked(file_, fileMode_, InFileEncoding(file_, [&](const IniDocument& ini) {
                         return SetIniValue(ini, section, key, value);
                     }));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (!Exists()) {
        return; // nothing to remove, and no folder or lock file to create for it
    }
    UpdateFileLocked(file_, fileMode_,
                     InFileEncoding(file_, [&](const IniDocument& ini) { return RemoveIniKey(ini, section, key); }));
}

void IniFile::EraseSection(std::string_view section) {
    if (!Exists()) {
        return;
    }
    UpdateFileLocked(file_, fileMode_,
                     InFileEncoding(file_, [&](const IniDocument& ini) { return RemoveIniSection(ini, section); }));
}

} // namespace qo::platform
