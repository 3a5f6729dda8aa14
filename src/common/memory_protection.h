#pragma once

// Secrets kept in memory enciphered, so that a copy of the process's memory (a dump, a swapped page) does not
// show them: the counterpart of the system's memory protection for one process. The bytes are enciphered
// under a random key of the process, made on first use and never stored, with a random nonce per object.
// Only the process that protected the bytes can read them back.

#include "common/secure_wipe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qo {

class TProtectedBytes {
public:
    // Protects a copy of the bytes; the caller wipes its own.
    explicit TProtectedBytes(std::span<const std::uint8_t> plain);
    // Random bytes of the given size, protected as soon as they are made.
    static TProtectedBytes Random(std::size_t size);
    ~TProtectedBytes();
    TProtectedBytes(const TProtectedBytes&) = delete;
    TProtectedBytes& operator=(const TProtectedBytes&) = delete;
    TProtectedBytes(TProtectedBytes&& other) noexcept;
    TProtectedBytes& operator=(TProtectedBytes&&) = delete;

    // A plain copy for the length of one use; it is wiped when it goes, while the object stays protected.
    TWipedBytes Unprotect() const;
    std::size_t Size() const { return sealed_.size(); }
    // The enciphered form, as the object holds it.
    std::span<const std::uint8_t> Sealed() const { return sealed_; }

private:
    TProtectedBytes() = default;
    void Seal(std::span<const std::uint8_t> plain);

    std::array<std::uint8_t, 16> nonce_{};
    std::vector<std::uint8_t> sealed_;
};

} // namespace qo
