/*
 * Wraps OpenSSL calls around TX509Certificate for several jobs: loading certificates from files
 * and tagged or wrapped streams, strict DER parsing, reading CMS signed messages and adding signed
 * attributes. It also reads subject and issuer entries, the validity end and key-usage bits. The
 * key-pair test draws a random 20-byte probe and tries a signature round trip, then an encryption
 * round trip. Afterwards it discards OpenSSL's queued errors, since a failed step only means the
 * keys do not match. Name, validity and key-usage lookups on an empty certificate answer empty
 * values or false instead of raising.
 */
#include "common/certificate_helpers.h"

#include "common/base64_codec.h"
#include "common/openssl_error.h"
#include "common/qo_exception.h"
#include "common/tagged_stream.h"

#include <algorithm>
#include <array>
#include <ctime>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace qo {

namespace {

bool HasKeyUsageBit(const TX509Certificate& certificate, uint32_t bit) {
    X509* handle = certificate.Handle();
    // Without the extension OpenSSL answers "every usage allowed"; only a present extension says anything.
    return handle && (X509_get_extension_flags(handle) & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(handle) & bit) != 0;
}

// Length of the random probe that both round trips sign or encrypt.
constexpr size_t kProbeSize = 20;

// The digest a key signs with by default; "UNDEF" for keys that take none (EdDSA).
std::string DefaultDigestName(EVP_PKEY* key) {
    std::array<char, 80> name{};
    // The buffer takes up to 79 characters plus the NUL; a key that reports no default digest
    // falls back to SHA256.
    if (EVP_PKEY_get_default_digest_name(key, name.data(), name.size()) <= 0) {
        return "SHA256";
    }
    return name.data();
}

bool SignatureRoundTrip(EVP_PKEY* privateKey, EVP_PKEY* publicKey, const unsigned char* probe) {
    const std::string digest = DefaultDigestName(privateKey);
    // A null digest name lets keys that take no separate digest, such as EdDSA, sign the probe
    // directly.
    const char* digestName = digest == "UNDEF" ? nullptr : digest.c_str();
    EvpMdCtxPtr signing(EVP_MD_CTX_new());
    size_t length = 0;
    if (!signing ||
        EVP_DigestSignInit_ex(signing.get(), nullptr, digestName, nullptr, nullptr, privateKey, nullptr) <= 0 ||
        EVP_DigestSign(signing.get(), nullptr, &length, probe, kProbeSize) <= 0) {
        return false;
    }
    // Sized from the first call, which only asked for the maximum length; the second call writes
    // the real length back, and verification uses that.
    std::string signature(length, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(signature.data());
    if (EVP_DigestSign(signing.get(), bytes, &length, probe, kProbeSize) <= 0) {
        return false;
    }
    EvpMdCtxPtr verifying(EVP_MD_CTX_new());
    // Only 1 counts as verified; other values mean a mismatch or an error.
    return verifying &&
           EVP_DigestVerifyInit_ex(verifying.get(), nullptr, digestName, nullptr, nullptr, publicKey, nullptr) > 0 &&
           EVP_DigestVerify(verifying.get(), bytes, length, probe, kProbeSize) == 1;
}

bool EncryptionRoundTrip(EVP_PKEY* privateKey, EVP_PKEY* publicKey, const unsigned char* probe) {
    // A key type that cannot encrypt fails here or at init and answers false.
    EvpPkeyCtxPtr encrypting(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey, nullptr));
    size_t cipherLength = 0;
    if (!encrypting || EVP_PKEY_encrypt_init(encrypting.get()) <= 0 ||
        EVP_PKEY_encrypt(encrypting.get(), nullptr, &cipherLength, probe, kProbeSize) <= 0) {
        return false;
    }
    std::string cipherText(cipherLength, '\0');
    auto* cipherBytes = reinterpret_cast<unsigned char*>(cipherText.data());
    if (EVP_PKEY_encrypt(encrypting.get(), cipherBytes, &cipherLength, probe, kProbeSize) <= 0) {
        return false;
    }
    EvpPkeyCtxPtr decrypting(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey, nullptr));
    // As with encryption, the first call gives an upper bound; plainLength holds the real size
    // after the second.
    size_t plainLength = 0;
    if (!decrypting || EVP_PKEY_decrypt_init(decrypting.get()) <= 0 ||
        EVP_PKEY_decrypt(decrypting.get(), nullptr, &plainLength, cipherBytes, cipherLength) <= 0) {
        return false;
    }
    std::string plainText(plainLength, '\0');
    auto* plainBytes = reinterpret_cast<unsigned char*>(plainText.data());
    if (EVP_PKEY_decrypt(decrypting.get(), plainBytes, &plainLength, cipherBytes, cipherLength) <= 0) {
        return false;
    }
    // The decrypted bytes must match the probe in length and byte for byte.
    return plainLength == kProbeSize && std::equal(probe, probe + kProbeSize, plainBytes);
}

