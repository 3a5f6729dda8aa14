#include "platform/version_record.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qo::platform {

namespace {

constexpr std::uint32_t kNameSize = sizeof(kVersionNoteName); // with its NUL
constexpr std::uint32_t kNamePadded = 8;
constexpr std::uint32_t kDescSize = 16;
constexpr std::size_t kNoteSize = 12 + kNamePadded + kDescSize;
// A version record is small; no file read here needs more than this to find it.
constexpr std::streamoff kLargestFile = 512LL * 1024 * 1024;

std::uint32_t ReadU32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // notes are written in the host's order, and we build only little-endian targets
}

void AppendU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

bool IsOurNote(std::string_view note) {
    return note.size() >= kNoteSize && ReadU32(note.data()) == kNameSize && ReadU32(note.data() + 4) == kDescSize &&
           ReadU32(note.data() + 8) == kVersionNoteType &&
           std::memcmp(note.data() + 12, kVersionNoteName, kNameSize) == 0;
}

VersionNumbers NumbersOf(std::string_view note) {
    const char* desc = note.data() + 12 + kNamePadded;
    return {ReadU32(desc), ReadU32(desc + 4), ReadU32(desc + 8), ReadU32(desc + 12)};
}

// Walks the SHT_NOTE sections of a 64-bit ELF file.
std::optional<VersionNumbers> FindInElf(std::string_view file) {
    if (file.size() < sizeof(Elf64_Ehdr) || file[EI_CLASS] != ELFCLASS64) {
        return std::nullopt;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff == 0 ||
        header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > file.size()) {
        return std::nullopt;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, file.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof section);
        if (section.sh_type != SHT_NOTE || section.sh_offset + section.sh_size > file.size()) {
            continue;
        }
        std::string_view notes = file.substr(section.sh_offset, section.sh_size);
        while (notes.size() >= 12) {
            const std::uint64_t nameSize = (ReadU32(notes.data()) + 3) & ~3u;
            const std::uint64_t descSize = (ReadU32(notes.data() + 4) + 3) & ~3u;
            const std::uint64_t whole = 12 + nameSize + descSize;
            if (whole > notes.size()) {
                break;
            }
            if (IsOurNote(notes.substr(0, whole))) {
                return NumbersOf(notes);
            }
            notes.remove_prefix(whole);
        }
    }
    return std::nullopt;
}

std::optional<VersionNumbers> FindAnywhere(std::string_view file) {
    const std::string pattern = MakeVersionNote({0, 0, 0, 0}).substr(0, 12 + kNameSize);
    for (std::size_t at = file.find(pattern); at != std::string_view::npos; at = file.find(pattern, at + 1)) {
        if (IsOurNote(file.substr(at))) {
            return NumbersOf(file.substr(at));
        }
    }
    return std::nullopt;
}

} // namespace

std::string MakeVersionNote(const VersionNumbers& numbers) {
    std::string note;
    AppendU32(note, kNameSize);
    AppendU32(note, kDescSize);
    AppendU32(note, kVersionNoteType);
    note.append(kVersionNoteName, kNameSize);
    note.append(kNamePadded - kNameSize, '\0');
    for (std::uint32_t n : numbers) {
        AppendU32(note, n);
    }
    return note;
}

std::optional<VersionNumbers> ReadVersionRecord(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kLargestFile) {
        return std::nullopt;
    }
    in.seekg(0);
    std::string file(static_cast<std::size_t>(size), '\0');
    if (!in.read(file.data(), size)) {
        return std::nullopt;
    }
    if (file.compare(0, 4, ELFMAG) == 0) {
        return FindInElf(file);
    }
    return FindAnywhere(file);
}

} // namespace qo::platform
