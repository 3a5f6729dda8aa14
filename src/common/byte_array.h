#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// An array of bytes, as binary properties, compressed forms and file contents travel.
using TBytes = std::vector<std::uint8_t>;

// The whole file; a file that cannot be opened or read raises QOException naming it.
TBytes FileToBytes(const std::filesystem::path& fileName);
// Everything in the stream from its start.
TBytes StreamToBytes(std::istream& stream);
std::string StreamToByteString(std::istream& stream);
// Writes all the bytes at the stream's position; a failed write raises QOException.
void BytesToStream(std::span<const std::uint8_t> bytes, std::ostream& stream);
void BytesToStream(std::string_view bytes, std::ostream& stream);
// Back to the start for reading and writing, end-of-stream cleared (Delphi's Position := 0).
void RewindStream(std::iostream& stream);
// The same bytes as a text, and back.
std::string BytesToString(std::span<const std::uint8_t> bytes);
TBytes StringToBytes(std::string_view text);

} // namespace qo
