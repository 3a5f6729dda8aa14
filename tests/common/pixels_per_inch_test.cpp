/*
 * Tests GetPixelsPerInch, which reads a density from a replaceable source, caches it until
 * ResetPixelsPerInchCache, and never returns less than 96. The fixture resets the cache before
 * each test and removes the source afterwards, so no cached value or source carries over to the
 * next test.
 */
#include "common/pixels_per_inch.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

class PixelsPerInch : public testing::Test {
protected:
    void SetUp() override { ResetPixelsPerInchCache(); }
    void TearDown() override {
        SetPixelsPerInchSource(nullptr);
        ResetPixelsPerInchCache();
    }
};

// Each value below 96 (72, 0, -1 and 95) gives 96, and so does having no source at all; the cache
// is reset each time so every new source is actually read.
TEST_F(PixelsPerInch, DensityIsAtLeastStandard) {
    for (const int read : {72, 0, -1, 95}) {
        SetPixelsPerInchSource([read] { return read; });
        ResetPixelsPerInchCache();
        EXPECT_EQ(GetPixelsPerInch(), 96) << read;
    }
    SetPixelsPerInchSource(nullptr);
    ResetPixelsPerInchCache();
    EXPECT_EQ(GetPixelsPerInch(), 96);
}

// The source counts its calls: the second and third lookups return the cached 120 without a read,
// and only a reset leads to the second read and 144.
TEST_F(PixelsPerInch, SourceIsReadOnceUntilReset) {
    int reads = 0;
    SetPixelsPerInchSource([&reads] { return ++reads == 1 ? 120 : 144; });
    EXPECT_EQ(GetPixelsPerInch(), 120);
    EXPECT_EQ(GetPixelsPerInch(), 120);
    EXPECT_EQ(reads, 1);
    ResetPixelsPerInchCache();
    EXPECT_EQ(GetPixelsPerInch(), 144);
    EXPECT_EQ(reads, 2);
}

} // namespace
} // namespace qo
