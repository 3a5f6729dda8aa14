#pragma once

// Certificate and CMS helpers shared by the data module, the device layer and the local key stores.

#include "common/byte_array.h"
#include "common/openssl_handles.h"
#include "common/x509_certificate.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qo {

// Loads the file (read only) through LoadCertificateFromEncodedStream. A file that cannot be read raises
// QOException.
int LoadCertificateFromFile(TX509Certificate& certificate, const std::string& fileName, std::string_view password);

// Decodes a tagged stream (an untagged one is taken as it is) and loads the certificate from the result, its
// format (DER, PEM, PKCS#12 or SPC) detected from the data. Answers a TCertificateLoadResult: 0 is success.
// A tagged stream that cannot be deciphered raises QOException.
int LoadCertificateFromEncodedStream(TX509Certificate& certificate, std::span<const std::uint8_t> stream,
                                     std::string_view password);

// Loads a certificate from the whole raw stream (no tags). A failure gives an empty certificate, which the
// caller recognises by its missing private key.
TX509Certificate LoadCertificateFromStream(std::span<const std::uint8_t> stream, std::string_view password);

// The certificate of exactly these DER bytes; nullptr when they are none or carry bytes after it.
X509Ptr ParseDerCertificate(std::string_view der);

// Reads a CMS signed message, raw DER or wrapped in Base64 or PEM. The unwrapped bytes are also handed back
// through `decoded` when given. Data that is no CMS signed message raises QOException.
CmsContentInfoPtr LoadCMSMessage(std::span<const std::uint8_t> stream, TBytes* decoded = nullptr);

// Adds a signed attribute to a signer: its type is the object identifier in dotted form (a text that is no
// such identifier raises QOException), its single value an OCTET STRING holding the bytes of the value text.
void AddCustomSignedAttribute(CMS_SignerInfo* signer, const std::string& typeIdentifier, const std::string& value);

// The UTF-8 text of the first entry of that kind (NID_commonName, NID_organizationName, ...) in the
// certificate's subject, or its issuer; empty when there is none.
std::string SubjectNameEntry(const TX509Certificate& certificate, int nid);
std::string IssuerNameEntry(const TX509Certificate& certificate, int nid);

// The end of the certificate's validity (notAfter) as a UTC instant; the epoch for an empty certificate or a
// time that does not decode.
std::chrono::sys_seconds CertificateNotAfter(const TX509Certificate& certificate);

// True only when the certificate has a key-usage extension with that bit set.
bool HasNonRepudiation(const TX509Certificate& certificate);
bool HasKeyEncipherment(const TX509Certificate& certificate);

// True when the certificate's private key belongs to its public key: a signature made with the private key
// verifies under the certificate, or, for keys that cannot sign, a block encrypted under the certificate
// decrypts back with the private key. Every failure answers false.
bool TestCertificateKeyPair(const TX509Certificate& certificate);

// True when the signature is the RSA PKCS#1 v1.5 signature of the SHA-256 digest (over its DigestInfo) under
// the certificate's public key. Every failure answers false.
bool VerifiesRsaSha256Digest(const TX509Certificate& certificate, std::string_view digest, std::string_view signature);

// The file extension of a format (1 "der", 2 "pem", 3 "pfx", 4 "spc", anything else empty), with a "."
// in front when asked (also in front of the empty text).
std::string CertificateFileExtension(int format, bool withDot);

} // namespace qo
