#pragma once

#include "common/openssl_handles.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qo {

// The private operation of a delegated key: OpenSSL's PKCS#1 v1.5 input (a DER DigestInfo when it signs) in,
// the signature out. A failure raises; the key reports it to OpenSSL.
using TRsaPrivateOperation = std::function<std::string(std::string_view input)>;

// An OpenSSL key that carries the public RSA key given and sends its private operation, PKCS#1 v1.5 signing,
// to the operation: a token, a remote signing service. Anything that signs with an EVP_PKEY (certificate
// requests, CMS signers) can use it, and the private key stays where it lives. A raised failure fails the
// OpenSSL call, with its text on OpenSSL's error queue. A public key that is not RSA raises QOException.
EvpPkeyPtr MakeDelegatedRsaSigningKey(EVP_PKEY* publicKey, TRsaPrivateOperation operation);

// A signer's answer as an RSA signature of a key of modulusSize bytes, which PKCS#1 v1.5 writes at exactly that
// size: a shorter answer is left-padded with zero bytes (a signer may drop leading zeros); an empty or a longer
// one is none.
std::optional<std::string> RsaSignatureOfModulusSize(std::string answer, std::size_t modulusSize);

// The digest inside a DER DigestInfo; a text that is none raises QOException.
std::string DigestOfDigestInfo(std::string_view digestInfo);

} // namespace qo
