#pragma once

#include "common/byte_array.h"
#include "common/openssl_handles.h"
#include "common/x509_certificate.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace qo {

// A new CMS SignedData (DER) that encapsulates the content as id-data with one signer: the digest given,
// signed attributes content type, signing time (the instant given), message digest and the ESS
// signing-certificate attribute of the same digest (signing-certificate-v2 for SHA-256); the signer's
// certificate and the chain it came with are included. key signs; it may live on a token. A failure raises
// QOException with OpenSSL's reason.
TBytes SignCmsContent(std::span<const std::uint8_t> content, const TX509Certificate& signer, EVP_PKEY* key,
                      std::chrono::sys_seconds signingTime, const EVP_MD* digest);

} // namespace qo
