#include "common/secure_wipe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qo {
namespace {

// Every byte of the buffer, past the length up to the capacity.
bool WholeBufferIsZero(const std::string& text) {
    const char* begin = text.data();
    return std::all_of(begin, begin + text.capacity(), [](char c) { return c == 0; });
}

TEST(SecureWipeTest, WipesTheWholeBufferAndEmptiesTheText) {
    std::string secret(100, 'p');
    secret.resize(10); // the 90 bytes beyond the length still hold the secret
    const char* buffer = secret.data();
    WipeString(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), buffer); // wiped in place, not moved away
    EXPECT_TRUE(WholeBufferIsZero(secret));

    std::string shortSecret = "1234"; // held inside the string object itself
    WipeString(shortSecret);
    EXPECT_TRUE(shortSecret.empty());
    EXPECT_TRUE(WholeBufferIsZero(shortSecret));

    std::string empty;
    WipeString(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(SecureWipeTest, StringStreamIsEmptiedAndStaysUsable) {
    std::stringstream stream;
    stream << "token=" << std::string(200, 'x');
    WipeStringStream(stream);
    EXPECT_TRUE(stream.str().empty());
    stream << "next";
    EXPECT_EQ(stream.str(), "next");
}

TEST(SecureWipeTest, WiperWipesAtTheEndOfItsScope) {
    std::string secret = "a password long enough to live on the heap";
    {
        const TStringWiper wiper(secret);
        EXPECT_FALSE(secret.empty());
    }
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(WholeBufferIsZero(secret));
}

} // namespace
} // namespace qo
