#pragma once

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qo {

// Overwrites every byte the text's buffer holds (its whole capacity, not only its length) with zeros, then
// makes the text empty. The buffer is kept, so no copy of the secret is left behind in freed memory.
void WipeString(std::string& text);

// Wipes the secret, then gives it the new value.
void ReplaceSecret(std::string& secret, std::string value);

// The same for the buffer of a string stream: its whole content is zeroed, then its size is 0.
void WipeStringStream(std::stringstream& stream);

// The same for an array of bytes: its whole capacity is zeroed, then its size is 0.
void WipeBytes(std::vector<std::uint8_t>& bytes);

// Bytes of a secret (a key, a plain text) that are wiped when they go.
class TWipedBytes {
public:
    TWipedBytes() = default;
    explicit TWipedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~TWipedBytes() { WipeBytes(bytes_); }
    TWipedBytes(TWipedBytes&&) = default; // a moved-from vector holds nothing to wipe
    TWipedBytes& operator=(TWipedBytes&&) = delete;

    std::uint8_t* Data() { return bytes_.data(); }
    std::span<const std::uint8_t> Span() const { return bytes_; }
    // The buffer itself, for routines that fill it; whatever it holds is wiped with the object.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Wipes a text when it goes out of scope, for secrets held only for the length of a routine.
class TStringWiper {
public:
    explicit TStringWiper(std::string& text) : text_(text) {}
    ~TStringWiper() { WipeString(text_); }
    TStringWiper(const TStringWiper&) = delete;
    TStringWiper& operator=(const TStringWiper&) = delete;

private:
    std::string& text_;
};

} // namespace qo
