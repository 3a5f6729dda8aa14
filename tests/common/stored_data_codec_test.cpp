/*
 * Checks the codec for stored passwords. It covers a reversible scramble that writes each byte as
 * three symbols, and numbered method tags such as "@00@" that mark how a value was stored. It also
 * covers decoding that unwraps Base64 in bare, UTF-16LE and armoured forms. EncodeStoredPassword
 * puts a tag before the scrambled text for method 0, and DecodeStoredPassword reverses this while
 * leaving values it cannot read unchanged. The helpers learn each digit's symbol from ScrambleText
 * itself, so the expected strings never spell out the alphabet.
 */
#include "common/base64_codec.h"
#include "common/stored_data_codec.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// The scramble symbol for a decimal digit: a character with code d scrambles to the symbols of d, 0, 0.
char SymbolOf(int digit) {
    // Scrambles the one character whose code equals the digit and keeps the first of its three
    // symbols.
    return ScrambleText(std::string(1, static_cast<char>(digit)))[0];
}

// A scramble written with decimal digits standing for their symbols.
std::string WithSymbols(std::string_view digitsAndLetters) {
    // Letters pass through unchanged, so hexadecimal letters in an expected scramble stay literal.
    std::string text(digitsAndLetters);
    for (char& c : text) {
        if (c >= '0' && c <= '9') {
            c = SymbolOf(c - '0');
        }
    }
    return text;
}

TEST(StoredDataCodec, ScrambleAlphabetAndLayout) {
    std::string symbols;
    for (int digit = 0; digit <= 9; ++digit) {
        const char symbol = SymbolOf(digit);
        // No symbol may be a hexadecimal digit or a tag sign, and all ten must differ, so a
        // scramble cannot be confused with other text.
        EXPECT_EQ(std::string("0123456789ABCDEF@#").find(symbol), std::string::npos) << symbol;
        EXPECT_EQ(symbols.find(symbol), std::string::npos) << "symbol used twice: " << symbol;
        symbols += symbol;
    }
    // "abc": 061062063 reversed, then positions 2/8 and 4/6 exchanged.
    EXPECT_EQ(ScrambleText("abc"), WithSymbols("360062160"));
    // Five characters: positions 2/14, 4/12 and 6/10 exchanged, the middle position 8 left alone.
    EXPECT_EQ(ScrambleText("Hi!ok"), WithSymbols("B4006912006F860"));
    EXPECT_EQ(ScrambleText("\xFF"), WithSymbols("FF0"));
    EXPECT_EQ(ScrambleText(""), "");
}

TEST(StoredDataCodec, ScrambleRoundTripsEveryByteAtEveryLength) {
    for (std::size_t length = 0; length <= 9; ++length) {
        for (int first = 0; first < 256; ++first) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                // A step of 37 with every start value puts every byte at each position. Lengths up
                // to nine cover both odd and even layouts of the exchanged positions.
                text += static_cast<char>((first + static_cast<int>(i) * 37) & 0xFF);
            }
            const std::string scrambled = ScrambleText(text);
            // Each byte takes exactly three symbols.
            ASSERT_EQ(scrambled.size(), 3 * length);
            ASSERT_EQ(UnscrambleText(scrambled), text) << "length " << length << ", first byte " << first;
        }
    }
    std::string everyByte;
    for (int code = 0; code < 256; ++code) {
        everyByte += static_cast<char>(code);
    }
    EXPECT_EQ(UnscrambleText(ScrambleText(everyByte)), everyByte);
}

TEST(StoredDataCodec, UnscrambleLeavesWhatIsNoScrambleAlone) {
    const std::string cases[] = {
        "",
        "abcd",             // length not a multiple of three
        "secret",           // characters outside the alphabet
        "AB1",              // a digit is no symbol
        "FFF",              // a group of 0xFFF
        WithSymbols("001"), // a group of 0x100
        WithSymbols("360062160") + "a",
    };
    for (const std::string& text : cases) {
        // Text that cannot be unscrambled in full comes back unchanged rather than partly decoded.
        EXPECT_EQ(UnscrambleText(text), text) << text;
    }
}

TEST(StoredDataCodec, MethodTagsAndEncoding) {
    EXPECT_EQ(MakeMethodTag(0), "@00@");
    EXPECT_EQ(MakeMethodTag(7), "@07@");
    // The number takes at least two digits: 7 becomes "07", while 123 keeps all three.
    EXPECT_EQ(MakeMethodTag(123), "@123@");
    const std::string encoded = EncodeStoredPassword("pa55.word", 0);
    EXPECT_EQ(encoded.substr(0, 4), "@00@");
    // Four tag characters plus three symbols for each of the nine password characters give 31.
    EXPECT_EQ(encoded.size(), 4 + 3 * 9u);
    EXPECT_EQ(EncodeStoredPassword("", 0), "@00@");
    // Method 1 stores the text as it is, with no tag.
    EXPECT_EQ(EncodeStoredPassword("pa55.word", 1), "pa55.word");
}

