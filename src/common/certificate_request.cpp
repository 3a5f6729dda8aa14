/*
 * Builds a PKCS#10 request for the key, signs it with SHA-256 using the same key, and answers its
 * DER as single-line Base64. A failed step raises with OpenSSL's reason.
 */
#include "common/certificate_request.h"

#include "common/base64_codec.h"
#include "common/openssl_error.h"

#include <openssl/err.h>

namespace qo {

std::string MakeCertificateRequestBase64(EVP_PKEY* key) {
    ERR_clear_error(); // what is reported below is this request's failure, not a stale one
    const std::unique_ptr<X509_REQ, OpenSslDeleter<X509_REQ_free>> request(X509_REQ_new());
    if (!request || X509_REQ_set_version(request.get(), 0) != 1 || X509_REQ_set_pubkey(request.get(), key) != 1) {
        ThrowOpenSslError("The certificate request cannot be made");
    }
    if (X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0) {
        ThrowOpenSslError("The certificate request cannot be signed");
    }
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates der itself; the handle below frees it after encoding.
    const int size = i2d_X509_REQ(request.get(), &der);
    if (size <= 0) {
        ThrowOpenSslError("The certificate request does not encode");
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return Base64EncodeStream({der, static_cast<std::size_t>(size)}, false);
}

} // namespace qo
