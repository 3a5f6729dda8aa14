#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qo::test {

// One entry of a ZIP archive made for a test: stored or deflated, and optionally lying about its size.
struct ZipEntry {
    std::string Name;
    std::string Content;
    bool Deflate = false;
    // The uncompressed size the headers claim; the true size when none.
    std::optional<std::uint32_t> ClaimedSize;
};

// A ZIP archive written byte by byte from the format (zlib for deflating and the CRC), so that the program's
// reader and the archives of its tests share no code.
std::string MakeZip(const std::vector<ZipEntry>& entries);

} // namespace qo::test
