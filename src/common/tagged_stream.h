#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Tagged streams, such as the content of a key-store file:
//   method tag (optional)  "@", two decimal digits, "@": 01 RC4, 02 AES-256 in ECB mode
//   version tag (optional) "#", two decimal digits, "#"; only at the start or right after a method tag
//   payload                enciphered with the method's cipher for methods 01 and 02, else plain
// Both ciphers use the installation's key material of tagged streams: RC4 takes its 70 bytes as the key,
// AES-256 takes the SHA-256 digest of them as the key, with PKCS#7 padding. RC4 comes from OpenSSL's legacy
// provider, which the ciphers load on first use.
namespace qo {

// High byte: the version (0 without a version tag); low byte: the method (0 without a method tag).
using StreamTags = std::uint16_t;

inline constexpr std::size_t kStreamKeyMaterialSize = 70;

// Gives the installation's key material of tagged streams, or nothing when none is configured. The
// installation keeps it outside the program; it must never be logged.
using StreamKeyMaterialProvider = std::function<std::optional<std::vector<unsigned char>>()>;

// Sets where the key material comes from (an empty function: nowhere). Thread-safe.
void SetStreamKeyMaterialProvider(StreamKeyMaterialProvider provider);

// Reads the tags at the start of the source. When either tag is there, the payload receives the bytes
// after the tags; otherwise it is left empty. A source too short for a tag simply has none.
StreamTags ReadStreamTags(std::span<const unsigned char> source, std::vector<unsigned char>& payload);

// The target receives the deciphered payload for methods 01 and 02, and for anything else (no method tag,
// method 00, an unknown method, a version tag alone) a copy of the whole source, tags included. Raises
// QOException when the payload cannot be deciphered or no valid key material is configured; the target is
// then left as it was.
StreamTags DecodeTaggedStream(std::span<const unsigned char> source, std::vector<unsigned char>& target);

// The ciphers over a whole buffer with the given key material (RC4: 1 to 256 bytes used as the key; AES:
// any length, its SHA-256 digest is the key). The target receives the result; cipher failures raise
// QOException and leave the target as it was.
void RC4DecryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial);
void RC4EncryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial);
void AESDecryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial);
void AESEncryptStream(std::span<const unsigned char> source, std::vector<unsigned char>& target,
                      std::span<const unsigned char> keyMaterial);

} // namespace qo
