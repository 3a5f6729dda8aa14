/*
 * Copies a whole stream into a byte array and a byte array back into a stream. Each starts at
 * position 0 and raises QOException when the seek or the transfer fails.
 */
#include "common/variant_byte_array.h"

#include "common/qo_exception.h"

#include <istream>
#include <iterator>
#include <ostream>

namespace qo {

std::vector<unsigned char> StreamToVariantArray(std::istream& stream) {
    // Clearing the state flags first lets a stream that was already read to its end be sought
    // again.
    stream.clear();
    if (!stream.seekg(0)) {
        throw QOException("cannot read the stream from its start");
    }
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        throw QOException("cannot read the stream");
    }
    return bytes;
}

void VariantArrayToStream(const std::vector<unsigned char>& bytes, std::ostream& stream) {
    stream.clear();
    if (!stream.seekp(0)) {
        throw QOException("cannot write the stream from its start");
    }
    if (!stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw QOException("cannot write the stream");
    }
}

} // namespace qo
