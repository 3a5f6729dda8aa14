#pragma once

#include "common/openssl_handles.h"

#include <span>
#include <string>
#include <vector>

namespace qo {

// Runs a symmetric cipher of OpenSSL's default or legacy provider ("RC4", "AES-256-ECB", ...) over a whole
// buffer, with the key as given (its length is set on the cipher). With padding on, PKCS#7 padding is added or
// removed; with it off, a block cipher takes only whole blocks. The target receives the result; a failure
// raises QOException and leaves the target as it was, with nothing partly deciphered kept in memory.
void RunCipher(const char* cipherName, std::span<const unsigned char> key, bool encrypt, bool padding,
               std::span<const unsigned char> source, std::vector<unsigned char>& target);

// One cipher fetched from its provider once, for runs over many buffers: fetching costs far more than running
// the cipher over a short buffer.
class TSymmetricCipher {
public:
    // Raises QOException when no provider has the cipher.
    explicit TSymmetricCipher(const char* cipherName);

    // As RunCipher.
    void Run(std::span<const unsigned char> key, bool encrypt, bool padding, std::span<const unsigned char> source,
             std::vector<unsigned char>& target) const;

private:
    std::string name_;
    EvpCipherPtr cipher_;
};

} // namespace qo
