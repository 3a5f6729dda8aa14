/*
 * Decodes tagged streams and provides their RC4 and AES-256 ciphers. ReadStreamTags parses an
 * optional method tag and then an optional version tag. DecodeTaggedStream picks the cipher from
 * the method and fetches the installation key material through the provider set by
 * SetStreamKeyMaterialProvider, which a mutex guards. RC4 uses the material as the key, AES uses
 * its SHA-256 digest, and both run through RunCipher.
 */
#include "common/tagged_stream.h"

#include "common/openssl_error.h"
#include "common/openssl_handles.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/stored_data_codec.h"
#include "common/symmetric_cipher.h"

#include <mutex>
#include <optional>
#include <string>

namespace qo {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kMethodRc4 = 1;
constexpr unsigned kMethodAes = 2;
constexpr std::size_t kMaxRc4KeySize = 256;
constexpr std::size_t kAesKeySize = 32; // SHA-256 digest size

std::mutex providerLock;
StreamKeyMaterialProvider keyMaterialProvider;

TWipedBytes InstallationKeyMaterial() {
    StreamKeyMaterialProvider provider;
    {
        // The provider is copied under the lock and called outside it, so a slow provider does not
        // block SetStreamKeyMaterialProvider, and a provider set meanwhile only affects later
        // calls.
        const std::lock_guard lock(providerLock);
        provider = keyMaterialProvider;
    }
    std::optional<Bytes> material = provider ? provider() : std::nullopt;
    // A missing provider and a provider returning nothing both end here.
    if (!material) {
        throw QOException("No key material is configured for enciphered streams");
    }
    TWipedBytes key(std::move(*material));
    if (key.Span().size() != kStreamKeyMaterialSize) {
        throw QOException("The key material for enciphered streams must be " + std::to_string(kStreamKeyMaterialSize) +
                          " bytes long");
    }
    return key;
}

void RunRc4(std::span<const unsigned char> keyMaterial, bool encrypt, std::span<const unsigned char> source,
            Bytes& target) {
    // The 70-byte installation material fits this range; the check guards material passed in
    // directly.
    if (keyMaterial.empty() || keyMaterial.size() > kMaxRc4KeySize) {
        throw QOException("RC4: the key must be 1 to " + std::to_string(kMaxRc4KeySize) + " bytes long");
    }
    RunCipher("RC4", keyMaterial, encrypt, true, source, target);
}

void RunAes(std::span<const unsigned char> keyMaterial, bool encrypt, std::span<const unsigned char> source,
            Bytes& target) {
    TWipedBytes key{Bytes(kAesKeySize)};
    unsigned int keySize = 0;
    // The 32-byte digest is the AES-256 key, whatever the length of the material.
    if (!EVP_Digest(keyMaterial.data(), keyMaterial.size(), key.Data(), &keySize, EVP_sha256(), nullptr)) {
        ThrowOpenSslError("AES: the key cannot be derived");
    }
    RunCipher("AES-256-ECB", key.Span(), encrypt, true, source, target);
}

} // namespace

void SetStreamKeyMaterialProvider(StreamKeyMaterialProvider provider) {
    const std::lock_guard lock(providerLock);
    keyMaterialProvider = std::move(provider);
}

StreamTags ReadStreamTags(std::span<const unsigned char> source, std::vector<unsigned char>& payload) {
    payload.clear();
    const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
    std::size_t position = 0;
    const std::optional<unsigned> method = TagNumberAt(text, position, '@');
    if (method) {
        position += kTagLength;
    }
    // Looked for only at the start or just after a method tag: "@02@#03#xyz" gives method 2,
    // version 3, payload "xyz" and tags 0x0302, while "#03#xyz" gives 0x0300.
    const std::optional<unsigned> version = TagNumberAt(text, position, '#');
    if (version) {
        position += kTagLength;
    }
    if (method || version) {
        payload.assign(source.begin() + static_cast<std::ptrdiff_t>(position), source.end());
    }
    return static_cast<StreamTags>(version.value_or(0) << 8 | method.value_or(0));
}

StreamTags DecodeTaggedStream(std::span<const unsigned char> source, std::vector<unsigned char>& target) {
    Bytes payload;
    const StreamTags tags = ReadStreamTags(source, payload);
    // Only the low byte decides; the version is returned but not used here. The default branch
    // copies the whole source with its tags, not the payload.
    switch (tags & 0xFF) {
    case kMethodRc4:
        // Key material is fetched only for enciphered methods. The temporary holding it lives
        // until the end of the statement, so its span stays valid during deciphering.
        RC4DecryptStream(payload, target, InstallationKeyMaterial().Span());
        break;
    case kMethodAes:
        AESDecryptStream(payload, target, InstallationKeyMaterial().Span());
        break;
    default:
        target.assign(source.begin(), source.end());
        break;
    }
    return tags;
}

void RC4DecryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial) {
    RunRc4(keyMaterial, false, source, target);
}

void RC4EncryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial) {
    RunRc4(keyMaterial, true, source, target);
}

void AESDecryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial) {
    RunAes(keyMaterial, false, source, target);
}

void AESEncryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial) {
    RunAes(keyMaterial, true, source, target);
}

} // namespace qo
