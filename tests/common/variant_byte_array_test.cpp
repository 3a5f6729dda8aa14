#include "common/qo_exception.h"
#include "common/variant_byte_array.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace qo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(VariantByteArray, StreamToArrayReadsTheWholeStreamFromItsStart) {
    std::stringstream stream(std::string("he\0lo", 5));
    stream.seekg(3);
    EXPECT_THAT(StreamToVariantArray(stream), ElementsAre('h', 'e', '\0', 'l', 'o'));

    std::stringstream empty;
    EXPECT_THAT(StreamToVariantArray(empty), IsEmpty());
}

TEST(VariantByteArray, ArrayToStreamWritesFromTheStartWithoutTruncating) {
    std::stringstream stream("hello");
    stream.seekp(4);
    VariantArrayToStream({'A', 'B'}, stream);
    EXPECT_EQ(stream.str(), "ABllo");
    EXPECT_EQ(stream.tellp(), 2);

    VariantArrayToStream({}, stream);
    EXPECT_EQ(stream.str(), "ABllo");
}

TEST(VariantByteArray, AStreamThatCannotBeUsedRaises) {
    std::ifstream notOpen;
    EXPECT_THROW(StreamToVariantArray(notOpen), QOException);
    std::ofstream notOpenEither;
    EXPECT_THROW(VariantArrayToStream({'A'}, notOpenEither), QOException);
}

} // namespace
} // namespace qo
