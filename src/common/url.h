#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qo {

// An address split into its parts.
struct TUrl {
    std::string Protocol;  // "http" or "https" in the address's letter case; "http" when it names none
    std::string Host;      // a bracketed IPv6 host keeps its brackets, so that it can be put back in an address
    std::int32_t Port = 0; // as written; else 443 for https and 80 otherwise
    std::string Path;      // everything after host and port, without the leading "/"
};

// True when the text begins with "http://" or "https://", in any letter case.
bool IsHttpUrl(std::string_view text);

// The file-name part of an address: what follows its last "/", "\" or ":". Empty for an address ending
// in "/"; the port digits for an address with a port and no path.
std::string UrlFileName(std::string_view address);

// Splits an optional "http://" or "https://", a host (letters, digits, "_", ".", "-", or an IPv6 address
// in brackets), an optional ":" with port digits, an optional "/" and the rest (the path). A text that
// has no host there, or a port above 65535, is no address: the record keeps its content and the answer
// is false.
bool ParseUrl(std::string_view text, TUrl& url);

// The address for a log line or an error text: the password of its user information is replaced by "***". The user
// information runs from where libcurl reads it ("http:///user:password@host", "user:password@host") to the
// address's last "@", and its password from the first ":" or "%3A", whatever the password holds ("/", "?", "#",
// blanks), also where libcurl refuses the address. An address with an "@" in its path or query may be masked
// further than its user information; one without "@" stays as written.
std::string MaskUrlPassword(std::string_view address);

// Decodes percent escapes into UTF-16 text, one character per step: "%u" and four hexadecimal digits give
// that code unit, "%" and two hexadecimal digits the character of that byte value, and every other byte
// the character of its own value (no code-page conversion). A "%" that no complete escape follows stands
// for itself.
std::u16string UnescapeToWide(std::string_view text);

// Decodes percent escapes into UTF-8 text, as UnescapeToWide reads them, except that bytes (written as they are or
// as "%" escapes) that form UTF-8 are read as UTF-8: "caf%C3%A9" and "café" give "café". A byte that is no UTF-8
// still stands for the character of its own value ("caf%E9" gives "café" too).
std::string UnescapeToUtf8(std::string_view text);

} // namespace qo
