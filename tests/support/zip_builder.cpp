/*
 * Builds a ZIP archive in memory from entries, writing every record field by field as
 * little-endian integers. Each entry gets a local header followed by its data in archive. At the
 * same time a central directory record, holding that header's offset, is gathered in directory.
 * The directory and an end record locating it are appended last. Deflated entries use raw deflate,
 * and the CRC is always taken over the uncompressed content.
 */
#include "support/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace qo::test {

namespace {

// Little-endian: 0x1234 is written as 0x34 then 0x12.
void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
    // Low half first, so 0x12345678 is written as 78 56 34 12.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& content) {
    z_stream stream{};
    // A window size of -15 yields raw deflate with no zlib header or trailer, as ZIP method 8
    // stores it.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound sizes the buffer so that a single Z_FINISH call must finish; anything short of
    // Z_STREAM_END raises.
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    out.resize(stream.total_out);
    return out;
}

} // namespace

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    // Packed as year<<9 | month<<5 | day, which gives 33 and keeps every entry's timestamp fixed.
    constexpr std::uint32_t kDate1980 = (0 << 9) | (1 << 5) | 1;
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string data = entry.Deflate ? RawDeflate(entry.Content) : entry.Content;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.Content.data()), static_cast<uInt>(entry.Content.size())));
        // ClaimedSize changes only the uncompressed-size field; the compressed size is always the
        // true length of data.
        const std::uint32_t size = entry.ClaimedSize.value_or(static_cast<std::uint32_t>(entry.Content.size()));
        const std::uint32_t method = entry.Deflate ? 8 : 0;
        // The offset of this local header is what the directory record points back to.
        const auto offset = static_cast<std::uint32_t>(archive.size());

        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, method);
        Put16(archive, 0);
        Put16(archive, kDate1980);
        Put32(archive, crc);
        Put32(archive, static_cast<std::uint32_t>(data.size()));
        Put32(archive, size);
        Put16(archive, static_cast<std::uint32_t>(entry.Name.size()));
        Put16(archive, 0);
        archive += entry.Name;
        archive += data;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, kDate1980);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(data.size()));
        Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(entry.Name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += entry.Name;
    }
    // The directory starts right after the last entry's data; with no entries the archive is only
    // the 22-byte end record.
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    // Disk numbers are 0 and both entry counts are equal, since everything is on a single disk.
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

} // namespace qo::test
