#pragma once

#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>

namespace qo {

// A memory stream that takes at most a number of bytes: a write that would pass the limit writes nothing and
// fails the stream, so a download into it stops there.
class TBoundedMemoryStream : public std::iostream {
public:
    explicit TBoundedMemoryStream(std::size_t limit);

    std::string Bytes() const { return buffer_.str(); }

private:
    class Buffer : public std::stringbuf {
    public:
        explicit Buffer(std::size_t limit) : limit_(limit) {}

    protected:
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int_type overflow(int_type character) override;

    private:
        bool Takes(std::streamsize count);
        std::size_t limit_;
        std::size_t written_ = 0;
        bool counted_ = false;
    };
    Buffer buffer_;
};

} // namespace qo
