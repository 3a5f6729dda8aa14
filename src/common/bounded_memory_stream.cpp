/*
 * Keeps written bytes in a string buffer that charges bulk writes and characters reaching overflow
 * against a byte limit. A write that would pass the limit is refused whole.
 */
#include "common/bounded_memory_stream.h"

namespace qo {

TBoundedMemoryStream::TBoundedMemoryStream(std::size_t limit) : std::iostream(nullptr), buffer_(limit) {
    // The base stream is built before buffer_ exists, so it starts with no buffer and is attached
    // here.
    rdbuf(&buffer_);
}

bool TBoundedMemoryStream::Buffer::Takes(std::streamsize count) {
    // Subtracting cannot wrap: with limit 10 and 8 written, 2 bytes fit and 3 do not.
    if (count < 0 || static_cast<std::size_t>(count) > limit_ - written_) {
        return false;
    }
    written_ += static_cast<std::size_t>(count);
    return true;
}

std::streamsize TBoundedMemoryStream::Buffer::xsputn(const char* data, std::streamsize count) {
    if (!Takes(count)) {
        return 0;
    }
    // The base class grows its buffer through overflow; those bytes were counted here already.
    counted_ = true;
    const std::streamsize put = std::stringbuf::xsputn(data, count);
    counted_ = false;
    return put;
}

TBoundedMemoryStream::Buffer::int_type TBoundedMemoryStream::Buffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return std::stringbuf::overflow(character);
    }
    return counted_ || Takes(1) ? std::stringbuf::overflow(character) : traits_type::eof();
}

} // namespace qo
