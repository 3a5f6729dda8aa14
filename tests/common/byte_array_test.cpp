/*
 * Checks the conversions between files, streams, strings and TBytes, including zero bytes and
 * 0xFF.
 */
#include "common/byte_array.h"

#include "common/qo_exception.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qo {
namespace {

TEST(ByteArrayTest, FileToBytesReadsWholeFilesOfAnySize) {
    const test::TempDir dir;
    // Sizes of zero and on either side of 1024 bytes, each file read back whole.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1024}, std::size_t{1025}}) {
        SCOPED_TRACE(size);
        const auto file = dir.Path() / "data.bin";
        std::string content;
        for (std::size_t i = 0; i < size; ++i) {
            content += static_cast<char>(i % 256);
        }
        std::ofstream(file, std::ios::binary) << content;
        EXPECT_EQ(StringToBytes(content), FileToBytes(file));
    }
    EXPECT_THROW(FileToBytes(dir.Path() / "missing.bin"), QOException);
}

TEST(ByteArrayTest, StreamsAndTextsCarryTheSameBytes) {
    std::stringstream stream(std::string("a\0b\xFF", 4));
    // Moves the read position past the first byte, yet all four bytes are expected, so
    // StreamToBytes reads from the start.
    stream.get();
    const TBytes bytes = StreamToBytes(stream);
    EXPECT_EQ((TBytes{'a', 0, 'b', 0xFF}), bytes) << "read from the start";
    EXPECT_EQ(std::string("a\0b\xFF", 4), BytesToString(bytes));

    std::stringstream out;
    out << "x";
    // Written after the existing "x", so writing to a stream appends rather than replaces.
    BytesToStream(bytes, out);
    EXPECT_EQ(std::string("xa\0b\xFF", 5), out.str());
}

} // namespace
} // namespace qo
