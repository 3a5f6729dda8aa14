#pragma once

// The pin check of the registration service's TLS certificate: a certificate is trusted only when its SHA-1
// thumbprint equals one of the installation's two service pins. The check fails closed: without a valid pin
// nothing is trusted.

#include "common/openssl_handles.h"

#include <string>
#include <string_view>
#include <vector>

namespace qo {

// A pin as 40 upper-case hexadecimal digits, blanks and ":" dropped; empty when the text is no such pin.
std::string NormaliseServicePin(std::string_view text);

// The valid service pins of the installation ("ServicePin1", "ServicePin2"), normalised. A missing pin is left
// out; so is a malformed one, with a log line that names it.
std::vector<std::string> ReadServicePins();

// The certificate's SHA-1 thumbprint as 40 upper-case hexadecimal digits.
std::string CertificateThumbprint(X509* certificate);

// Whether the certificate's thumbprint equals one of the pins; false for no pins at all.
bool MatchesServicePin(X509* certificate, const std::vector<std::string>& pins);

} // namespace qo
