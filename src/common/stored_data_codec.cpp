#include "common/stored_data_codec.h"

#include "common/base64_codec.h"

#include <algorithm>

namespace qo {

namespace {

// The symbols that stand for the decimal digits 0 to 9 in a scramble. Stored values depend on them: they
// must never change. None is a digit, one of A-F, or a character that an ini file, a registry export or
// the method tag treats specially.
constexpr std::string_view kScrambleSymbols = "!$*+-:?^_~";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::size_t kGroupSize = 3;

// Exchanges the characters at every even position p (counted from 1) up to half the length with those at
// the mirrored position; its own inverse.
void SwapMirroredPairs(std::string& text) {
    const std::size_t length = text.size();
    for (std::size_t p = 2; p <= length / 2; p += 2) {
        std::swap(text[p - 1], text[length - p]);
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string ScrambleText(std::string_view text) {
    std::string scrambled;
    scrambled.reserve(text.size() * kGroupSize);
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        scrambled += '0';
        scrambled += kHexDigits[code >> 4];
        scrambled += kHexDigits[code & 0x0F];
    }
    std::reverse(scrambled.begin(), scrambled.end());
    for (char& c : scrambled) {
        if (IsDigit(c)) {
            c = kScrambleSymbols[static_cast<std::size_t>(c - '0')];
        }
    }
    SwapMirroredPairs(scrambled);
    return scrambled;
}

std::string UnscrambleText(std::string_view text) {
    if (text.size() % kGroupSize != 0) {
        return std::string(text);
    }
    std::string hex(text);
    SwapMirroredPairs(hex);
    for (char& c : hex) {
        const std::size_t symbol = kScrambleSymbols.find(c);
        if (symbol != std::string_view::npos) {
            c = kHexDigits[symbol];
        } else if (c < 'A' || c > 'F') {
            return std::string(text);
        }
    }
    std::reverse(hex.begin(), hex.end());
    std::string clear;
    clear.reserve(hex.size() / kGroupSize);
    for (std::size_t at = 0; at < hex.size(); at += kGroupSize) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + kGroupSize; ++i) {
            value = value * 16 + static_cast<unsigned>(kHexDigits.find(hex[i]));
        }
        if (value > 0xFF) {
            return std::string(text);
        }
        clear += static_cast<char>(value);
    }
    return clear;
}

std::string MakeMethodTag(std::uint8_t method) {
    std::string digits = std::to_string(method);
    if (digits.size() < 2) {
        digits.insert(0, 1, '0');
    }
    return "@" + digits + "@";
}

std::optional<unsigned> TagNumberAt(std::string_view text, std::size_t position, char mark) {
    if (position + kTagLength > text.size() || text[position] != mark || !IsDigit(text[position + 1]) ||
        !IsDigit(text[position + 2]) || text[position + 3] != mark) {
        return std::nullopt;
    }
    return static_cast<unsigned>((text[position + 1] - '0') * 10 + (text[position + 2] - '0'));
}

std::string EncodeStoredPassword(std::string_view text, std::uint8_t method) {
    if (method != 0) {
        return std::string(text);
    }
    return MakeMethodTag(0) + ScrambleText(text);
}

std::string DecodeStoredPassword(std::string_view text, bool unscrambleUntagged) {
    const std::string unwrapped = DecodeIfEncodedText(text);
    for (std::size_t position = 0; position < unwrapped.size(); ++position) {
        if (const std::optional<unsigned> method = TagNumberAt(unwrapped, position, '@')) {
            return *method == 0 ? UnscrambleText(std::string_view(unwrapped).substr(position + kTagLength)) : unwrapped;
        }
    }
    return unscrambleUntagged ? UnscrambleText(text) : unwrapped;
}

} // namespace qo
