/*
 * Tests TProtectedBytes. It stores a secret in a sealed form that differs from the plain bytes and
 * gives the plain bytes back only through Unprotect().Span(). It also checks that a move keeps the
 * secret readable and that an empty secret is allowed.
 */
#include "common/memory_protection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qo {
namespace {

// Spans cannot be compared with EXPECT_EQ, so their bytes are copied into vectors first.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(MemoryProtectionTest, ProtectedBytesReadBackOnlyThroughUnprotect) {
    // Zero bytes and 255 inside the secret show that it is handled by length, not as text ending
    // at a zero byte.
    const std::vector<std::uint8_t> secret = {'p', 'e', 'n', ' ', 'k', 'e', 'y', 0, 0, 0, 1, 2, 3, 255};
    const TProtectedBytes first(secret);
    const TProtectedBytes second(secret);
    EXPECT_EQ(first.Size(), secret.size());
    EXPECT_NE(Copy(first.Sealed()), secret);
    // Each object has a nonce of its own: the same secret is held differently.
    EXPECT_NE(Copy(first.Sealed()), Copy(second.Sealed()));
    EXPECT_EQ(Copy(first.Unprotect().Span()), secret);
    EXPECT_EQ(Copy(second.Unprotect().Span()), secret);

    // A move keeps the secret readable.
    TProtectedBytes moved(TProtectedBytes::Random(32));
    const std::vector<std::uint8_t> before = Copy(moved.Unprotect().Span());
    const TProtectedBytes target(std::move(moved));
    EXPECT_EQ(Copy(target.Unprotect().Span()), before);
    EXPECT_EQ(before.size(), 32U);
    // Random(32) gives 32 bytes that are not all zero.
    EXPECT_FALSE(std::ranges::all_of(before, [](std::uint8_t b) { return b == 0; }));

    const TProtectedBytes empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.Unprotect().Span().size(), 0U);
}

} // namespace
} // namespace qo
