#pragma once

#include "common/byte_array.h"
#include "common/openssl_handles.h"
#include "common/x509_certificate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qo {

// How a signature takes its input.
enum class TCmsInputMode {
    // A CMS signed message (raw DER, Base64 or PEM) gets one more signer; any other input is encapsulated.
    CoSignSignedMessage,
    // The input is encapsulated as it stands, also when it reads as a signed message.
    PlainContent,
};

// One signer of a CMS message.
struct TCmsSigner {
    const TX509Certificate* Certificate = nullptr;
    // Signs; it may live on a token or behind a remote service.
    EVP_PKEY* Key = nullptr;
    const EVP_MD* Digest = nullptr;
    std::chrono::sys_seconds SigningTime{};
    // A further signed attribute when its type is not empty: the dotted object identifier, and the bytes that
    // its OCTET STRING value holds.
    std::string CustomAttributeType;
    std::string CustomAttributeValue;
    // Asked once the signature value exists: the DER of an RFC 3161 time-stamp token over it, added as the
    // signer's signature time-stamp; an empty answer adds none. What it raises ends the signature.
    std::function<TBytes(std::span<const std::uint8_t> signatureValue)> TimestampToken;
};

// A CMS SignedData (DER) with the signer added: signed attributes content type, signing time, message digest,
// the ESS signing-certificate attribute of the signer's digest (signing-certificate-v2 for SHA-256) and the
// custom attribute; no S/MIME capabilities. New messages encapsulate the input as id-data. The signer's
// certificate and the chain it came with are included once. A failure raises QOException with OpenSSL's
// reason.
TBytes SignCmsMessage(std::span<const std::uint8_t> input, TCmsInputMode mode, const TCmsSigner& signer);

} // namespace qo
