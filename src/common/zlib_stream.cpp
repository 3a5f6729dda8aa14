#include "common/zlib_stream.h"

#include "common/byte_array.h"
#include "common/qo_exception.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

namespace qo {

namespace {

constexpr std::size_t kInflateChunk = 64 * 1024;

std::string ZlibMessage(const z_stream& stream, int result) {
    return stream.msg != nullptr ? std::string(stream.msg) : "zlib error " + std::to_string(result);
}

std::string ReadRest(std::istream& stream) {
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace

std::string ZlibCompress(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(size, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    if (result != Z_OK) {
        throw QOException("Cannot compress the data: zlib error " + std::to_string(result));
    }
    compressed.resize(size);
    return compressed;
}

namespace {

// Inflates the whole stream into the buffer, which has room for maxSize + 1 bytes (one beyond the limit is room
// enough to notice that the limit is passed), or into a window of kInflateChunk bytes that each step overwrites
// when the buffer is null; answers how many bytes the stream holds. Raises as ZlibInflate says.
std::size_t RunInflate(std::string_view compressed, std::size_t maxSize, char* buffer) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw QOException("Cannot start inflating: " + ZlibMessage(stream, Z_MEM_ERROR));
    }
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> streamGuard(&stream, &inflateEnd);

    std::unique_ptr<char[]> window;
    if (buffer == nullptr) {
        window = std::make_unique<char[]>(kInflateChunk);
    }
    std::size_t inflated = 0;
    std::size_t inputLeft = compressed.size();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.avail_in = static_cast<uInt>(std::min<std::size_t>(inputLeft, UINT_MAX));
            inputLeft -= stream.avail_in;
        }
        if (stream.avail_in == 0) {
            throw QOException("The compressed data are cut short");
        }
        const std::size_t room = std::min(kInflateChunk, maxSize + 1 - inflated);
        stream.next_out = reinterpret_cast<Bytef*>(buffer != nullptr ? buffer + inflated : window.get());
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        inflated += room - stream.avail_out;
        if (result == Z_NEED_DICT) {
            throw QOException("The compressed data need a preset dictionary");
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            throw QOException("The compressed data are damaged: " + ZlibMessage(stream, result));
        }
        if (inflated > maxSize) {
            throw QOException("The compressed data inflate to more than " + std::to_string(maxSize) +
                              " bytes; refused");
        }
    }
    if (stream.avail_in > 0 || inputLeft > 0) {
        throw QOException("The compressed data are followed by bytes that belong to no compressed stream");
    }
    return inflated;
}

} // namespace

std::string ZlibInflate(std::string_view compressed, std::size_t maxSize) {
    // A first run only measures, so that the data are then inflated into a buffer of their size: a buffer that
    // grew as they came would, while it moves, hold the old and the new copy at once.
    const std::size_t size = RunInflate(compressed, maxSize, nullptr);
    std::string inflated(size + 1, '\0');
    if (RunInflate(compressed, size, inflated.data()) != size) {
        throw QOException("The compressed data inflate differently at each run");
    }
    inflated.resize(size);
    return inflated;
}

bool HasZlibHeader(std::string_view data) {
    if (data.size() < 2) {
        return false;
    }
    const auto cmf = static_cast<unsigned char>(data[0]);
    const auto flg = static_cast<unsigned char>(data[1]);
    return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && (cmf * 256u + flg) % 31 == 0;
}

void CompressStream(std::istream& source, std::ostream& target) {
    source.clear();
    source.seekg(0);
    BytesToStream(ZlibCompress(ReadRest(source)), target);
}

void DecompressStream(std::istream& source, std::iostream& target) {
    const std::string compressed = ReadRest(source);
    if (!compressed.empty()) {
        BytesToStream(ZlibInflate(compressed), target);
    }
    target.clear();
    target.seekg(0);
}

} // namespace qo
