#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qo::platform {

// The version record is what a Windows program keeps in its version resource, reduced to the four numbers
// that the program uses. The build writes it into our executables as an ELF note:
//   namesz = 5, descsz = 16, type = kVersionNoteType, name "Qoca\0" padded to 8 bytes,
//   desc = major, minor, release, build as 32-bit little-endian numbers.
// In an ELF file the note is found in the PT_NOTE segments (only the headers and those segments are read;
// an object file, which has no segments, is searched in its note sections); in any other file the note's bytes are searched for in its first 64 MB, so a version record can be carried
// by files of any kind.
inline constexpr std::uint32_t kVersionNoteType = 0x52455651; // "QVER"
inline constexpr char kVersionNoteName[] = "Qoca";

using VersionNumbers = std::array<std::uint32_t, 4>;

// The four numbers of the file's version record; nothing when the file has none or cannot be read.
std::optional<VersionNumbers> ReadVersionRecord(const std::string& fileName);

// The bytes of a note carrying the given numbers, as the build writes it (for files that carry a record).
std::string MakeVersionNote(const VersionNumbers& numbers);

} // namespace qo::platform
