#pragma once

#include "common/openssl_handles.h"
#include "common/secure_wipe.h"
#include "devices/tablets/tablet_sdk_abi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qo {

// What a pad that encrypts its pen data talks to: the program's RSA key pair, under which the pad hands over a
// session key, and that session key, under which its reports are decrypted (AES-256 in ECB mode without padding,
// as the pad's protocol has it). The private key and the session key stay in memory and never reach the log; the
// session key is wiped when it is replaced and when the handler goes.
//
// The operations raise QOException on failure; through the plugin face (PluginObject) the tablet SDK sees them as
// the C functions of QoEncryptionHandlerFunctions, which answer a failure status instead.
class TElEncryptionHandler2 {
public:
    // The answer of each of the three type queries.
    static constexpr int kKeyType = 2;
    static constexpr std::size_t kSessionKeySize = 32;

    TElEncryptionHandler2();
    ~TElEncryptionHandler2();
    TElEncryptionHandler2(const TElEncryptionHandler2&) = delete;
    TElEncryptionHandler2& operator=(const TElEncryptionHandler2&) = delete;

    // Both keep the keys: a pad resets the handler at the start of every session and still sends its reports
    // under the key it agreed on.
    void Reset() {}
    void ClearKeys() {}
    int SymmetricKeyType() const { return kKeyType; }
    int AsymmetricPaddingType() const { return kKeyType; }
    int AsymmetricKeyType() const { return kKeyType; }

    // The public exponent, big-endian without leading zeros; the first call makes the 2048-bit key pair.
    std::vector<std::uint8_t> PublicExponent();
    // The modulus, big-endian without leading zeros. Raises when no key pair was made yet.
    std::vector<std::uint8_t> PublicKey() const;
    // Decrypts the session key (RSA-OAEP with SHA-1 and MGF1 with SHA-1) and keeps it without its leading byte.
    // Anything but 1 + 32 bytes is refused, and the previous session key is kept.
    void SessionKey(std::span<const std::uint8_t> encrypted);
    // The plain bytes of whole 16-byte blocks decrypted under the session key. Raises without a session key or
    // for input that is not whole blocks.
    TWipedBytes Decrypt(std::span<const std::uint8_t> data) const;

    // The handler as the tablet SDK calls it. It stays the handler's: its Release does nothing.
    QoPluginObject* PluginObject() { return &face_.object; }

private:
    struct TPluginFace {
        QoPluginObject object;
        TElEncryptionHandler2* owner;
    };
    static TElEncryptionHandler2& Owner(QoPluginObject* self);
    static const QoEncryptionHandlerFunctions kPluginFunctions;

    TPluginFace face_;
    EvpPkeyPtr keyPair_;
    std::array<std::uint8_t, kSessionKeySize> sessionKey_{};
    bool hasSessionKey_ = false;
};

} // namespace qo
