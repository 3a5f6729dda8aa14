#include "platform/version_record.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qo::platform {

namespace {

constexpr std::uint32_t kNameSize = sizeof(kVersionNoteName); // with its NUL
constexpr std::uint32_t kNamePadded = 8;
constexpr std::uint32_t kDescSize = 16;
constexpr std::size_t kNoteSize = 12 + kNamePadded + kDescSize;
// Notes are small: a note segment larger than this is no segment of ours, and a file that is not ELF is
// searched only this far.
constexpr std::uint64_t kLargestNoteSegment = 1024 * 1024;
constexpr std::uint64_t kLargestScan = 64ULL * 1024 * 1024;
constexpr std::size_t kScanChunk = 1024 * 1024;
constexpr unsigned kLargestHeaderCount = 4096;

std::uint32_t ReadU32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // notes are written in the host's order, and we build only little-endian targets
}

void AppendU32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

bool IsOurNote(std::string_view note) {
    return note.size() >= kNoteSize && ReadU32(note.data()) == kNameSize && ReadU32(note.data() + 4) == kDescSize &&
           ReadU32(note.data() + 8) == kVersionNoteType &&
           std::memcmp(note.data() + 12, kVersionNoteName, kNameSize) == 0;
}

VersionNumbers NumbersOf(std::string_view note) {
    const char* desc = note.data() + 12 + kNamePadded;
    return {ReadU32(desc), ReadU32(desc + 4), ReadU32(desc + 8), ReadU32(desc + 12)};
}

class FileHandle {
public:
    explicit FileHandle(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to size bytes at offset; fewer only at the end of the file or on an error.
    std::string ReadAt(std::uint64_t offset, std::size_t size) const {
        std::string bytes(size, '\0');
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd_, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int fd_;
};

std::optional<VersionNumbers> FindInNotes(std::string_view notes, std::uint64_t alignment) {
    const std::uint64_t mask = alignment - 1;
    while (notes.size() >= 12) {
        const std::uint64_t nameSize = (std::uint64_t(ReadU32(notes.data())) + mask) & ~mask;
        const std::uint64_t descSize = (std::uint64_t(ReadU32(notes.data() + 4)) + mask) & ~mask;
        const std::uint64_t headerSize = (12 + mask) & ~mask;
        const std::uint64_t whole = headerSize + nameSize + descSize;
        if (whole > notes.size()) {
            break;
        }
        if (IsOurNote(notes.substr(0, whole))) {
            return NumbersOf(notes);
        }
        notes.remove_prefix(whole);
    }
    return std::nullopt;
}

// The entries of a header table (program or section headers); nothing when the table is malformed.
template <typename Entry>
std::optional<std::vector<Entry>> ReadHeaderTable(const FileHandle& file, std::uint64_t offset, unsigned count,
                                                  unsigned entrySize) {
    if (entrySize != sizeof(Entry) || offset == 0 || count == 0 || count > kLargestHeaderCount) {
        return std::nullopt;
    }
    const std::string table = file.ReadAt(offset, std::size_t(count) * sizeof(Entry));
    if (table.size() != std::size_t(count) * sizeof(Entry)) {
        return std::nullopt;
    }
    std::vector<Entry> entries(count);
    std::memcpy(entries.data(), table.data(), table.size());
    return entries;
}

std::optional<VersionNumbers> FindInNoteArea(const FileHandle& file, std::uint64_t offset, std::uint64_t size,
                                             std::uint64_t alignment) {
    if (size > kLargestNoteSegment) {
        return std::nullopt;
    }
    // Notes are padded to 8 bytes in an area aligned so, else to 4.
    return FindInNotes(file.ReadAt(offset, static_cast<std::size_t>(size)), alignment == 8 ? 8 : 4);
}

// Reads only what the loader reads: the ELF header, the program headers and the PT_NOTE segments, so the
// cost does not grow with the size of the program and its debug information. An object file has no
// program headers; its note sections are read instead.
std::optional<VersionNumbers> FindInElf(const FileHandle& file, const std::string& head) {
    if (head.size() < sizeof(Elf64_Ehdr) || head[EI_CLASS] != ELFCLASS64) {
        return std::nullopt;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, head.data(), sizeof header);
    if (header.e_phnum != 0) {
        const auto segments = ReadHeaderTable<Elf64_Phdr>(file, header.e_phoff, header.e_phnum, header.e_phentsize);
        for (const Elf64_Phdr& segment : segments.value_or(std::vector<Elf64_Phdr>{})) {
            if (segment.p_type == PT_NOTE) {
                if (auto numbers = FindInNoteArea(file, segment.p_offset, segment.p_filesz, segment.p_align)) {
                    return numbers;
                }
            }
        }
        return std::nullopt;
    }
    const auto sections = ReadHeaderTable<Elf64_Shdr>(file, header.e_shoff, header.e_shnum, header.e_shentsize);
    for (const Elf64_Shdr& section : sections.value_or(std::vector<Elf64_Shdr>{})) {
        if (section.sh_type == SHT_NOTE) {
            if (auto numbers = FindInNoteArea(file, section.sh_offset, section.sh_size, section.sh_addralign)) {
                return numbers;
            }
        }
    }
    return std::nullopt;
}

// Any other file is searched for the note's bytes, chunk by chunk, up to a bound.
std::optional<VersionNumbers> FindAnywhere(const FileHandle& file) {
    const std::string pattern = MakeVersionNote({0, 0, 0, 0}).substr(0, 12 + kNameSize);
    std::string window;
    for (std::uint64_t offset = 0; offset < kLargestScan; offset += kScanChunk) {
        const std::string chunk = file.ReadAt(offset, kScanChunk);
        // The tail of the previous chunk is kept, so a note across the boundary is found too.
        window.erase(0, window.size() > kNoteSize ? window.size() - kNoteSize : 0);
        window += chunk;
        for (std::size_t at = window.find(pattern); at != std::string::npos; at = window.find(pattern, at + 1)) {
            if (IsOurNote(std::string_view(window).substr(at))) {
                return NumbersOf(std::string_view(window).substr(at));
            }
        }
        if (chunk.size() < kScanChunk) {
            break;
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
    const FileHandle file(fileName);
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    const std::string head = file.ReadAt(0, sizeof(Elf64_Ehdr));
    if (head.compare(0, 4, ELFMAG) == 0) {
        return FindInElf(file, head);
    }
    return FindAnywhere(file);
}

} // namespace qo::platform
