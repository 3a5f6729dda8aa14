#pragma once

#include <span>
#include <vector>

namespace qo {

// Runs a symmetric cipher of OpenSSL's default or legacy provider ("RC4", "AES-256-ECB", ...) over a whole
// buffer, with the key as given (its length is set on the cipher). With padding on, PKCS#7 padding is added or
// removed; with it off, a block cipher takes only whole blocks. The target receives the result; a failure
// raises QOException and leaves the target as it was, with nothing partly deciphered kept in memory.
void RunCipher(const char* cipherName, std::span<const unsigned char> key, bool encrypt, bool padding,
               std::span<const unsigned char> source, std::vector<unsigned char>& target);

} // namespace qo
