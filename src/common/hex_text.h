#pragma once

#include "common/byte_array.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qo {

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::span<const std::uint8_t> bytes);
// Bytes held as text (one character per byte): for every byte, the separator and then its two digits.
std::string BytesToHex(std::string_view bytes, std::string_view separator);
// The bytes of a hexadecimal text, digits in either case; blanks and line breaks between digits are
// ignored. Empty when a character is no digit or the digits are odd in number.
std::optional<TBytes> HexToBytes(std::string_view text);

} // namespace qo
