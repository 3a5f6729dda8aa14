#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qo::platform {

// An ini file with the Windows rules: [section] lines and key=value lines; section and key names match
// without regard to case and the first match wins; blanks around names and around the value are dropped,
// and so is one pair of matching quotes (' or ") around a value; lines starting with ';' are comments. A
// write changes one line (or adds one, or a section at the end) and leaves every other byte as it was.
// The file keeps its encoding: UTF-8, UTF-16 (either byte order) with a byte-order mark, or Windows-1252 for
// a file that is neither; a write never changes how the rest of the file reads (see EncodeStoreText).
//
// The same write protocol as the registry hives: lock a sidecar file, re-read, apply the one change,
// write a temporary file, fsync, rename. Readers never lock and see every completed write at once.
// A missing file reads as empty. An unreadable file reads as empty too and is reported once per version
// (see store_problems.h); a write to it raises PlatformError naming the file and the reason, and never
// replaces it.
// What the file could not give back is refused with PlatformError naming the file: a value with a line
// break, an empty name, a section name with ']', a key name with '=' or starting with ';' or '[', text
// that is not valid UTF-8 or that the file's encoding cannot carry. A write stores a value as given, quotes
// included.
class IniFile {
public:
    // fileMode is used when a write creates the file.
    explicit IniFile(std::filesystem::path file, unsigned fileMode = 0644);

    const std::filesystem::path& File() const { return file_; }
    bool Exists() const;

    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    std::filesystem::path file_;
    unsigned fileMode_;
};

} // namespace qo::platform
