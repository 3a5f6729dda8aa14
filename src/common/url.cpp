#include "common/url.h"

#include "common/text_utils.h"

#include <charconv>

namespace qo {

namespace {

constexpr std::string_view kHttp = "http";
constexpr std::string_view kHttps = "https";
constexpr std::string_view kSchemeSeparator = "://";
constexpr std::int32_t kHttpPort = 80;
constexpr std::int32_t kHttpsPort = 443;
constexpr unsigned kMaxPort = 65535;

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

} // namespace

bool IsHttpUrl(std::string_view text) {
    return StartsText("http://", text) || StartsText("https://", text);
}

std::string UrlFileName(std::string_view address) {
    const auto last = address.find_last_of("/\\:");
    return std::string(last == std::string_view::npos ? address : address.substr(last + 1));
}

std::string MaskUrlPassword(std::string_view address) {
    const std::size_t schemeEnd = address.find(kSchemeSeparator);
    const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + kSchemeSeparator.size();
    const std::size_t authorityEnd = address.find_first_of("/?#", authorityStart);
    const std::string_view authority = address.substr(authorityStart, authorityEnd - authorityStart);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = authority.find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) {
        return std::string(address);
    }
    return std::string(address.substr(0, authorityStart + colon + 1)) + "***" +
           std::string(address.substr(authorityStart + at));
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

} // namespace qo
