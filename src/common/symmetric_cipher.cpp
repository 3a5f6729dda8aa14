/*
 * Runs one OpenSSL symmetric cipher over a whole buffer. TSymmetricCipher fetches the cipher once,
 * and each Run makes its own context, so one object serves many runs. RunCipher builds a throwaway
 * object and pays for the fetch on every call.
 */
#include "common/symmetric_cipher.h"

#include "common/openssl_error.h"
#include "common/openssl_providers.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"

#include <climits>

namespace qo {

void RunCipher(const char* cipherName, std::span<const unsigned char> key, bool encrypt, bool padding,
               std::span<const unsigned char> source, std::vector<unsigned char>& target) {
    TSymmetricCipher(cipherName).Run(key, encrypt, padding, source, target);
}

TSymmetricCipher::TSymmetricCipher(const char* cipherName) : name_(cipherName) {
    LoadOpenSslProviders(); // RC4 is only in the legacy provider
    cipher_.reset(EVP_CIPHER_fetch(nullptr, cipherName, nullptr));
    if (!cipher_) {
        ThrowOpenSslError("The cipher " + name_ + " is not available");
    }
}

void TSymmetricCipher::Run(std::span<const unsigned char> key, bool encrypt, bool padding,
                           std::span<const unsigned char> source, std::vector<unsigned char>& target) const {
    // EVP_CipherUpdate takes and reports int lengths, and the output may be one block longer than
    // the input, so the source is capped at INT_MAX minus the largest block.
    if (source.size() > static_cast<std::size_t>(INT_MAX) - EVP_MAX_BLOCK_LENGTH) {
        throw QOException(name_ + ": the stream is too large");
    }
    const EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    const int direction = encrypt ? 1 : 0;
    // The first init binds the cipher with no key so the key length can be set, since RC4 takes
    // variable lengths; only then is the key given. A length the cipher does not accept fails
    // here.
    if (!context || !EVP_CipherInit_ex2(context.get(), cipher_.get(), nullptr, nullptr, direction, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) ||
        !EVP_CipherInit_ex2(context.get(), nullptr, key.data(), nullptr, direction, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0)) {
        ThrowOpenSslError(name_ + ": the key cannot be set");
    }
    // Room for one extra block: padded AES encryption of 20 bytes gives 32, and of 32 bytes gives
    // 48. A throw before the swap leaves the target untouched.
    TWipedBytes result{std::vector<unsigned char>(source.size() + EVP_MAX_BLOCK_LENGTH)};
    int updated = 0;
    int finished = 0;
    if (!EVP_CipherUpdate(context.get(), result.Data(), &updated, source.data(), static_cast<int>(source.size())) ||
        !EVP_CipherFinal_ex(context.get(), result.Data() + updated, &finished)) {
        ThrowOpenSslError(name_ + (encrypt ? ": encryption failed" : ": decryption failed"));
    }
    result.Bytes().resize(static_cast<std::size_t>(updated + finished));
    target.swap(result.Bytes()); // the target's old content is wiped with the result object
}

} // namespace qo
