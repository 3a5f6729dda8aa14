/*
 * Moves bytes between files, streams, strings and byte vectors, and turns open, read and write
 * failures into QOException. The stream readers and RewindStream clear the stream state and seek
 * to the start first, so a stream already read to its end can be read again.
 */
#include "common/byte_array.h"

#include "common/qo_exception.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>

namespace qo {

TBytes FileToBytes(const std::filesystem::path& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        throw QOException("Cannot open the file \"" + fileName.string() + "\": " + std::strerror(errno));
    }
    // istreambuf_iterator skips no whitespace, so every byte up to end of file is kept.
    TBytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Reaching the end only sets eofbit, which is expected; badbit marks a real read error.
    if (file.bad()) {
        throw QOException("Cannot read the file \"" + fileName.string() + "\"");
    }
    return bytes;
}

TBytes StreamToBytes(std::istream& stream) {
    // Clearing first lets seekg work on a stream whose earlier read left failbit set.
    stream.clear();
    stream.seekg(0);
    return TBytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string StreamToByteString(std::istream& stream) {
    stream.clear();
    stream.seekg(0);
    return std::string{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void BytesToStream(std::span<const std::uint8_t> bytes, std::ostream& stream) {
    BytesToStream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), stream);
}

void BytesToStream(std::string_view bytes, std::ostream& stream) {
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw QOException("Cannot write " + std::to_string(bytes.size()) + " bytes to the stream");
    }
}

void RewindStream(std::iostream& stream) {
    stream.clear();
    stream.seekg(0);
    stream.seekp(0);
}

std::string BytesToString(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

TBytes StringToBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace qo
