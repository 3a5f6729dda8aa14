/*
 * Keeps byte secrets enciphered in memory with AES-256-CTR under one random process key. Each
 * TProtectedBytes draws a fresh nonce whenever it seals, so equal secrets give different sealed
 * bytes. Unprotect runs the same keystream with the same nonce to give a plain copy that wipes
 * itself. The destructor wipes both the sealed bytes and the nonce.
 */
#include "common/memory_protection.h"

#include "common/openssl_error.h"
#include "common/openssl_handles.h"
#include "common/qo_exception.h"

#include <climits>
#include <mutex>
#include <openssl/rand.h>

namespace qo {

namespace {

constexpr std::size_t kProcessKeySize = 32; // AES-256

// The process's key: made once, from the system's random source, and held only in this process's memory.
std::span<const std::uint8_t> ProcessKey() {
    static std::array<std::uint8_t, kProcessKeySize> key{};
    static std::once_flag made;
    std::call_once(made, [] {
        // If RAND_bytes fails, the exception leaves the once_flag unset, so the next call tries
        // again to make the key.
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
            ThrowOpenSslError("The memory protection key cannot be made");
        }
    });
    return key;
}

void FillRandom(std::span<std::uint8_t> bytes) {
    if (!bytes.empty() && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        ThrowOpenSslError("Random bytes cannot be made");
    }
}

// AES-256 in counter mode under the process key: the same operation protects and unprotects, byte for byte.
void ApplyKeyStream(std::span<const std::uint8_t, 16> nonce, std::span<const std::uint8_t> source,
                    std::vector<std::uint8_t>& target) {
    // OpenSSL takes the length as int, so larger data could not be passed in one call.
    if (source.size() > static_cast<std::size_t>(INT_MAX)) {
        throw QOException("Memory protection: the data is too large");
    }
    target.assign(source.size(), 0);
    const EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    int written = 0;
    if (!context ||
        !EVP_EncryptInit_ex2(context.get(), EVP_aes_256_ctr(), ProcessKey().data(), nonce.data(), nullptr) ||
        !EVP_EncryptUpdate(context.get(), target.data(), &written, source.data(), static_cast<int>(source.size()))) {
        // A failed call may have left part of the output in target, so it is wiped before the
        // error is raised.
        WipeBytes(target);
        ThrowOpenSslError("Memory protection failed");
    }
}

} // namespace

TProtectedBytes::TProtectedBytes(std::span<const std::uint8_t> plain) {
    Seal(plain);
}

TProtectedBytes TProtectedBytes::Random(std::size_t size) {
    // The plain random bytes live only in this TWipedBytes, which is wiped on return once they are
    // sealed.
    TWipedBytes plain{std::vector<std::uint8_t>(size)};
    FillRandom(plain.Bytes());
    TProtectedBytes protectedBytes;
    protectedBytes.Seal(plain.Span());
    return protectedBytes;
}

// The nonce array is copied, so each object cleanses its own copy when it goes.
TProtectedBytes::TProtectedBytes(TProtectedBytes&& other) noexcept
    : nonce_(other.nonce_), sealed_(std::move(other.sealed_)) {}

TProtectedBytes::~TProtectedBytes() {
    WipeBytes(sealed_);
    OPENSSL_cleanse(nonce_.data(), nonce_.size());
}

void TProtectedBytes::Seal(std::span<const std::uint8_t> plain) {
    FillRandom(nonce_);
    ApplyKeyStream(nonce_, plain, sealed_);
}

TWipedBytes TProtectedBytes::Unprotect() const {
    TWipedBytes plain;
    ApplyKeyStream(nonce_, sealed_, plain.Bytes());
    return plain;
}

} // namespace qo
