#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qo {

// The fixed text that stands for a secret in the log, whatever its length.
inline constexpr std::string_view kSoapSecretMask = "********";

// Whether an element of that local name (any letter case) holds a secret: "otp", "securityCode",
// "authenticationToken", "extAuth", and every name ending in "password" or "pin".
bool IsSecretSoapElement(std::string_view localName);

// A SOAP message as the log may show it: the content of every secret element (and, when returnIsSecret,
// of every "return" element) replaced by kSoapSecretMask, the content of every element named in
// sizeOnlyElements (local names, exact) by the size of the base64Binary bytes it carries ("[1024 bytes]"),
// everything else as it was. A text that is not well-formed XML cannot be masked reliably, so only its size
// is shown.
std::string MaskSoapSecrets(std::string_view message, bool returnIsSecret,
                            std::span<const std::string_view> sizeOnlyElements = {});

} // namespace qo
