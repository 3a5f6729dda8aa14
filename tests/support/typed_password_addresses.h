#pragma once

// Addresses with a password typed into them, in the shapes that libcurl reads, reads otherwise or refuses: whatever
// shows such an address (a log line, a message, an error) must show no piece of the password.

#include <algorithm>
#include <string>
#include <string_view>

namespace qo::test {

struct TypedPasswordAddress {
    const char* Address;
    const char* Typed; // the password typed into the address; nullptr: none
};

inline constexpr TypedPasswordAddress kTypedPasswordAddresses[] = {
    {"https://user:secret@host:8443/path", "secret"},
    {"http:///user:secret@host/x", "secret"},
    {"http:/user:secret@host/x", "secret"},
    {"http:/\\user:secret@host/x", "secret"},
    {"http:\\\\user:secret@host/x", "secret"},
    {"http:\\user:secret@host/x", "secret"},
    {"http:user:secret@host/x", "secret"},
    {"user:secret@host/x", "secret"},
    {"HTTPS://user:secret@host/", "secret"},
    {"1http://user:secret@host/", "secret"},
    {"x+y.z://user:secret@host/", "secret"},
    {"http:///:secret@host", "secret"},
    {"http://:secret@host/", "secret"},
    {"http://user:@host/", nullptr},
    {"http://user:sec;ret@host/", "sec;ret"},
    {"http://user:sec%40ret@host/", "sec%40ret"},
    {"http://user:secret@[::1]:8080/x", "secret"},
    {"http://user:secret@host?a=b@c", "secret"},
    {"http://user:secret@host#a@b", "secret"},
    {"http://user@host:80/x", nullptr},
    {"http://host/x?u=a:secret@c", nullptr},
    {"http://host#a:secret@c", nullptr},
    {"http://user%3Asecret@host/", "secret"},
    {"http:////user:secret@host/", "secret"},
    {"http://user:sec@ret@host/", "sec@ret"},
    {"http://user:secret@host\\x@y/z", "secret"},
    {"http:\\/user:secret@host/", "secret"},
    {"", nullptr},
    // Passwords that make libcurl refuse the address, or read it otherwise.
    {"http://user:Pw#Xy@host/", "Pw#Xy"},
    {"http://user:Pw?Xy@host/", "Pw?Xy"},
    {"http://user:Pw/Xy@host/", "Pw/Xy"},
    {"http://user:1234/Xy@host/", "1234/Xy"},
    {"http://user: PwXy@host/", " PwXy"},
    {"http://user:Pw Xy@host/", "Pw Xy"},
    {"http://user:Pw@Xy/Zq@host/", "Pw@Xy/Zq"},
    {"//user:PwXy@host", "PwXy"},
    {"user%3APwXy@host", "PwXy"},
    {"http://user%3aPwXy@host/", "PwXy"},
};

// The first piece of the typed password (split at blanks, "/", "?", "#" and "@", pieces of one character left out)
// that the text shows; empty when it shows none.
inline std::string ShownPasswordPiece(std::string_view text, const TypedPasswordAddress& row) {
    const std::string_view typed = row.Typed ? row.Typed : "";
    for (std::size_t start = 0; start < typed.size();) {
        const std::size_t end = std::min(typed.find_first_of(" /?#@", start), typed.size());
        const std::string_view piece = typed.substr(start, end - start);
        if (piece.size() > 1 && text.find(piece) != std::string_view::npos) {
            return std::string(piece);
        }
        start = end + 1;
    }
    return {};
}

} // namespace qo::test
