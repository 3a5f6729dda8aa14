/*
 * Encrypts bytes the way a signature pad would, with RSA-OAEP under a public key given as raw
 * big-endian modulus and exponent, and with AES-256-ECB without padding. Each OpenSSL object is
 * held in a unique_ptr whose deleter calls the matching OpenSSL free function, so every early
 * throw releases whatever was already made. PublicKey turns the two byte spans into BIGNUMs, packs
 * them into an OSSL_PARAM list and builds an RSA public EVP_PKEY from it. PadOaepEncrypt then sets
 * the padding and both digests on a context made from that key.
 */
#include "support/pad_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace qo::test {

namespace {

// Wraps a C free function as a unique_ptr deleter; because the function is a template argument,
// the deleter carries no state and the pointer stays its plain size.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

Key PublicKey(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent) {
    // BN_bin2bn reads the bytes as an unsigned big-endian number; the size is narrowed to int as
    // the OpenSSL signature requires.
    const Bignum n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    const Bignum e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        throw std::runtime_error("pad: the public key cannot be built");
    }
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    // Left raw because EVP_PKEY_fromdata allocates the key itself; Key takes ownership only on
    // success.
    EVP_PKEY* key = nullptr;
    // These OpenSSL calls report failure as 0 or a negative value, hence the <= 0 tests.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        throw std::runtime_error("pad: the public key cannot be built");
    }
    return Key(key);
}

} // namespace

std::vector<std::uint8_t> PadOaepEncrypt(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
                                         std::span<const std::uint8_t> message) {
    const Key key = PublicKey(modulus, exponent);
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    std::size_t size = 0;
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, message.data(), message.size()) <= 0) {
        throw std::runtime_error("pad: OAEP encryption cannot start");
    }
    std::vector<std::uint8_t> cipher(size);
    if (EVP_PKEY_encrypt(context.get(), cipher.data(), &size, message.data(), message.size()) <= 0) {
        throw std::runtime_error("pad: OAEP encryption failed");
    }
    // The second call stores the length it actually wrote in size, which may be less than the
    // first estimate.
    cipher.resize(size);
    return cipher;
}

std::vector<std::uint8_t> PadAesEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain) {
    const CipherContext context(EVP_CIPHER_CTX_new());
    // The extra 16 bytes leave room for a final block; with padding off none is added, so for 32
    // plain bytes written is 32, finished is 0 and 32 bytes come back.
    std::vector<std::uint8_t> cipher(plain.size() + 16);
    int written = 0;
    int finished = 0;
    // The key length is tested first so that a key other than 32 bytes never reaches the cipher;
    // with padding off, EncryptFinal fails when the input is not whole 16-byte blocks, which ends
    // in the throw.
    if (key.size() != 32 || !context ||
        !EVP_EncryptInit_ex2(context.get(), EVP_aes_256_ecb(), key.data(), nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(context.get(), 0) ||
        !EVP_EncryptUpdate(context.get(), cipher.data(), &written, plain.data(), static_cast<int>(plain.size())) ||
        !EVP_EncryptFinal_ex(context.get(), cipher.data() + written, &finished)) {
        throw std::runtime_error("pad: AES encryption failed");
    }
    cipher.resize(static_cast<std::size_t>(written + finished));
    return cipher;
}

} // namespace qo::test
