/*
 * Checks the tagged stream codec against streams enciphered straight through OpenSSL. A leading
 * "@NN@" tag names the cipher, RC4 for 01 and AES-256-ECB for 02, and an optional "#NN#" tag may
 * follow. DecodeTaggedStream returns the tags as one word and writes the clear content to the
 * target, while ReadStreamTags only splits the tags from the payload. Key material comes from a
 * provider set with SetStreamKeyMaterialProvider, which the fixture installs and removes around
 * each test. Decoding failures throw QOException and leave the target untouched.
 */
#include "common/openssl_providers.h"
#include "common/qo_exception.h"
#include "common/tagged_stream.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>

namespace qo {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// Enciphers as a writer of tagged streams does, straight through OpenSSL: RC4 with the 70 bytes as the key,
// AES-256-ECB with their SHA-256 digest as the key and PKCS#7 padding.
Bytes WriterEncrypt(const char* cipherName, const Bytes& keyMaterial, const Bytes& clear) {
    LoadOpenSslProviders();
    // RC4 takes the key material itself as the key.
    Bytes key = keyMaterial;
    if (std::string_view(cipherName) == "AES-256-ECB") {
        // AES-256 needs a 32-byte key, so the digest is written over the resized copy.
        key.resize(32);
        unsigned int size = 0;
        EXPECT_EQ(EVP_Digest(keyMaterial.data(), keyMaterial.size(), key.data(), &size, EVP_sha256(), nullptr), 1);
    }
    const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, cipherName, nullptr),
                                                                         EVP_CIPHER_free);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    EXPECT_TRUE(cipher && context);
    EXPECT_EQ(EVP_EncryptInit_ex2(context.get(), cipher.get(), nullptr, nullptr, nullptr), 1);
    // The context is first set up without a key so that the key length can be changed. The length
    // is set before the key is loaded, so RC4 uses all 70 bytes.
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())), 1);
    EXPECT_EQ(EVP_EncryptInit_ex2(context.get(), nullptr, key.data(), nullptr, nullptr), 1);
    // The 32 spare bytes leave room for the final AES padding block; RC4 adds none.
    Bytes out(clear.size() + 32);
    int n = 0;
    int m = 0;
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out.data(), &n, clear.data(), static_cast<int>(clear.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out.data() + n, &m), 1);
    // The output is trimmed to what the update and final steps wrote together.
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

class TaggedStream : public testing::Test {
protected:
    // The codec loads the legacy provider itself: EncryptingMatchesTheWriter enciphers with RC4 before the
    // reference does.
    void SetUp() override {
        for (std::size_t i = 0; i < kStreamKeyMaterialSize; ++i) {
            // Fixed material gives the same keys on every run. Its size must be what the codec
            // demands, as the failure test shows with 69 bytes.
            keyMaterial_.push_back(static_cast<unsigned char>(i * 7 + 3));
        }
        SetStreamKeyMaterialProvider([this] { return std::optional<Bytes>(keyMaterial_); });
    }
    void TearDown() override { SetStreamKeyMaterialProvider(nullptr); }

    Bytes keyMaterial_;
    // A PKCS#12-like payload with bytes of every kind.
    static constexpr char kClear[] = "0\x82\x01\x00 key store \x00\xff\x7f content";
    // Subtracting one from sizeof drops only the closing NUL, so the embedded zero bytes stay part
    // of the content.
    const Bytes clear_ = Bytes(kClear, kClear + sizeof kClear - 1);
};

TEST_F(TaggedStream, DecipherStreamsWrittenByOpenSsl) {
    struct Case {
        std::string_view tags;
        const char* cipher;
        StreamTags tagWord;
    };
    const Case cases[] = {
        {"@01@", "RC4", 0x0001},
        {"@01@#07#", "RC4", 0x0701},
        {"@02@", "AES-256-ECB", 0x0002},
        {"@02@#07#", "AES-256-ECB", 0x0702},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tags));
        const Bytes enciphered = WriterEncrypt(c.cipher, keyMaterial_, clear_);
        const Bytes stream = Concat(BytesOf(c.tags), enciphered);
        Bytes target;
        // The tag word keeps the cipher number in its low byte and the "#NN#" number in its high
        // byte: "@01@#07#" gives 0x0701.
        EXPECT_EQ(DecodeTaggedStream(stream, target), c.tagWord);
        EXPECT_EQ(target, clear_);

        Bytes payload;
        EXPECT_EQ(ReadStreamTags(stream, payload), c.tagWord);
        // ReadStreamTags strips the tags but does not decipher, so the payload is still the
        // enciphered bytes.
        EXPECT_EQ(payload, enciphered);
    }
}

