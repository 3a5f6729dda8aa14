/*
 * Converts between bytes and hexadecimal text: encoding writes two upper-case digits per byte,
 * high nibble first, and decoding pairs digits in order while skipping layout blanks.
 */
#include "common/hex_text.h"

namespace qo {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsLayoutBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// The separator comes before every byte, not between bytes: 0A and FF with ":" give ":0A:FF", and
// no bytes give an empty text.
std::string BytesToHex(std::string_view bytes, std::string_view separator) {
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        text += separator;
        text += BytesToHex(std::span<const std::uint8_t>(&b, 1));
    }
    return text;
}

std::optional<TBytes> HexToBytes(std::string_view text) {
    TBytes bytes;
    bytes.reserve(text.size() / 2);
    // The pending high digit, -1 when there is none; blanks may even split a pair, so "A B"
    // decodes to 0xAB.
    int high = -1;
    for (char c : text) {
        if (IsLayoutBlank(c)) {
            continue;
        }
        const int value = HexDigitValue(c);
        if (value < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit left without its partner means an odd count; an empty text gives an empty byte list,
    // not nullopt.
    if (high >= 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace qo
