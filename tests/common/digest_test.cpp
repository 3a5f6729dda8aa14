#include "common/digest.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(Digest, MD5HexOfKnownTexts) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The bytes of the UTF-8 text are digested.
    EXPECT_EQ(MD5Hex("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

} // namespace
} // namespace qo