std::string Utf16Le(std::string_view ascii) {
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

TEST(StoredDataCodec, DecodeStoredPasswordTable) {
    const std::string tagged = EncodeStoredPassword("pa55.word", 0);
    struct Case {
        std::string stored;
        bool unscrambleUntagged;
        std::string decoded;
    };
    const Case cases[] = {
        {tagged, false, "pa55.word"},
        {tagged, true, "pa55.word"},
        {EncodeStoredPassword("", 0), false, ""},
        {"old value " + tagged, false, "pa55.word"},
        {"@01@abc", false, "@01@abc"},
        {"x@42@abc", true, "x@42@abc"},
        {"my.pass", false, "my.pass"},
        {"pass.word", true, "pass.word"},
        {ScrambleText("legacy"), true, "legacy"},
        {"", false, ""},
        // Untagged Base64 is unwrapped; Base64-looking text that decodes to nothing stays as it is.
        {"c2VjcmV0", false, "secret"},
        {"c2VjcmV0\r\n", false, "secret"},
        {"abcde", false, "abcde"},
        {"abcde", true, "abcde"},
        {"\r\n", false, "\r\n"},
        {Base64EncodeText(tagged, false), false, "pa55.word"},
        {Utf16Le("c2VjcmV0"), false, "secret"},
        {"-----BEGIN DATA-----\nc2VjcmV0\n-----END DATA-----\n", false, "secret"},
        {"-----BEGIN DATA-----\n!!!!\n-----END DATA-----\n", false, "-----BEGIN DATA-----\n!!!!\n-----END DATA-----\n"},
    };
    // A "@00@" tag is found even after other text, while other tag numbers are left alone.
    // Untagged scrambles are unscrambled only when the flag asks for it. Untagged Base64 is
    // unwrapped and decoded again, whether bare, with a line end, as UTF-16LE or between BEGIN and
    // END lines. Text that fails to decode stays as stored.
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeStoredPassword(c.stored, c.unscrambleUntagged), c.decoded)
            << c.stored << (c.unscrambleUntagged ? " (unscramble untagged)" : "");
    }
}

TEST(StoredDataCodec, DecodeIfEncodedReportsWhatItDid) {
    std::vector<unsigned char> target{'k', 'e', 'p', 't'};
    // Empty input reports false and leaves the target as it was.
    EXPECT_FALSE(DecodeIfEncoded({}, target));
    EXPECT_EQ(std::string(target.begin(), target.end()), "kept");

    const std::string base64 = "AP8Q";
    EXPECT_TRUE(DecodeIfEncoded({reinterpret_cast<const unsigned char*>(base64.data()), base64.size()}, target));
    // "AP8Q" is four Base64 characters that carry the three bytes 00 FF 10.
    EXPECT_EQ(target, (std::vector<unsigned char>{0x00, 0xFF, 0x10}));

    const std::string plain = "not base64!";
    EXPECT_FALSE(DecodeIfEncoded({reinterpret_cast<const unsigned char*>(plain.data()), plain.size()}, target));
    // Input that is not Base64 is copied into the target, and the call reports false.
    EXPECT_EQ(std::string(target.begin(), target.end()), plain);
}

TEST(StoredDataCodec, Base64Encoding) {
    EXPECT_EQ(Base64EncodeText("", false), "");
    EXPECT_EQ(Base64EncodeText("secret", false), "c2VjcmV0");
    EXPECT_EQ(Base64EncodeText("ab", false), "YWI=");

    const std::string text(100, 'q');
    const std::string oneLine = Base64EncodeText(text, false);
    EXPECT_EQ(oneLine.find('\n'), std::string::npos);
    // 100 bytes make 34 groups of three (the last one short), each written as four characters:
    // 136.
    ASSERT_EQ(oneLine.size(), 136u);
    const std::string wrapped = Base64EncodeText(text, true);
    // Wrapping breaks after every 64 characters with CRLF and adds none after the last line: 64,
    // 64 and 8 characters.
    EXPECT_EQ(wrapped, oneLine.substr(0, 64) + "\r\n" + oneLine.substr(64, 64) + "\r\n" + oneLine.substr(128));
    EXPECT_EQ(DecodeIfEncodedText(wrapped), text);
}

} // namespace
} // namespace qo
