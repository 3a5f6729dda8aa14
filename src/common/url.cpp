#include "common/url.h"

#include "common/text_utils.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <charconv>

namespace qo {

namespace {

constexpr std::string_view kHttp = "http";
constexpr std::string_view kHttps = "https";
constexpr std::string_view kSchemeSeparator = "://";
constexpr std::int32_t kHttpPort = 80;
constexpr std::int32_t kHttpsPort = 443;
constexpr unsigned kMaxPort = 65535;
constexpr std::string_view kEscapedColon = "%3A";

bool IsHostChar(char c) {
    return IsIdentChar(c) || c == '.' || c == '-';
}
bool IsIpv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The value of `count` hexadecimal digits at the start of the text; -1 when they are not all there.
int HexValue(std::string_view text, std::size_t count) {
    if (text.size() < count) {
        return -1;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + count, value, 16);
    if (error != std::errc() || end != text.data() + count) {
        return -1;
    }
    return static_cast<int>(value);
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Where the user information that libcurl would read begins: after "scheme:" and the slashes that follow it,
// so "http:///user:secret@host" carries user:secret. Without a scheme libcurl guesses one and reads from the first
// character: "http:user:secret@host" is user "http" with password "user:secret". A "\\" after the colon counts as a
// slash in some versions and makes no scheme in others, which then guess one: the first character covers both.
std::size_t UserInformationStart(std::string_view address) {
    std::size_t schemeEnd = 0;
    while (schemeEnd < address.size() && IsSchemeChar(address[schemeEnd])) {
        ++schemeEnd;
    }
    const auto isSlash = [&](std::size_t at) {
        return at < address.size() && (address[at] == '/' || address[at] == '\\');
    };
    if (schemeEnd == 0 || schemeEnd >= address.size() || address[schemeEnd] != ':' || !isSlash(schemeEnd + 1) ||
        address[schemeEnd + 1] == '\\') {
        return 0;
    }
    std::size_t start = schemeEnd + 1;
    while (isSlash(start)) {
        ++start;
    }
    return start;
}

} // namespace

bool IsHttpUrl(std::string_view text) {
    return StartsText("http://", text) || StartsText("https://", text);
}

std::string UrlFileName(std::string_view address) {
    const auto last = address.find_last_of("/\\:");
    return std::string(last == std::string_view::npos ? address : address.substr(last + 1));
}

// The user information runs to the address's last "@": a typed password may hold "/", "?", "#", blanks or an "@"
// of its own, and an address that libcurl refuses for one is logged all the same. Its password begins after the
// first ":" or "%3A" (libcurl decodes the user name, so "user%3Apw@host" sends the password too). An address with an
// "@" in its path or query is masked from its port or such a ":" on: too much, never too little.
std::string MaskUrlPassword(std::string_view address) {
    const std::size_t at = address.rfind('@');
    const std::size_t start = UserInformationStart(address);
    if (at == std::string_view::npos || at < start) {
        return std::string(address);
    }
    const std::string_view user = address.substr(start, at - start);
    const std::size_t colon = user.find(':');
    const std::size_t escaped = FindText(user, kEscapedColon);
    const std::size_t separator = std::min(colon, escaped);
    if (separator == std::string_view::npos) {
        return std::string(address);
    }
    const std::size_t passwordStart = start + separator + (separator == colon ? 1 : kEscapedColon.size());
    return std::string(address.substr(0, passwordStart)) + "***" + std::string(address.substr(at));
}

bool ParseUrl(std::string_view text, TUrl& url) {
    std::string_view protocol;
    for (std::string_view scheme : {kHttps, kHttp}) {
        if (StartsText(std::string(scheme) + std::string(kSchemeSeparator), text)) {
            protocol = text.substr(0, scheme.size());
            text.remove_prefix(scheme.size() + kSchemeSeparator.size());
            break;
        }
    }

    std::size_t hostEnd = 0;
    if (text.starts_with('[')) {
        hostEnd = 1;
        while (hostEnd < text.size() && IsIpv6Char(text[hostEnd])) {
            ++hostEnd;
        }
        if (hostEnd == 1 || hostEnd >= text.size() || text[hostEnd] != ']') {
            return false;
        }
        ++hostEnd;
    } else {
        while (hostEnd < text.size() && IsHostChar(text[hostEnd])) {
            ++hostEnd;
        }
        if (hostEnd == 0) {
            return false;
        }
    }
    const std::string_view host = text.substr(0, hostEnd);
    text.remove_prefix(hostEnd);

    if (text.starts_with(':')) {
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    unsigned port = 0;
    if (digits > 0) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + digits, port);
        if (error != std::errc() || port > kMaxPort) {
            return false;
        }
    }
    text.remove_prefix(digits);
    if (text.starts_with('/')) {
        text.remove_prefix(1);
    }

    url.Protocol = protocol.empty() ? std::string(kHttp) : std::string(protocol);
    url.Host = host;
    url.Port = digits > 0 ? static_cast<std::int32_t>(port) : SameText(url.Protocol, kHttps) ? kHttpsPort : kHttpPort;
    url.Path = text;
    return true;
}

std::u16string UnescapeToWide(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '%') {
            const std::string_view rest = text.substr(pos + 1);
            if (rest.starts_with('u')) {
                if (const int unit = HexValue(rest.substr(1), 4); unit >= 0) {
                    wide += static_cast<char16_t>(unit);
                    pos += 6;
                    continue;
                }
            } else if (const int byte = HexValue(rest, 2); byte >= 0) {
                wide += static_cast<char16_t>(byte);
                pos += 3;
                continue;
            }
        }
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        ++pos;
    }
    return wide;
}

std::string UnescapeToUtf8(std::string_view text) {
    std::string utf8;
    std::string bytes; // a run of bytes, read as UTF-8 where they form it
    std::string units; // a run of "%u" code units, UTF-16LE
    const auto flushBytes = [&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t start = at;
            if (platform::NextUtf8(bytes, at)) {
                utf8.append(bytes, start, at - start);
            } else {
                // No UTF-8: the character of the byte's own value.
                platform::AppendUtf8(utf8, static_cast<unsigned char>(bytes[start]));
            }
        }
        bytes.clear();
    };
    const auto flushUnits = [&] {
        utf8 += platform::Utf16LeToUtf8(units);
        units.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos + 1);
        if (text[pos] == '%' && rest.starts_with('u')) {
            if (const int unit = HexValue(rest.substr(1), 4); unit >= 0) {
                flushBytes();
                units += static_cast<char>(unit & 0xFF);
                units += static_cast<char>(unit >> 8);
                pos += 6;
                continue;
            }
        } else if (text[pos] == '%') {
            if (const int byte = HexValue(rest, 2); byte >= 0) {
                flushUnits();
                bytes += static_cast<char>(byte);
                pos += 3;
                continue;
            }
        }
        flushUnits();
        bytes += text[pos];
        ++pos;
    }
    flushBytes();
    flushUnits();
    return utf8;
}

} // namespace qo
