/*
 * Checks the hex conversion: BytesToHex writes two capital digits per byte, and HexToBytes reads
 * either case, skips line breaks and spaces between byte pairs, and returns no value on an odd
 * digit count, a non-hex character or a "0x" prefix.
 */
#include "common/hex_text.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(HexTextTest, EncodesInCapitalsAndDecodesEitherCaseAcrossLineBreaks) {
    EXPECT_EQ("00AB7F", BytesToHex(TBytes{0x00, 0xAB, 0x7F}));
    EXPECT_EQ("", BytesToHex(TBytes{}));
    EXPECT_EQ((TBytes{0x00, 0xAB, 0x7F}), HexToBytes("00ab\r\n  7F"));
    EXPECT_EQ(TBytes{}, HexToBytes(""));
    for (const char* bad : {"0", "0G", "0x00", "AB C"}) {
        EXPECT_FALSE(HexToBytes(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace qo
