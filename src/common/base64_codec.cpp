/*
 * Recognises and decodes values stored either as Base64 text or as PEM, and encodes bytes as
 * Base64. Unwrap tries three forms in order: Base64 stored as UTF-16LE text, plain Base64, and a
 * PEM block. DecodeIfEncoded falls back to the raw bytes when no form applies or the decoding is
 * empty. The encoders cut the input into 48-byte lines, optionally separated by CRLF.
 * Base64DecodeText is stricter: it ignores whitespace but reports text that is not valid Base64 as
 * nullopt.
 */
#include "common/base64_codec.h"

#include "common/openssl_handles.h"

#include <algorithm>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <optional>

namespace qo {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::string_view kPemStart = "-----BEGIN ";
// Each 48-byte chunk encodes to exactly 64 characters with no padding, so joined lines form one
// valid Base64 text.
constexpr std::size_t kLineBytes = 48; // 64 Base64 characters
// A multiple of four, so each chunk decodes on its own into its output offset at / 4 * 3.
constexpr std::size_t kDecodeChunk = 4096;

bool IsBase64Character(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The accepted characters are the Base64 alphabet, at most two "=" with no alphabet character
// after them, CR and LF anywhere, and NUL only after padding. Empty input passes.
bool IsBase64Text(std::span<const unsigned char> bytes) {
    int padding = 0;
    for (const unsigned char c : bytes) {
        if (IsBase64Character(c)) {
            if (padding > 0) {
                return false;
            }
        } else if (c == '=') {
            if (++padding > 2) {
                return false;
            }
        } else if (c == '\0') {
            if (padding == 0) {
                return false;
            }
        } else if (c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

// The low bytes of UTF-16LE text whose high bytes are all 0; nothing for anything else.
std::optional<Bytes> Utf16LowBytes(std::span<const unsigned char> bytes) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes low;
    low.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Every second byte must be zero. For example, "A\0B\0" gives "AB", while "A\x01" gives
        // nothing.
        if (bytes[i + 1] != 0) {
            return std::nullopt;
        }
        low.push_back(bytes[i]);
    }
    return low;
}

// The bytes of Base64 text that passed IsBase64Text; empty when its character count, CR, LF and NUL not
// counted, is not a multiple of four.
Bytes DecodeBase64(std::span<const unsigned char> text) {
    Bytes characters;
    characters.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(characters),
                 [](unsigned char c) { return c != '\r' && c != '\n' && c != '\0'; });
    if (characters.size() % 4 != 0) {
        return {};
    }
    // EVP_DecodeBlock writes a zero byte for each "=", so the padding count is taken off the
    // output length at the end.
    const auto padding = static_cast<std::size_t>(std::count(characters.begin(), characters.end(), '='));
    Bytes decoded(characters.size() / 4 * 3);
    for (std::size_t at = 0; at < characters.size(); at += kDecodeChunk) {
        const std::size_t count = std::min(kDecodeChunk, characters.size() - at);
        // A negative result means the text is not valid Base64. OpenSSL's error queue is cleared
        // so the failure leaves no trace for later callers.
        if (EVP_DecodeBlock(decoded.data() + at / 4 * 3, characters.data() + at, static_cast<int>(count)) < 0) {
            ERR_clear_error();
            return {};
        }
    }
    decoded.resize(decoded.size() - padding);
    return decoded;
}

// Returns a pass phrase of length 0, so an enciphered block is deciphered with an empty pass
// phrase.
int EmptyPassPhrase(char*, int, int, void*) {
    return 0;
}

// The content of the first PEM block, deciphered with an empty pass phrase when the block is enciphered.
std::optional<Bytes> DecodePem(std::span<const unsigned char> text) {
    const BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const bool read = bio && PEM_read_bio(bio.get(), &name, &header, &data, &length) == 1;
    // The owners take the buffers that PEM_read_bio allocated. They are created even when the read
    // failed, and then hold nullptr.
    const OpenSslMemoryPtr<char> nameOwner(name);
    const OpenSslMemoryPtr<char> headerOwner(header);
    const OpenSslMemoryPtr<unsigned char> dataOwner(data);
    EVP_CIPHER_INFO cipher;
    if (!read || !PEM_get_EVP_CIPHER_INFO(header, &cipher) ||
        !PEM_do_header(&cipher, data, &length, EmptyPassPhrase, nullptr)) {
        ERR_clear_error();
        return std::nullopt;
    }
    return Bytes(data, data + length);
}

std::optional<Bytes> Unwrap(std::span<const unsigned char> source) {
    // The UTF-16LE form is tried first, because its NUL high bytes would fail the plain Base64
    // check after the first "=" pair.
    if (std::optional<Bytes> low = Utf16LowBytes(source); low && IsBase64Text(*low)) {
        return DecodeBase64(*low);
    }
    if (IsBase64Text(source)) {
        return DecodeBase64(source);
    }
    // The "-----BEGIN " prefix is compared byte for byte and must start the source.
    if (source.size() >= kPemStart.size() && std::equal(kPemStart.begin(), kPemStart.end(), source.begin())) {
        return DecodePem(source);
    }
    return std::nullopt;
}

std::span<const unsigned char> BytesOf(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace

bool DecodeIfEncoded(std::span<const unsigned char> source, std::vector<unsigned char>& target) {
    if (source.empty()) {
        return false;
    }
    std::optional<Bytes> decoded = Unwrap(source);
    // Base64-looking text that decodes to nothing is a plain value, not an empty one.
    if (decoded && !decoded->empty()) {
        target = std::move(*decoded);
        return true;
    }
    // The target gets an unchanged copy of the source, whether nothing could be decoded or the
    // decoding came out empty.
    target.assign(source.begin(), source.end());
    return false;
}

std::string DecodeIfEncodedText(std::string_view text) {
    Bytes target;
    if (!DecodeIfEncoded(BytesOf(text), target)) {
        return std::string(text);
    }
    return std::string(target.begin(), target.end());
}

std::string Base64EncodeStream(std::span<const unsigned char> source, bool wrapLines) {
    std::string text;
    // Holds 64 characters plus the terminating NUL that EVP_EncodeBlock writes.
    unsigned char line[kLineBytes / 3 * 4 + 1];
    for (std::size_t at = 0; at < source.size(); at += kLineBytes) {
        const std::size_t count = std::min(kLineBytes, source.size() - at);
        const int written = EVP_EncodeBlock(line, source.data() + at, static_cast<int>(count));
        // CRLF goes only between lines, so the text never ends with a line break.
        if (wrapLines && at > 0) {
            text += "\r\n";
        }
        text.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(written));
    }
    return text;
}

std::string Base64EncodeText(std::string_view text, bool wrapLines) {
    return Base64EncodeStream(BytesOf(text), wrapLines);
}

std::optional<std::string> Base64DecodeText(std::string_view text) {
    Bytes characters;
    characters.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            characters.push_back(static_cast<unsigned char>(c));
        }
    }
    // Input that is empty or only whitespace decodes to an empty string rather than to nullopt.
    if (characters.empty()) {
        return std::string();
    }
    // The character count is checked here as well, because DecodeBase64 would otherwise return an
    // empty result that could not be told apart from a genuinely empty value.
    if (characters.size() % 4 != 0 || !IsBase64Text(characters)) {
        return std::nullopt;
    }
    const Bytes decoded = DecodeBase64(characters);
    return std::string(decoded.begin(), decoded.end());
}

} // namespace qo