struct TExtensionRow {
    int format;
    const char* extension;
};

// CertificateFileExtension scans this table by format number.
constexpr TExtensionRow kExtensions[] = {{cfDER, "der"}, {cfPEM, "pem"}, {cfPFX, "pfx"}, {cfSPC, "spc"}};

} // namespace

int LoadCertificateFromFile(TX509Certificate& certificate, const std::string& fileName, std::string_view password) {
    return LoadCertificateFromEncodedStream(certificate, FileToBytes(fileName), password);
}

int LoadCertificateFromEncodedStream(TX509Certificate& certificate, std::span<const std::uint8_t> stream,
                                     std::string_view password) {
    TBytes decoded;
    // The return value is not used; what gets loaded is whatever DecodeTaggedStream leaves in
    // decoded.
    DecodeTaggedStream(stream, decoded);
    return certificate.LoadFromBufferAuto(decoded, password);
}

X509Ptr ParseDerCertificate(std::string_view der) {
    auto cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    // d2i_X509 advances cursor only over what it parsed, so any bytes after the certificate leave
    // cursor short of the end and reject the input.
    if (!certificate || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        return nullptr;
    }
    return certificate;
}

TX509Certificate LoadCertificateFromStream(std::span<const std::uint8_t> stream, std::string_view password) {
    TX509Certificate certificate;
    // The load result is dropped; a failed load shows only as an empty certificate.
    certificate.LoadFromBufferAuto(stream, password);
    return certificate;
}

CmsContentInfoPtr LoadCMSMessage(std::span<const std::uint8_t> stream, TBytes* decoded) {
    TBytes unwrapped;
    // The return value is not needed: input that is not wrapped is copied into unwrapped, so raw
    // DER passes through unchanged.
    DecodeIfEncoded(stream, unwrapped);
    BioPtr input = MemoryBio(unwrapped.data(), unwrapped.size());
    CmsContentInfoPtr message(d2i_CMS_bio(input.get(), nullptr));
    // Input that does not parse is refused, and so is a CMS message of any other type, such as
    // enveloped data.
    if (!message || OBJ_obj2nid(CMS_get0_type(message.get())) != NID_pkcs7_signed) {
        ThrowOpenSslError("The data is no CMS signed message");
    }
    if (decoded) {
        *decoded = std::move(unwrapped);
    }
    return message;
}

void AddCustomSignedAttribute(CMS_SignerInfo* signer, const std::string& typeIdentifier, const std::string& value) {
    // The flag 1 accepts only the numeric dotted form, not short or long object names.
    Asn1ObjectPtr type(OBJ_txt2obj(typeIdentifier.c_str(), 1));
    if (!type) {
        // The queued OpenSSL error text is taken off and not used; the message names the
        // identifier instead.
        TakeOpenSslErrorText();
        throw QOException("Invalid attribute type identifier: " + typeIdentifier);
    }
    if (CMS_signed_add1_attr_by_OBJ(signer, type.get(), V_ASN1_OCTET_STRING, value.data(),
                                    static_cast<int>(value.size())) != 1) {
        ThrowOpenSslError("Cannot add the signed attribute " + typeIdentifier);
    }
}

