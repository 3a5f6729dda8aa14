#pragma once

#include "platform/hive_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qo::platform {

// A value's data as it stands right of '=' in a hive line: a quoted text with \\ and \" escaped (hex(1):
// when the text holds a line break or NUL, which a quoted text cannot carry), or dword:xxxxxxxx.
std::string HiveStringData(std::string_view text);
std::string HiveDwordData(std::uint32_t value);

// Line-preserving edits of a parsed hive. Each answers the file's new text (UTF-8), or nothing when the hive
// already is as asked; every line the edit does not concern is kept byte for byte.

// Replaces the line that sets the value (keeping the name's first spelling), or adds one at the end of the
// key's last section, or adds the key with its missing parents at the end of the file.
std::optional<std::string> SetHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name,
                                        std::string_view data);
// Removes every line that sets the value.
std::optional<std::string> RemoveHiveValue(const HiveDocument& hive, std::string_view keyPath, std::string_view name);
// Removes every section of the key and of its subkeys. The root key cannot be removed.
std::optional<std::string> RemoveHiveKey(const HiveDocument& hive, std::string_view keyPath);

} // namespace qo::platform
