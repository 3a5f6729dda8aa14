#pragma once

// What a signature pad that encrypts its pen data does with the program's public key, written straight on OpenSSL
// (none of the program's helpers), so that the pad and the program's handler cannot share a fault. Failures
// raise std::runtime_error. Used by the tests and by the simulated pad of the tablet SDK plugin.

#include <cstdint>
#include <span>
#include <vector>

namespace qo::test {

// RSA-OAEP with SHA-1 and MGF1 with SHA-1 under the public key (modulus, exponent), both big-endian.
std::vector<std::uint8_t> PadOaepEncrypt(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
                                         std::span<const std::uint8_t> message);

// AES-256 in ECB mode without padding; the plain bytes must be whole 16-byte blocks.
std::vector<std::uint8_t> PadAesEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain);

} // namespace qo::test
