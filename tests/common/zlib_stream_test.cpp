/*
 * Checks the zlib helpers against the zlib library itself. The output of ZlibCompress must be one
 * stream that uncompress reads, and ZlibInflate must read streams made by compress2. ZlibInflate
 * must also enforce an output limit and name each kind of damage in its QOException message.
 * HasZlibHeader must judge two header bytes, and the stream forms must honour the positions of
 * their streams.
 */
#include "common/zlib_stream.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

namespace qo {
namespace {

using testing::HasSubstr;

std::string CompressWithZlib(const std::string& data) {
    // compressBound gives the largest size compress2 can need; the string is cut to the size
    // compress2 reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(size, '\0');
    EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6));
    compressed.resize(size);
    return compressed;
}

std::string SomeData() {
    std::string data;
    for (int i = 0; i < 200000; ++i) {
        // The byte values repeat every 251 steps, so the 200000 bytes compress well but are not
        // one repeated byte.
        data += static_cast<char>(i * 7 % 251);
    }
    return data;
}

TEST(ZlibStreamTest, CompressesAsOneZlibStreamAndInflatesForeignStreams) {
    const std::string data = SomeData();
    const std::string compressed = ZlibCompress(data);
    std::string inflated(data.size(), '\0');
    uLongf size = inflated.size();
    ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                               reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()));
    EXPECT_EQ(data, inflated);

    EXPECT_EQ(data, ZlibInflate(CompressWithZlib(data)));
    EXPECT_EQ("", ZlibInflate(ZlibCompress("")));
}

TEST(ZlibStreamTest, InflationStopsAtTheLimit) {
    const std::string compressed = ZlibCompress(std::string(100000, 'z'));
    // The limit is inclusive: an output of exactly the limit passes, and a limit one byte lower
    // throws.
    EXPECT_EQ(100000u, ZlibInflate(compressed, 100000).size());
    EXPECT_THAT([&] { ZlibInflate(compressed, 99999); },
                testing::ThrowsMessage<QOException>(HasSubstr("inflate to more than 99999 bytes")));
}

TEST(ZlibStreamTest, DamagedStreamsAreReportedAsSuch) {
    const std::string compressed = ZlibCompress(SomeData());
    std::string flipped = compressed;
    // Flipping bits in the middle keeps the length but makes the data wrong, which the test
    // expects to be reported as damage rather than as a cut.
    flipped[flipped.size() / 2] ^= 0x55;
    const struct {
        const char* name;
        std::string input;
        const char* message;
    } cases[] = {
        {"empty", "", "cut short"},
        {"cut short", compressed.substr(0, compressed.size() - 5), "cut short"},
        {"trailing bytes", compressed + "x", "followed by bytes"},
        {"no zlib stream", "object TThing end", "damaged"},
        {"damaged", flipped, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { ZlibInflate(c.input); }, testing::ThrowsMessage<QOException>(HasSubstr(c.message)));
    }
}

TEST(ZlibStreamTest, RecognisesTheZlibHeader) {
    EXPECT_TRUE(HasZlibHeader(ZlibCompress("x")));
    // Two header bytes pass when, read as one big-endian number, they are a multiple of 31 and the
    // low half of the first byte is 8. For example 0x789C is 30876, which is 31 × 996; 0x789D
    // leaves 1, and 0x79 has a low half of 9.
    EXPECT_TRUE(HasZlibHeader("\x78\x01"));
    EXPECT_TRUE(HasZlibHeader("\x78\x9C"));
    EXPECT_FALSE(HasZlibHeader("\x78\x9D")) << "check bits";
    EXPECT_FALSE(HasZlibHeader("\x79\x9C")) << "no deflate method";
    EXPECT_FALSE(HasZlibHeader("object"));
    EXPECT_FALSE(HasZlibHeader("x"));
    EXPECT_FALSE(HasZlibHeader("<?xml"));
}

TEST(ZlibStreamTest, StreamFormsCompressTheWholeSourceAndInflateFromThePosition) {
    std::stringstream source("some text to keep");
    // CompressStream ignores this position and compresses from the start, as the expected text
    // shows.
    source.seekg(5);
    std::stringstream compressed;
    CompressStream(source, compressed);

    std::stringstream framed;
    framed << "head" << compressed.str();
    // DecompressStream instead starts at the current position, here past the four bytes of "head",
    // and writes after what the target already holds.
    framed.seekg(4);
    std::stringstream target;
    target << "x";
    DecompressStream(framed, target);
    EXPECT_EQ("xsome text to keep", target.str());
    EXPECT_EQ('x', target.get()) << "target rewound";

    std::stringstream atEnd("abc");
    atEnd.seekg(0, std::ios::end);
    std::stringstream empty;
    DecompressStream(atEnd, empty);
    EXPECT_EQ("", empty.str());
    EXPECT_EQ(0, empty.tellg());
}

} // namespace
} // namespace qo
