#pragma once

#include "platform/ini_document.h"

#include <optional>
#include <string>
#include <string_view>

namespace qo::platform {

// Line-preserving edits. Each answers the file's new text in UTF-8 (the writer puts it back into the file's
// encoding), or nothing when the file already is as asked.

// Replaces the value of the key's first line in the section's first occurrence (keeping the line up to
// the value), or adds a line after the section's last key, or adds the section at the end.
std::optional<std::string> SetIniValue(const IniDocument& ini, std::string_view section, std::string_view key,
                                       std::string_view value);
// Removes the key's lines from the section's first occurrence.
std::optional<std::string> RemoveIniKey(const IniDocument& ini, std::string_view section, std::string_view key);
// Removes every occurrence of the section with its lines.
std::optional<std::string> RemoveIniSection(const IniDocument& ini, std::string_view section);

} // namespace qo::platform
