#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qo::platform {

// Conversions between the encodings that the stores meet: UTF-8 (what callers hand over and get back),
// Windows-1252 (ini files written by Windows programs) and UTF-16LE (registry exports made on Windows).

bool IsValidUtf8(std::string_view text);

// Every byte has a character: the five bytes that Windows-1252 leaves undefined map to the C1 controls
// of the same number, as Windows converts them, so that nothing read is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// Nothing when the text holds a character that Windows-1252 cannot represent (or is not valid UTF-8).
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// Unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

// Invalid UTF-8 sequences become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

} // namespace qo::platform
