#include "common/secure_wipe.h"

#include <openssl/crypto.h>

namespace qo {

void WipeString(std::string& text) {
    if (text.capacity() == 0) {
        return;
    }
    // Growing to the capacity never reallocates, and makes the bytes past the length part of the text, so
    // the whole buffer can be cleansed without touching memory the string does not own.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void ReplaceSecret(std::string& secret, std::string value) {
    WipeString(secret);
    secret = std::move(value);
}

void WipeBytes(std::vector<std::uint8_t>& bytes) {
    // As for texts: within the capacity nothing is reallocated, so every byte the array ever held is reached.
    bytes.resize(bytes.capacity());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void WipeStringStream(std::stringstream& stream) {
    // Moving the buffer out leaves the stream without a copy of it; what was written is then wiped.
    std::string content = std::move(*stream.rdbuf()).str();
    WipeString(content);
    stream.str(std::string());
    stream.clear();
}

} // namespace qo
