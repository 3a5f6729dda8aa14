#include "common/cms_signing.h"

#include "common/openssl_error.h"

#include <openssl/err.h>

namespace qo {

TBytes SignCmsContent(std::span<const std::uint8_t> content, const TX509Certificate& signer, EVP_PKEY* key,
                      std::chrono::sys_seconds signingTime, const EVP_MD* digest) {
    ERR_clear_error(); // what is reported below is this signature's failure, not a stale one
    constexpr unsigned int flags = CMS_BINARY | CMS_PARTIAL;
    CmsContentInfoPtr message(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!message) {
        ThrowOpenSslError("The signed message cannot be made");
    }
    // No S/MIME capabilities: the signed attributes are exactly those named above.
    CMS_SignerInfo* signerInfo =
        CMS_add1_signer(message.get(), signer.Handle(), key, digest, flags | CMS_CADES | CMS_NOSMIMECAP);
    if (!signerInfo) {
        ThrowOpenSslError("The signer cannot be added");
    }
    const std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME_free>> time(
        ASN1_TIME_set(nullptr, static_cast<time_t>(signingTime.time_since_epoch().count())));
    if (!time || CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_signingTime, time->type, time.get(), -1) != 1) {
        ThrowOpenSslError("The signing time cannot be added");
    }
    for (const X509Ptr& certificate : signer.Chain()) {
        if (X509_cmp(certificate.get(), signer.Handle()) != 0 && CMS_add1_cert(message.get(), certificate.get()) != 1) {
            ThrowOpenSslError("The chain cannot be added");
        }
    }
    const BioPtr input = MemoryBio(content.data(), content.size());
    if (CMS_final(message.get(), input.get(), nullptr, CMS_BINARY) != 1) {
        ThrowOpenSslError("The message cannot be signed");
    }
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(message.get(), &der);
    if (size <= 0) {
        ThrowOpenSslError("The signed message does not encode");
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return TBytes(der, der + size);
}

} // namespace qo
