/*
 * Holds the RSA key pair and the AES session key through which a pad's encrypted reports are read,
 * and offers them to the tablet SDK as a table of C functions. The SDK's object pointer leads back
 * to the handler through the plugin face, and each function answers a status without letting an
 * exception out. The calls need an order: PublicExponent makes the key pair, after which PublicKey
 * can answer the modulus and SessionKey can take the pad's encrypted key, and only then does
 * Decrypt work.
 */
#include "devices/tablets/encryption_handler.h"

#include "common/openssl_error.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/symmetric_cipher.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <exception>
#include <string>

namespace qo {

namespace {

constexpr int kRsaKeyBits = 2048;
constexpr unsigned long kRsaPublicExponent = 65537;
constexpr std::size_t kAesBlockSize = 16;
// The pad puts one byte before the session key it encrypts.
constexpr std::size_t kSessionKeyMessageSize = 1 + TElEncryptionHandler2::kSessionKeySize;

// Reads one of the key's numbers by its parameter name as big-endian bytes of minimal length;
// BN_num_bytes sizes the buffer and BN_bn2bin fills it exactly, and the BignumPtr frees the number
// on return.
std::vector<std::uint8_t> KeyNumberBytes(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        ThrowOpenSslError(std::string("Encryption handler: the key has no ") + name);
    }
    const BignumPtr owned(number);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return bytes;
}

// The C functions run the operation, which answers a status, and turn what it raises into a failure status;
// nothing raised crosses into the plugin. The failure is logged, since the plugin sees only the status.
template <typename Operation> int GuardedStatus(const char* name, Operation&& operation) noexcept {
    try {
        return operation();
    } catch (const std::exception& error) {
        // Logging can itself throw, for instance while building the line, and nothing may escape a
        // noexcept function, since that would end the program.
        try {
            WriteLogLine(std::string(error.what()) + " (" + name + ")");
        } catch (...) {
            // the status tells the plugin all the same
        }
    } catch (...) {
    }
    // Reached after either catch; an exception that is no std::exception carries no text, so it is
    // not logged.
    return QO_TABLET_FAILED;
}

int AnswerType(int* type, int value) {
    if (!type) {
        return QO_TABLET_INVALID_ARGUMENT;
    }
    *type = value;
    return QO_TABLET_OK;
}

// Writes bytes into the caller's buffer, or tells the length needed.
int AnswerBytes(std::span<const std::uint8_t> bytes, std::uint8_t* buffer, int capacity, int* length) {
    if (!length || capacity < 0) {
        return QO_TABLET_INVALID_ARGUMENT;
    }
    *length = static_cast<int>(bytes.size());
    if (!buffer || static_cast<std::size_t>(capacity) < bytes.size()) {
        return QO_TABLET_BUFFER_TOO_SMALL;
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return QO_TABLET_OK;
}

// A null pointer is accepted only with length 0; a negative length is refused here, before the
// cast to size_t.
bool ValidInput(const std::uint8_t* data, int length) {
    return length >= 0 && (data || length == 0);
}

} // namespace

// The entries must follow the order of QoEncryptionHandlerFunctions; the first, the base's
// release, does nothing because the handler, not the SDK, owns the object.
const QoEncryptionHandlerFunctions TElEncryptionHandler2::kPluginFunctions = {
    {[](QoPluginObject*) {
    }},
    [](QoPluginObject* self) {
        Owner(self).Reset();
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self) {
        Owner(self).ClearKeys();
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self, int* type) { return AnswerType(type, Owner(self).SymmetricKeyType()); },
    [](QoPluginObject* self, int* type) { return AnswerType(type, Owner(self).AsymmetricPaddingType()); },
    [](QoPluginObject* self, int* type) { return AnswerType(type, Owner(self).AsymmetricKeyType()); },
    [](QoPluginObject* self, std::uint8_t* buffer, int capacity, int* length) {
        return GuardedStatus("public exponent",
                             [&] { return AnswerBytes(Owner(self).PublicExponent(), buffer, capacity, length); });
    },
    [](QoPluginObject* self, std::uint8_t* buffer, int capacity, int* length) {
        return GuardedStatus("public key",
                             [&] { return AnswerBytes(Owner(self).PublicKey(), buffer, capacity, length); });
    },
    [](QoPluginObject* self, const std::uint8_t* data, int length) {
        if (!ValidInput(data, length)) {
            return QO_TABLET_INVALID_ARGUMENT;
        }
        return GuardedStatus("session key", [&] {
            Owner(self).SessionKey({data, static_cast<std::size_t>(length)});
            return QO_TABLET_OK;
        });
    },
    [](QoPluginObject* self, const std::uint8_t* data, int length, std::uint8_t* buffer, int capacity,
       int* plainLength) {
        if (!ValidInput(data, length)) {
            return QO_TABLET_INVALID_ARGUMENT;
        }
        return GuardedStatus("decrypt", [&] {
            // When the buffer is too small, the decrypted bytes are dropped after the length is
            // told, so the caller must send the same data again with a larger buffer.
            const TWipedBytes plain = Owner(self).Decrypt({data, static_cast<std::size_t>(length)});
            return AnswerBytes(plain.Span(), buffer, capacity, plainLength);
        });
    },
};

TElEncryptionHandler2::TElEncryptionHandler2() : face_{{&kPluginFunctions.base}, this} {}

TElEncryptionHandler2::~TElEncryptionHandler2() {
    OPENSSL_cleanse(sessionKey_.data(), sessionKey_.size());
}

TElEncryptionHandler2& TElEncryptionHandler2::Owner(QoPluginObject* self) {
    // Works because object is the first member of TPluginFace: the pointer handed to the SDK is
    // the face's own address, and from there owner leads back to the handler.
    return *reinterpret_cast<TPluginFace*>(self)->owner;
}

std::vector<std::uint8_t> TElEncryptionHandler2::PublicExponent() {
    // The key pair is made once and reused afterwards, so the modulus from PublicKey stays matched
    // to the private key that SessionKey decrypts with.
    if (!keyPair_) {
        const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        const BignumPtr exponent(BN_new());
        EVP_PKEY* made = nullptr;
        if (!context || !exponent || !BN_set_word(exponent.get(), kRsaPublicExponent) ||
            EVP_PKEY_keygen_init(context.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kRsaKeyBits) <= 0 ||
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0 ||
            EVP_PKEY_keygen(context.get(), &made) <= 0) {
            ThrowOpenSslError("Encryption handler: the RSA key pair cannot be made");
        }
        // Ownership passes to keyPair_ only after keygen succeeded, so a failure leaves no key
        // pair behind and the next call tries again.
        keyPair_.reset(made);
    }
    return KeyNumberBytes(keyPair_.get(), OSSL_PKEY_PARAM_RSA_E);
}

std::vector<std::uint8_t> TElEncryptionHandler2::PublicKey() const {
    if (!keyPair_) {
        throw QOException("Encryption handler: no key pair was made yet");
    }
    return KeyNumberBytes(keyPair_.get(), OSSL_PKEY_PARAM_RSA_N);
}

void TElEncryptionHandler2::SessionKey(std::span<const std::uint8_t> encrypted) {
    if (!keyPair_) {
        throw QOException("Encryption handler: no key pair was made yet");
    }
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, keyPair_.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0) {
        ThrowOpenSslError("Encryption handler: the session key cannot be decrypted");
    }
    // The output buffer is as large as the modulus, 256 bytes for a 2048-bit key, which is the
    // most a decryption can yield.
    TWipedBytes message{std::vector<std::uint8_t>(static_cast<std::size_t>(EVP_PKEY_get_size(keyPair_.get())))};
    std::size_t messageSize = message.Bytes().size();
    if (EVP_PKEY_decrypt(context.get(), message.Data(), &messageSize, encrypted.data(), encrypted.size()) <= 0) {
        ThrowOpenSslError("Encryption handler: the session key cannot be decrypted");
    }
    // Checked before anything is copied, so a message of the wrong size leaves the previous
    // session key in place.
    if (messageSize != kSessionKeyMessageSize) {
        throw QOException("Encryption handler: the session key has " + std::to_string(messageSize) +
                          " bytes instead of " + std::to_string(kSessionKeyMessageSize));
    }
    std::copy_n(message.Data() + 1, kSessionKeySize, sessionKey_.begin());
    hasSessionKey_ = true;
}

TWipedBytes TElEncryptionHandler2::Decrypt(std::span<const std::uint8_t> data) const {
    if (!hasSessionKey_) {
        throw QOException("Encryption handler: no session key to decrypt with");
    }
    // Without padding, ECB works only on whole 16-byte blocks: 48 bytes are three blocks, while 40
    // bytes are refused.
    if (data.size() % kAesBlockSize != 0) {
        throw QOException("Encryption handler: " + std::to_string(data.size()) + " bytes are not whole blocks of " +
                          std::to_string(kAesBlockSize));
    }
    TWipedBytes plain;
    RunCipher("AES-256-ECB", sessionKey_, false, false, data, plain.Bytes());
    return plain;
}

} // namespace qo