std::chrono::sys_seconds CertificateNotAfter(const TX509Certificate& certificate) {
    using namespace std::chrono;
    std::tm time{};
    // A default sys_seconds is the epoch, the answer for an empty certificate or a time that does
    // not decode.
    if (certificate.IsEmpty() || ASN1_TIME_to_tm(X509_get0_notAfter(certificate.Handle()), &time) != 1) {
        return sys_seconds{};
    }
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1; the fields are UTC
    // as ASN1_TIME_to_tm fills them.
    const year_month_day date{year{time.tm_year + 1900}, month{static_cast<unsigned>(time.tm_mon + 1)},
                              day{static_cast<unsigned>(time.tm_mday)}};
    return sys_days{date} + hours{time.tm_hour} + minutes{time.tm_min} + seconds{time.tm_sec};
}

namespace {

std::string NameEntry(const X509_NAME* name, int nid) {
    // Searching after position -1 finds the first entry of that NID; later entries of the same
    // kind are ignored.
    const int position = X509_NAME_get_index_by_NID(name, nid, -1);
    if (position < 0) {
        return {};
    }
    unsigned char* text = nullptr;
    // Converts whatever string type the entry holds into a newly allocated UTF-8 buffer; a
    // negative length means it failed and nothing was allocated.
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, position)));
    if (length < 0) {
        return {};
    }
    // Frees the buffer through OpenSSL once the copy below has been made.
    const OpenSslMemoryPtr<unsigned char> owned(text);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

} // namespace

std::string SubjectNameEntry(const TX509Certificate& certificate, int nid) {
    return certificate.IsEmpty() ? std::string() : NameEntry(X509_get_subject_name(certificate.Handle()), nid);
}

std::string IssuerNameEntry(const TX509Certificate& certificate, int nid) {
    return certificate.IsEmpty() ? std::string() : NameEntry(X509_get_issuer_name(certificate.Handle()), nid);
}

bool HasNonRepudiation(const TX509Certificate& certificate) {
    return HasKeyUsageBit(certificate, KU_NON_REPUDIATION);
}

bool HasKeyEncipherment(const TX509Certificate& certificate) {
    return HasKeyUsageBit(certificate, KU_KEY_ENCIPHERMENT);
}

bool TestCertificateKeyPair(const TX509Certificate& certificate) {
    EVP_PKEY* publicKey = certificate.PublicKey();
    EVP_PKEY* privateKey = certificate.PrivateKey();
    // A certificate loaded without its private key is never a pair.
    if (!publicKey || !privateKey) {
        return false;
    }
    std::array<unsigned char, kProbeSize> probe{};
    // A failed random draw answers false; encryption is tried only when the signature round trip
    // fails, which covers keys that cannot sign.
    const bool result =
        RAND_bytes(probe.data(), probe.size()) == 1 && (SignatureRoundTrip(privateKey, publicKey, probe.data()) ||
                                                        EncryptionRoundTrip(privateKey, publicKey, probe.data()));
    TakeOpenSslErrorText(); // what failed on the way only means "not a pair"
    return result;
}

bool VerifiesRsaSha256Digest(const TX509Certificate& certificate, std::string_view digest, std::string_view signature) {
    EVP_PKEY* key = certificate.PublicKey();
    // Keys of any other type answer false without raising.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        return false;
    }
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // EVP_PKEY_verify checks the signature against the given digest, not against data; with
    // SHA-256 set, the digest is wrapped in its DigestInfo before the PKCS#1 comparison.
    const bool verified =
        context && EVP_PKEY_verify_init(context.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
        EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                        reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
    // Cleared whatever the outcome, so a failed verification leaves no error behind for later
    // reports.
    ERR_clear_error();
    return verified;
}

std::string CertificateFileExtension(int format, bool withDot) {
    // The dot is added before the lookup, so an unknown format asked with withDot gives ".".
    std::string extension = withDot ? "." : "";
    for (const TExtensionRow& row : kExtensions) {
        if (row.format == format) {
            extension += row.extension;
        }
    }
    return extension;
}

} // namespace qo
