/*
 * Hashes the text with OpenSSL's one-shot EVP_Digest and writes each digest byte as two lower-case
 * hexadecimal digits, high nibble first.
 */
#include "common/digest.h"

#include "common/openssl_error.h"

#include <openssl/evp.h>

namespace qo {

std::string MD5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    // EVP_Digest stores the length it wrote, 16 for MD5, which gives 32 digits.
    unsigned int size = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr)) {
        ThrowOpenSslError("MD5 digest failed");
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace qo
