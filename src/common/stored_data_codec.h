#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The stored-password form: passwords (and service user names) in the settings and services stores are
// written as a method tag "@", two decimal digits, "@" followed by the payload. Method 00, the only one
// written, means a keyless scramble of the password: it keeps the value from being read at a glance, it
// is no encryption.
namespace qo {

// Three characters for every byte of the text, drawn from "A"-"F" and a ten-symbol alphabet.
std::string ScrambleText(std::string_view text);

// The inverse of ScrambleText. A text that ScrambleText cannot have produced (a length that is not a
// multiple of three, a character outside its alphabet, a group above 255) comes back unchanged.
std::string UnscrambleText(std::string_view text);

// "@", the method in decimal with at least two digits, "@".
std::string MakeMethodTag(std::uint8_t method);

// The length of a method or version tag.
inline constexpr std::size_t kTagLength = 4;

// The number of a four-character tag of the form mark, two decimal digits, mark ("@00@", "#07#") at the
// position of the text; nothing when no such tag stands there.
std::optional<unsigned> TagNumberAt(std::string_view text, std::size_t position, char mark);

// Method 0: MakeMethodTag(0) followed by ScrambleText(text). Any other method: the text unchanged.
std::string EncodeStoredPassword(std::string_view text, std::uint8_t method);

// Reads a stored value. After Base64 or PEM unwrapping (DecodeIfEncodedText), the first method tag found
// anywhere in it decides: method 00 gives the unscrambled rest of the text (whatever stood before the tag
// is dropped), any other method gives the unwrapped text, tag included. An untagged value is unscrambled
// when unscrambleUntagged is set (the value as given, not unwrapped), otherwise it is the unwrapped value.
std::string DecodeStoredPassword(std::string_view text, bool unscrambleUntagged);

} // namespace qo
