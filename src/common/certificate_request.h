#pragma once

#include "common/openssl_handles.h"

#include <string>

namespace qo {

// A PKCS#10 certificate request for the key as the registration service takes it: version 0, an empty
// subject, no attributes, the key's public key, signed with sha256WithRSAEncryption by the key itself (which
// may be a token key). Answers the DER form in Base64 on one line. A key that cannot sign raises QOException.
std::string MakeCertificateRequestBase64(EVP_PKEY* key);

} // namespace qo
