/*
 * Builds a CMS SignedData for one signer, either as a new message over the input or as another
 * signer on a signed message the input already is. SignCmsMessage checks the signer, then takes or
 * creates the message and adds the signer, signing time and custom attribute. It adds the
 * certificate and its chain without repeats. It then signs: CMS_final does it for a new message,
 * and CMS_SignerInfo_sign for a co-signature. The optional time-stamp is fetched only after that,
 * because it covers the finished signature value.
 */
#include "common/cms_signing.h"

#include "common/certificate_helpers.h"
#include "common/openssl_error.h"
#include "common/qo_exception.h"

#include <openssl/err.h>

namespace qo {

namespace {

// CMS_PARTIAL defers signing until every signed attribute is in place. CMS_NOCERTS keeps
// CMS_add1_signer from adding the certificate, so AddCertificateOnce controls it. CMS_CADES adds
// the ESS signing-certificate attribute.
constexpr unsigned int kSignerFlags = CMS_BINARY | CMS_PARTIAL | CMS_CADES | CMS_NOSMIMECAP | CMS_NOCERTS;

// The input as a signed message to co-sign; nothing when it is none.
CmsContentInfoPtr SignedMessageOf(std::span<const std::uint8_t> input) {
    // A QOException here only means the input is no signed message; its queued OpenSSL errors are
    // dropped and the input is then signed as new content.
    try {
        return LoadCMSMessage(input);
    } catch (const QOException&) {
        ERR_clear_error();
        return nullptr;
    }
}

void AddCertificateOnce(CMS_ContentInfo* message, X509* certificate) {
    // If the message already holds a certificate equal to this one by X509_cmp, nothing is added,
    // so a co-signature does not repeat a certificate.
    const X509StackPtr present(CMS_get1_certs(message));
    for (int index = 0; index < sk_X509_num(present.get()); ++index) {
        if (X509_cmp(sk_X509_value(present.get(), index), certificate) == 0) {
            return;
        }
    }
    if (CMS_add1_cert(message, certificate) != 1) {
        ThrowOpenSslError("The certificate cannot be added");
    }
}

void AddSigningTime(CMS_SignerInfo* signerInfo, std::chrono::sys_seconds signingTime) {
    const std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME_free>> time(
        ASN1_TIME_set(nullptr, static_cast<time_t>(signingTime.time_since_epoch().count())));
    if (!time || CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_signingTime, time->type, time.get(), -1) != 1) {
        ThrowOpenSslError("The signing time cannot be added");
    }
}

// A further signer of a message that exists: the digest of its encapsulated content, or, for a detached
// message, the digest an earlier signer of the same algorithm recorded.
CMS_SignerInfo* AddCoSigner(CMS_ContentInfo* message, const TCmsSigner& signer) {
    ASN1_OCTET_STRING** content = CMS_get0_content(message);
    // No encapsulated content means a detached message: CMS_REUSE_DIGEST has the new signer take
    // the message digest from an existing signer with the same digest algorithm.
    if (!content || !*content) {
        CMS_SignerInfo* signerInfo = CMS_add1_signer(message, signer.Certificate->Handle(), signer.Key, signer.Digest,
                                                     kSignerFlags | CMS_REUSE_DIGEST);
        if (!signerInfo) {
            ThrowOpenSslError("The detached message cannot be signed again");
        }
        return signerInfo;
    }
    CMS_SignerInfo* signerInfo =
        CMS_add1_signer(message, signer.Certificate->Handle(), signer.Key, signer.Digest, kSignerFlags);
    if (!signerInfo) {
        ThrowOpenSslError("The signer cannot be added");
    }
    // The signer is finished later by CMS_SignerInfo_sign without the content, so the content
    // digest is worked out here and stored as messageDigest together with the content type.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(ASN1_STRING_get0_data(*content), static_cast<size_t>(ASN1_STRING_length(*content)), digest,
                   &digestSize, signer.Digest, nullptr) != 1 ||
        CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                    const_cast<ASN1_OBJECT*>(CMS_get0_eContentType(message)), -1) != 1 ||
        CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest,
                                    static_cast<int>(digestSize)) != 1) {
        ThrowOpenSslError("The content digest cannot be added");
    }
    return signerInfo;
}

void AddTimestamp(CMS_SignerInfo* signerInfo, const TCmsSigner& signer) {
    if (!signer.TimestampToken) {
        return;
    }
    // The signature value exists only after signing, which is why SignCmsMessage calls this last.
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signerInfo);
    const TBytes token = signer.TimestampToken(
        std::span(ASN1_STRING_get0_data(signature), static_cast<std::size_t>(ASN1_STRING_length(signature))));
    if (token.empty()) {
        return;
    }
    // A SEQUENCE value is stored as its whole encoding: the token's ContentInfo.
    if (CMS_unsigned_add1_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token.data(),
                                      static_cast<int>(token.size())) != 1) {
        ThrowOpenSslError("The time-stamp cannot be added");
    }
}

} // namespace

TBytes SignCmsMessage(std::span<const std::uint8_t> input, TCmsInputMode mode, const TCmsSigner& signer) {
    ERR_clear_error(); // what is reported below is this signature's failure, not a stale one
    if (!signer.Certificate || signer.Certificate->IsEmpty() || !signer.Key || !signer.Digest) {
        throw QOException("A signature needs a certificate, a key and a digest");
    }
    // In PlainContent mode the input is never parsed; in CoSignSignedMessage mode, input that is
    // no signed message falls back to a new message.
    CmsContentInfoPtr message = mode == TCmsInputMode::CoSignSignedMessage ? SignedMessageOf(input) : nullptr;
    const bool coSign = message != nullptr;
    if (!coSign) {
        // An empty message with no signer or content yet; CMS_PARTIAL keeps it open so the signer
        // can be added first and the content given to CMS_final later.
        message.reset(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL));
        if (!message) {
            ThrowOpenSslError("The signed message cannot be made");
        }
    }
    CMS_SignerInfo* signerInfo =
        coSign ? AddCoSigner(message.get(), signer)
               : CMS_add1_signer(message.get(), signer.Certificate->Handle(), signer.Key, signer.Digest, kSignerFlags);
    if (!signerInfo) {
        ThrowOpenSslError("The signer cannot be added");
    }
    AddSigningTime(signerInfo, signer.SigningTime);
    if (!signer.CustomAttributeType.empty()) {
        AddCustomSignedAttribute(signerInfo, signer.CustomAttributeType, signer.CustomAttributeValue);
    }
    AddCertificateOnce(message.get(), signer.Certificate->Handle());
    for (const X509Ptr& certificate : signer.Certificate->Chain()) {
        AddCertificateOnce(message.get(), certificate.get());
    }
    if (coSign) {
        if (CMS_SignerInfo_sign(signerInfo) != 1) {
            ThrowOpenSslError("The message cannot be signed");
        }
    } else {
        // CMS_final digests the content read from this memory BIO and signs the signer with its
        // attributes; CMS_BINARY keeps the bytes, line endings included, unchanged.
        const BioPtr content = MemoryBio(input.data(), input.size());
        if (CMS_final(message.get(), content.get(), nullptr, CMS_BINARY) != 1) {
            ThrowOpenSslError("The message cannot be signed");
        }
    }
    AddTimestamp(signerInfo, signer);
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(message.get(), &der);
    if (size <= 0) {
        ThrowOpenSslError("The signed message does not encode");
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return TBytes(der, der + size);
}

} // namespace qo