TEST_F(TaggedStream, EncryptingMatchesTheWriter) {
    Bytes rc4;
    RC4EncryptStream(clear_, rc4, keyMaterial_);
    EXPECT_EQ(rc4, WriterEncrypt("RC4", keyMaterial_, clear_));
    Bytes aes;
    AESEncryptStream(clear_, aes, keyMaterial_);
    EXPECT_EQ(aes, WriterEncrypt("AES-256-ECB", keyMaterial_, clear_));
    Bytes back;
    AESDecryptStream(aes, back, keyMaterial_);
    EXPECT_EQ(back, clear_);
}

TEST_F(TaggedStream, ShortPayloadsAfterAMethodTagAreDeciphered) {
    // Payloads of zero to three bytes must still decode. The preset 'x' in the target must be
    // replaced, not appended to.
    for (const std::size_t size : {0u, 1u, 3u}) {
        const Bytes clear(clear_.begin(), clear_.begin() + static_cast<std::ptrdiff_t>(size));
        Bytes target{'x'};
        EXPECT_EQ(DecodeTaggedStream(Concat(BytesOf("@01@"), WriterEncrypt("RC4", keyMaterial_, clear)), target),
                  0x0001);
        EXPECT_EQ(target, clear);
    }
}

TEST_F(TaggedStream, StreamsWithoutCipherTagAreCopiedWhole) {
    struct Case {
        std::string_view stream;
        StreamTags tagWord;
    };
    const Case cases[] = {
        {"#07#payload", 0x0700},
        {"@00@payload", 0x0000},
        {"@00@#03#payload", 0x0300},
        {"@05@payload", 0x0005},
        {"plain content", 0},
        {"@1@@01@", 0},
        {"x@01@", 0},
        {"ab", 0},
        {"", 0},
    };
    // Without tag 01 or 02 the whole stream is copied, tags included, and the tag word still
    // reports what was read. A tag needs two digits right at the start, so "@1@@01@" and "x@01@"
    // have no tags.
    for (const Case& c : cases) {
        Bytes target{'x'};
        EXPECT_EQ(DecodeTaggedStream(BytesOf(c.stream), target), c.tagWord) << c.stream;
        EXPECT_EQ(target, BytesOf(c.stream)) << c.stream;
    }
    // Without a tag nothing is taken as payload.
    Bytes payload{'x'};
    EXPECT_EQ(ReadStreamTags(BytesOf("plain content"), payload), 0);
    EXPECT_TRUE(payload.empty());
}

TEST_F(TaggedStream, MissingOrBadKeyMaterialFailsClearly) {
    const Bytes stream = Concat(BytesOf("@02@"), WriterEncrypt("AES-256-ECB", keyMaterial_, clear_));
    const auto expectFailure = [&](std::string_view expected) {
        Bytes target{'k'};
        try {
            DecodeTaggedStream(stream, target);
            ADD_FAILURE() << "no exception";
        } catch (const QOException& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // A failed decode leaves the target as it was.
        EXPECT_EQ(target, Bytes{'k'});
    };

    SetStreamKeyMaterialProvider(nullptr);
    expectFailure("No key material");
    SetStreamKeyMaterialProvider([] { return std::optional<Bytes>(); });
    expectFailure("No key material");
    // Material one byte short of the 70 the codec requires is refused before any deciphering.
    SetStreamKeyMaterialProvider([] { return std::optional<Bytes>(Bytes(69, 1)); });
    expectFailure("70 bytes");
    // Another installation's key material: the padding does not check out.
    SetStreamKeyMaterialProvider([] { return std::optional<Bytes>(Bytes(70, 1)); });
    expectFailure("decryption failed");
}

TEST_F(TaggedStream, Rc4KeySizeIsChecked) {
    Bytes target;
    EXPECT_THROW(RC4DecryptStream(clear_, target, Bytes{}), QOException);
    // RC4 keys of 1 to 256 bytes are accepted. An empty key and a 257-byte key throw, while a
    // 256-byte key deciphers to output of the input's length.
    EXPECT_THROW(RC4DecryptStream(clear_, target, Bytes(257, 1)), QOException);
    RC4DecryptStream(clear_, target, Bytes(256, 1));
    EXPECT_EQ(target.size(), clear_.size());
}

} // namespace
} // namespace qo
