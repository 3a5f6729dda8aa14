#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qo::platform {

// Conversions between the encodings that the stores meet: UTF-8 (what callers hand over and get back),
// Windows-1252 (ini files written by Windows programs) and UTF-16LE (registry exports made on Windows).

bool IsValidUtf8(std::string_view text);

// Decodes one UTF-8 character at `at` and advances past it; nothing for an invalid sequence (then `at`
// moves by one byte). Overlong forms, surrogates and values above U+10FFFF are invalid.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);
// Appends the character's UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t c);

// Every byte has a character: the five bytes that Windows-1252 leaves undefined map to the C1 controls
// of the same number, as Windows converts them, so that nothing read is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// Nothing when the text holds a character that Windows-1252 cannot represent (or is not valid UTF-8).
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// Unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

// Invalid UTF-8 sequences become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

// The encodings in which store files (ini files, hives) are met, and kept when they are rewritten.
enum class StoreEncoding { Utf8, Windows1252, Utf16Le, Utf16Be };

// A store file's text in UTF-8, with what it takes to write it back as it came.
struct StoreText {
    StoreEncoding encoding = StoreEncoding::Utf8;
    bool byteOrderMark = false; // the file starts with one; the text does not hold it
    std::string text;
    // Encoding the text gives the file's bytes back. Not so for a UTF-16 file with an unpaired surrogate
    // or an odd last byte: such a file is read, but a rewrite would change it.
    bool lossless = true;
};

// A byte-order mark tells UTF-16 (either order) and UTF-8; a file without one is UTF-8 when it is valid
// UTF-8, else Windows-1252 (what Windows programs write with the ANSI code page).
StoreText DecodeStoreText(std::string bytes);

// The text's bytes in the store's encoding, with its byte-order mark. Nothing when the text is not valid
// UTF-8, holds a character that the encoding cannot carry, or would make the file read in another encoding
// (a Windows-1252 file whose bytes would become valid UTF-8 with non-ASCII characters in them).
std::optional<std::string> EncodeStoreText(const StoreText& store, std::string_view text);

// The same for a rewrite of `file`, which raises PlatformError naming the file instead of answering nothing,
// and also when the file was not read losslessly.
std::string EncodeStoreRewrite(const std::filesystem::path& file, const StoreText& store, std::string_view text);

} // namespace qo::platform
