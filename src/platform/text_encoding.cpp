/*
 * Converts between UTF-8, UTF-16 in either byte order and Windows-1252, and decides how a store
 * file's bytes are read and written. DecodeStoreText picks the encoding from a byte-order mark,
 * then tries UTF-8, and falls back to Windows-1252, which accepts any bytes. EncodeStoreText
 * writes text back in the form a decode found. EncodeStoreRewrite turns its refusals, and decodes
 * that were not lossless, into PlatformError naming the file.
 */
#include "platform/text_encoding.h"

#include "platform/platform_error.h"

#include <array>
#include <cstdint>
#include <utility>

namespace qo::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the bytes that the code page leaves undefined keep their C1 code point.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Utf8Lead {
    unsigned char mask;
    unsigned char value;
    std::size_t length;
    char32_t smallest; // anything below is an overlong form
};
// Each row tests a lead byte by mask: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4.
// Continuation bytes and 11111xxx bytes match no row.
constexpr Utf8Lead kUtf8Leads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

} // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Requires at < text.size(). On an invalid sequence it advances one byte only, so the caller
// resumes at the next byte.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    for (const Utf8Lead& lead : kUtf8Leads) {
        if ((first & lead.mask) != lead.value || at + lead.length > text.size()) {
            continue;
        }
        // Keeps the lead's payload bits: for C3 A9 the lead gives 0x03, and the loop makes
        // (3<<6)|0x29 = 0xE9.
        char32_t c = first & ~lead.mask & 0xFF;
        std::size_t i = 1;
        for (; i < lead.length && (byte(at + i) & 0xC0) == 0x80; ++i) {
            c = (c << 6) | (byte(at + i) & 0x3F);
        }
        // Rejects a sequence cut short by a non-continuation byte, an overlong form (C0 80 decodes
        // to 0, below 0x80), values past U+10FFFF and UTF-16 surrogates.
        if (i == lead.length && c >= lead.smallest && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            at += lead.length;
            return c;
        }
        break;
    }
    ++at;
    return std::nullopt;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!NextUtf8(text, at)) {
            return false;
        }
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80..0x9F come from the table and every other byte equals its code point, so the
        // result is always valid UTF-8.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t(b));
    }
    return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = NextUtf8(text, at);
        if (!c) {
            return std::nullopt;
        }
        // ASCII and U+00A0..U+00FF map to their own byte; any other code point must appear in the
        // table, and its byte is 0x80 plus its index.
        if (*c < 0x80 || (*c >= 0xA0 && *c <= 0xFF)) {
            out += static_cast<char>(*c);
            continue;
        }
        std::size_t index = 0;
        while (index < kWindows1252High.size() && kWindows1252High[index] != *c) {
            ++index;
        }
        if (index == kWindows1252High.size()) {
            // One code point outside Windows-1252 makes the whole text unencodable.
            return std::nullopt;
        }
        out += static_cast<char>(0x80 + index);
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t i) {
        return char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        const char16_t u = unit(at);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && at + 3 < bytes.size()) {
            const char16_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        // An unpaired surrogate becomes U+FFFD.
        AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t(u));
    }
    if (at < bytes.size()) {
        AppendUtf8(out, kReplacement);
    }
    return out;
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t at = 0; at < text.size();) {
        // Invalid bytes become U+FFFD; NextUtf8 never returns a surrogate, so each code point
        // below 0x10000 fits one unit.
        const char32_t c = NextUtf8(text, at).value_or(kReplacement);
        if (c >= 0x10000) {
            // Above U+FFFF, the value less 0x10000 is split into two 10-bit halves: U+1F600 gives
            // D83D DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

std::string SwappedPairs(std::string_view bytes) {
    std::string swapped(bytes);
    // Swapping each byte pair turns UTF-16BE into UTF-16LE and back; a lone last byte stays where
    // it is.
    for (std::size_t at = 0; at + 1 < swapped.size(); at += 2) {
        std::swap(swapped[at], swapped[at + 1]);
    }
    return swapped;
}

std::string_view BomOf(StoreEncoding encoding) {
    switch (encoding) {
    case StoreEncoding::Utf16Le:
        return kUtf16LeBom;
    case StoreEncoding::Utf16Be:
        return kUtf16BeBom;
    case StoreEncoding::Utf8:
        return kUtf8Bom;
    case StoreEncoding::Windows1252:
        break;
    }
    return {};
}

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

StoreText DecodeStoreText(std::string bytes) {
    StoreText store;
    const std::string_view view(bytes);
    if (view.starts_with(kUtf16LeBom) || view.starts_with(kUtf16BeBom)) {
        store.encoding = view.starts_with(kUtf16LeBom) ? StoreEncoding::Utf16Le : StoreEncoding::Utf16Be;
        store.byteOrderMark = true;
        const std::string_view body = view.substr(2);
        // A big-endian body is swapped and then decoded as little-endian.
        store.text = store.encoding == StoreEncoding::Utf16Le ? Utf16LeToUtf8(body) : Utf16LeToUtf8(SwappedPairs(body));
        // Lossless only when re-encoding the decoded text gives back the very same bytes; a lone
        // surrogate or odd byte turned into U+FFFD fails this test.
        store.lossless = EncodeStoreText(store, store.text) == bytes;
        return store;
    }
    // Pure ASCII passes here, so a plain-ASCII file is taken as UTF-8.
    if (IsValidUtf8(view)) {
        store.byteOrderMark = view.starts_with(kUtf8Bom);
        if (store.byteOrderMark) {
            bytes.erase(0, kUtf8Bom.size());
        }
        store.text = std::move(bytes);
        return store;
    }
    // Any bytes decode as Windows-1252, so decoding never fails.
    store.encoding = StoreEncoding::Windows1252;
    store.text = Windows1252ToUtf8(view);
    return store;
}

std::optional<std::string> EncodeStoreText(const StoreText& store, std::string_view text) {
    if (!IsValidUtf8(text)) {
        return std::nullopt;
    }
    std::string bytes(store.byteOrderMark ? BomOf(store.encoding) : std::string_view());
    switch (store.encoding) {
    case StoreEncoding::Utf8:
        bytes += text;
        return bytes;
    case StoreEncoding::Utf16Le:
        bytes += Utf8ToUtf16Le(text);
        return bytes;
    case StoreEncoding::Utf16Be:
        bytes += SwappedPairs(Utf8ToUtf16Le(text));
        return bytes;
    case StoreEncoding::Windows1252:
        break;
    }
    std::optional<std::string> ansi = Utf8ToWindows1252(text);
    // Non-ASCII output that happens to be valid UTF-8 would be read back as UTF-8 by
    // DecodeStoreText, so it is refused. For example, U+00C3 U+00A9 encodes to C3 A9, which would
    // read back as U+00E9.
    if (!ansi || (!IsAscii(*ansi) && IsValidUtf8(*ansi))) {
        return std::nullopt;
    }
    return ansi;
}

std::string EncodeStoreRewrite(const std::filesystem::path& file, const StoreText& store, std::string_view text) {
    // This is checked first, so a UTF-16 file that decoded with replacements is never rewritten.
    if (!store.lossless) {
        throw PlatformError("cannot write to " + file.string() +
                            ": its UTF-16 text holds bytes that no rewrite could keep as they are");
    }
    std::optional<std::string> bytes = EncodeStoreText(store, text);
    if (!bytes) {
        throw PlatformError("cannot write to " + file.string() + ": " +
                            (IsValidUtf8(text) ? "the file's encoding (Windows-1252) cannot carry the text without "
                                                 "changing how the rest of the file reads"
                                               : "the text is not valid UTF-8"));
    }
    return std::move(*bytes);
}

} // namespace qo::platform
