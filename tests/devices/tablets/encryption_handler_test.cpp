/*
 * Checks the handler a pad uses to send its data encrypted: on first use it makes an RSA-2048 key
 * pair with exponent 65537, takes a session key that arrives OAEP-encrypted under that public key,
 * and then decrypts AES-256 ECB blocks with it, checked against a NIST known answer. The session
 * key message must be one leading byte followed by exactly 32 key bytes, and a refused message
 * keeps the key agreed before. The C function table handed to the plugin is checked too: it
 * returns status codes, reports needed sizes, and writes output only on success.
 */
#include "devices/tablets/encryption_handler.h"

#include "common/hex_text.h"
#include "common/qo_exception.h"
#include "support/pad_crypto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(std::string_view hex) {
    return HexToBytes(hex).value();
}

// The AES-256 ECB known answer of NIST SP 800-38A (F.1.5).
const Bytes kNistKey = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// Four 16-byte blocks, each deciphered on its own, as ECB does.
const Bytes kNistPlain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const Bytes kNistCipher = FromHex("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                                  "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");

// What a pad sends as the session key: the message under the handler's public key.
Bytes SessionKeyMessage(TElEncryptionHandler2& handler, const Bytes& message) {
    // Encrypts the message with the test's pad-side helper under the handler's modulus and
    // exponent, so the key pair must already exist.
    return test::PadOaepEncrypt(handler.PublicKey(), handler.PublicExponent(), message);
}

Bytes WithLeadingByte(const Bytes& key) {
    // 0x5A then the key, so a 32-byte key gives the 33-byte message the handler accepts.
    Bytes message{0x5a};
    message.insert(message.end(), key.begin(), key.end());
    return message;
}

Bytes Plain(const TWipedBytes& bytes) {
    // Copies the wiped buffer out so it compares as a plain vector.
    return {bytes.Span().begin(), bytes.Span().end()};
}

TEST(EncryptionHandlerTest, MakesOneRsa2048KeyPairOnFirstUse) {
    TElEncryptionHandler2 handler;
    EXPECT_THROW(handler.PublicKey(), QOException); // the exponent comes first and makes the pair
    EXPECT_EQ(handler.PublicExponent(), (Bytes{0x01, 0x00, 0x01}));
    const Bytes modulus = handler.PublicKey();
    ASSERT_EQ(modulus.size(), 256u);
    EXPECT_GE(modulus[0], 0x80); // a full 2048 bits, no leading zero byte
    EXPECT_EQ(handler.PublicExponent(), (Bytes{0x01, 0x00, 0x01}));
    EXPECT_EQ(handler.PublicKey(), modulus);
    EXPECT_EQ(handler.SymmetricKeyType(), 2);
    EXPECT_EQ(handler.AsymmetricPaddingType(), 2);
    EXPECT_EQ(handler.AsymmetricKeyType(), 2);
}

TEST(EncryptionHandlerTest, TakesOnlyALeadingByteAndA32ByteSessionKey) {
    TElEncryptionHandler2 handler;
    handler.PublicExponent();
    EXPECT_THROW(handler.Decrypt(kNistCipher), QOException); // no session key yet
    handler.SessionKey(SessionKeyMessage(handler, WithLeadingByte(kNistKey)));
    EXPECT_EQ(Plain(handler.Decrypt(kNistCipher)), kNistPlain);

    struct Case {
        const char* name;
        Bytes message;
    };
    // Messages of 32, 34 and 17 bytes and an empty one, each refused for its length.
    const Case refused[] = {
        {"the key without its leading byte", kNistKey},
        {"one byte too many", WithLeadingByte(WithLeadingByte(kNistKey))},
        {"an AES-128 key", WithLeadingByte(Bytes(16, 0x11))},
        {"nothing", {}},
    };
    for (const Case& c : refused) {
        EXPECT_THROW(handler.SessionKey(SessionKeyMessage(handler, c.message)), QOException) << c.name;
        // The key agreed before stays.
        EXPECT_EQ(Plain(handler.Decrypt(kNistCipher)), kNistPlain) << c.name;
    }
    Bytes tampered = SessionKeyMessage(handler, WithLeadingByte(Bytes(32, 0x22)));
    // Flipping one bit of the RSA ciphertext breaks the padding check, so the message is refused.
    tampered[100] ^= 1;
    EXPECT_THROW(handler.SessionKey(tampered), QOException);
    EXPECT_EQ(Plain(handler.Decrypt(kNistCipher)), kNistPlain);

    // A new key replaces the old one.
    const Bytes otherKey(32, 0x33);
    handler.SessionKey(SessionKeyMessage(handler, WithLeadingByte(otherKey)));
    EXPECT_EQ(Plain(handler.Decrypt(test::PadAesEncrypt(otherKey, kNistPlain))), kNistPlain);
    // The NIST cipher under the replaced key no longer gives the NIST plain text.
    EXPECT_NE(Plain(handler.Decrypt(kNistCipher)), kNistPlain);
}

TEST(EncryptionHandlerTest, DecryptsOnlyWholeBlocks) {
    TElEncryptionHandler2 handler;
    handler.PublicExponent();
    handler.SessionKey(SessionKeyMessage(handler, WithLeadingByte(kNistKey)));
    // None of these lengths is a multiple of 16.
    for (const std::size_t length : {1u, 15u, 17u, 63u}) {
        EXPECT_THROW(handler.Decrypt(Bytes(kNistCipher.begin(), kNistCipher.begin() + length)), QOException) << length;
    }
    EXPECT_EQ(Plain(handler.Decrypt(Bytes(kNistCipher.begin(), kNistCipher.begin() + 16))),
              Bytes(kNistPlain.begin(), kNistPlain.begin() + 16));
    // Empty input is a whole number of blocks, zero, and gives empty output.
    EXPECT_TRUE(handler.Decrypt({}).Span().empty());
}

// The plugin sees statuses, never exceptions, and fills buffers it owns.
TEST(EncryptionHandlerTest, ThePluginFaceAnswersStatuses) {
    TElEncryptionHandler2 handler;
    QoPluginObject* face = handler.PluginObject();
    const auto& functions = *reinterpret_cast<const QoEncryptionHandlerFunctions*>(face->functions);
    std::array<std::uint8_t, 512> buffer{};
    int length = -1;
    // Before the exponent has made the key pair, the public key query fails with a status instead
    // of throwing.
    EXPECT_EQ(functions.PublicKey(face, buffer.data(), 512, &length), QO_TABLET_FAILED);
    EXPECT_EQ(functions.Reset(face), QO_TABLET_OK);
    EXPECT_EQ(functions.ClearKeys(face), QO_TABLET_OK);
    int type = 0;
    for (const auto query :
         {functions.SymmetricKeyType, functions.AsymmetricPaddingType, functions.AsymmetricKeyType}) {
        type = 0;
        EXPECT_EQ(query(face, &type), QO_TABLET_OK);
        EXPECT_EQ(type, 2);
    }

    // A two-byte buffer is too small, and length reports the three bytes needed.
    EXPECT_EQ(functions.PublicExponent(face, buffer.data(), 2, &length), QO_TABLET_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(functions.PublicExponent(face, buffer.data(), 3, &length), QO_TABLET_OK);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0x01, 0x00, 0x01}));
    // A null buffer of size 0 works as a size query and reports 256 bytes.
    EXPECT_EQ(functions.PublicKey(face, nullptr, 0, &length), QO_TABLET_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(functions.PublicKey(face, buffer.data(), 512, nullptr), QO_TABLET_INVALID_ARGUMENT);

    const Bytes shortKey = SessionKeyMessage(handler, WithLeadingByte(Bytes(31, 0x44)));
    // A 31-byte key is refused with a failure status.
    EXPECT_EQ(functions.SessionKey(face, shortKey.data(), static_cast<int>(shortKey.size())), QO_TABLET_FAILED);
    EXPECT_EQ(functions.Decrypt(face, kNistCipher.data(), 64, buffer.data(), 512, &length), QO_TABLET_FAILED);
    const Bytes sessionKey = SessionKeyMessage(handler, WithLeadingByte(kNistKey));
    EXPECT_EQ(functions.SessionKey(face, sessionKey.data(), static_cast<int>(sessionKey.size())), QO_TABLET_OK);
    // A null input is refused, and the key set just before stays in use below.
    EXPECT_EQ(functions.SessionKey(face, nullptr, 5), QO_TABLET_INVALID_ARGUMENT);

    length = -1;
    EXPECT_EQ(functions.Decrypt(face, kNistCipher.data(), 20, buffer.data(), 512, &length), QO_TABLET_FAILED);
    EXPECT_EQ(length, -1); // nothing partly decrypted is handed out
    // 63 bytes of room cannot hold 64 of output.
    EXPECT_EQ(functions.Decrypt(face, kNistCipher.data(), 64, buffer.data(), 63, &length), QO_TABLET_BUFFER_TOO_SMALL);
    EXPECT_EQ(functions.Decrypt(face, kNistCipher.data(), 64, buffer.data(), 64, &length), QO_TABLET_OK);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 64), kNistPlain);
}

} // namespace
} // namespace qo
