/*
 * Reads up to two SHA-1 pins from the installation values and checks a certificate's SHA-1
 * thumbprint against them. Pins and thumbprints are compared as exact strings, so both must be in
 * the normal form of 40 upper-case hexadecimal digits. A certificate without a thumbprint, or an
 * empty pin list, never matches.
 */
#include "common/service_pins.h"

#include "common/hex_text.h"
#include "common/installation_values.h"
#include "common/program_log.h"

#include <algorithm>
#include <cctype>

namespace qo {

// Separators may stand anywhere, but any other non-hex character rejects the whole text; 20
// colon-separated pairs give 40 digits, while 39 or 41 digits give empty.
std::string NormaliseServicePin(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == ':' || c == '\t') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digits.size() == 40 ? digits : std::string();
}

std::vector<std::string> ReadServicePins() {
    std::vector<std::string> pins;
    // The pins are kept in this order; each one is checked and logged on its own, so one bad pin
    // does not drop the other.
    for (const std::string_view name : {kInstallationServicePin1, kInstallationServicePin2}) {
        const std::optional<std::string> value = ReadInstallationValue(name);
        if (!value) {
            continue;
        }
        std::string pin = NormaliseServicePin(*value);
        if (pin.empty()) {
            WriteLogLine("The installation value " + std::string(name) +
                         " is no SHA-1 thumbprint of 40 hexadecimal digits: ignored");
            continue;
        }
        pins.push_back(std::move(pin));
    }
    return pins;
}

// Empty when the certificate is null or the digest fails; MatchesServicePin treats empty as no
// match.
std::string CertificateThumbprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!certificate || X509_digest(certificate, EVP_sha1(), digest, &size) != 1) {
        return {};
    }
    return BytesToHex(std::span<const std::uint8_t>(digest, size));
}

bool MatchesServicePin(X509* certificate, const std::vector<std::string>& pins) {
    const std::string thumbprint = CertificateThumbprint(certificate);
    return !thumbprint.empty() && std::ranges::find(pins, thumbprint) != pins.end();
}

} // namespace qo
