/*
 * Builds a certificate authority and its certificates in memory with OpenSSL, for tests.
 * MakeCertificate generates a key or adopts one, fills an X.509 v3 certificate from
 * TestCertificateOptions, and signs it with the issuer's key, or with its own key when there is no
 * issuer. TestPki holds one CA identity made this way and issues leaf certificates, subordinate
 * certificates and a signed CRL from it. The export functions turn identities into DER, PEM,
 * PKCS#12 or PKCS#7 bytes. Every OpenSSL call goes through Check, which throws std::runtime_error,
 * so a failed step never comes back as an empty result.
 */
#include "support/test_pki.h"

#include "common/openssl_error.h"

#include <stdexcept>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace qo::test {

namespace {

// The message joins the step name with the text from TakeOpenSslErrorText, e.g. "test PKI: serial
// " followed by that text.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("test PKI: " + what + " " + TakeOpenSslErrorText());
}

// Pointer form, for OpenSSL constructors. It returns the pointer, so a call can be wrapped inline
// and handed straight to a smart pointer.
template <typename T> T* Check(T* value, const char* what) {
    if (!value) {
        Fail(what);
    }
    return value;
}

// Integer form. OpenSSL reports success as a positive value and failure as 0 or negative, so
// anything not positive fails. Calls that return a pointer as their status are turned into 1 or 0
// with ?: before they reach this overload.
void Check(int result, const char* what) {
    if (result <= 0) {
        Fail(what);
    }
}

std::string BioText(BIO* bio) {
    return MemoryBioBytes(bio);
}

// An empty value means the option was left unset, so no extension is added. The context names both
// issuer and subject, so that "hash" and "keyid:always" can compute the key identifiers. No
// configuration database is given, so each value must be complete in itself.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    if (value.empty()) {
        return;
    }
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509ExtensionPtr extension(
        Check(X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str()), "cannot build an extension"));
    Check(X509_add_ext(certificate, extension.get(), -1), "cannot add an extension");
}

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        joined += (joined.empty() ? "" : ",") + item;
    }
    return joined;
}

// Builds and signs a certificate; a null issuer makes it self-signed.
TestIdentity MakeCertificate(const TestIdentity* issuer, const TestCertificateOptions& options) {
    // A supplied key gets an extra reference before the smart pointer takes it, so the caller's
    // reference and the identity's are each released once.
    EvpPkeyPtr key;
    if (options.subjectKey) {
        EVP_PKEY_up_ref(options.subjectKey);
        key.reset(options.subjectKey);
    } else {
        key = GenerateTestKey(options.keyType);
    }
    X509Ptr certificate(Check(X509_new(), "X509_new"));
    // Version value 2 encodes X.509 v3, the version that carries extensions.
    Check(X509_set_version(certificate.get(), 2), "version");

    unsigned char serial[8];
    Check(RAND_bytes(serial, sizeof serial), "serial");
    // Clearing the top bit keeps the DER INTEGER positive; for example, a first byte 0xC3 becomes
    // 0x43.
    serial[0] &= 0x7f;
    BignumPtr serialNumber(Check(BN_bin2bn(serial, sizeof serial, nullptr), "serial"));
    Check(BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(certificate.get())) ? 1 : 0, "serial");

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Qoca Tests"),
                                     -1, -1, 0),
          "subject");
    Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0),
          "subject");
    // A self-signed certificate names itself as issuer. Otherwise the issuer name is copied from
    // the issuer's subject, so the two match in a chain.
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate.get();
    Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuerCertificate)), "issuer");
    // The offsets are seconds from now; the defaults give validity from an hour ago for one year.
    Check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), options.notBeforeOffset) ? 1 : 0, "notBefore");
    Check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), options.notAfterOffset) ? 1 : 0, "notAfter");
    Check(X509_set_pubkey(certificate.get(), key.get()), "public key");

    // Basic constraints are present on every certificate: critical CA:TRUE on a CA, and
    // non-critical CA:FALSE on any other.
    AddExtension(certificate.get(), issuerCertificate, NID_basic_constraints,
                 options.isCa ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(certificate.get(), issuerCertificate, NID_subject_key_identifier, "hash");
    // The authority key identifier goes only on issued certificates. With "always", OpenSSL fails
    // rather than omits it when the issuer's key identifier cannot be obtained.
    if (issuer) {
        AddExtension(certificate.get(), issuerCertificate, NID_authority_key_identifier, "keyid:always");
    }
    AddExtension(certificate.get(), issuerCertificate, NID_key_usage, options.keyUsage);
    AddExtension(certificate.get(), issuerCertificate, NID_ext_key_usage, options.extendedKeyUsage);
    AddExtension(certificate.get(), issuerCertificate, NID_subject_alt_name, Join(options.subjectAltNames));
    AddExtension(certificate.get(), issuerCertificate, NID_crl_distribution_points, options.crlDistributionPoint);

    // The issuer's private key signs while the certificate carries its own public key. So when
    // there is an issuer, a subjectKey holding only a public key is enough.
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : key.get();
    Check(X509_sign(certificate.get(), signingKey, EVP_sha256()), "signature");
    return TestIdentity(std::move(certificate), std::move(key));
}

} // namespace

TestIdentity::TestIdentity(X509Ptr certificate, EvpPkeyPtr key)
    : certificate(std::move(certificate)), key(std::move(key)) {}

// The copy goes through the assignment, starting from empty pointers.
TestIdentity::TestIdentity(const TestIdentity& other) {
    *this = other;
}

// Copies share the OpenSSL objects. Each one gets an extra reference before reset, so the copy and
// the source each release their own. A self-assignment does nothing.
TestIdentity& TestIdentity::operator=(const TestIdentity& other) {
    if (this != &other) {
        if (other.certificate) {
            X509_up_ref(other.certificate.get());
        }
        if (other.key) {
            EVP_PKEY_up_ref(other.key.get());
        }
        certificate.reset(other.certificate.get());
        key.reset(other.key.get());
    }
    return *this;
}

TBytes TestIdentity::CertificateDer() const {
    unsigned char* der = nullptr;
    // Given a null output pointer, i2d_X509 allocates the buffer itself. Ownership passes to owned
    // before the length is checked.
    const int length = i2d_X509(certificate.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    Check(length, "DER encoding");
    return TBytes(der, der + length);
}

std::string TestIdentity::CertificatePem() const {
    // A memory BIO collects the PEM text, and BioText copies it out.
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), certificate.get()), "PEM encoding");
    return BioText(bio.get());
}

std::string TestIdentity::PrivateKeyPem(const std::string& password) const {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Without a password, neither a cipher nor a passphrase is given, so the key is written
    // unencrypted.
    const EVP_CIPHER* cipher = password.empty() ? nullptr : EVP_aes_256_cbc();
    Check(PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), cipher, password.empty() ? nullptr : password.c_str(),
                                        static_cast<int>(password.size()), nullptr, nullptr),
          "key PEM encoding");
    return BioText(bio.get());
}

// Self-signed because MakeCertificate gets no issuer. It is valid from an hour ago for ten years
// (10 × 365 × 24 × 3600 = 315,360,000 seconds), and the key type stays at the RSA-2048 default.
TestPki::TestPki(const std::string& caName) {
    TestCertificateOptions options;
    options.commonName = caName;
    options.isCa = true;
    options.keyUsage = "critical,keyCertSign,cRLSign";
    options.notAfterOffset = 10L * 365 * 24 * 3600;
    ca_ = MakeCertificate(nullptr, options);
}

TestPki::TestPki(TestIdentity ca) : ca_(std::move(ca)) {}

TestIdentity TestPki::Issue(const TestCertificateOptions& options) const {
    return IssueBy(ca_, options);
}

// Static: it uses only the issuer it is given, not this PKI's CA.
TestIdentity TestPki::IssueBy(const TestIdentity& issuer, const TestCertificateOptions& options) {
    return MakeCertificate(&issuer, options);
}

TBytes TestPki::IssueCrl(const std::vector<const TestIdentity*>& revoked) const {
    const std::unique_ptr<X509_CRL, OpenSslDeleter<X509_CRL_free>> crl(Check(X509_CRL_new(), "X509_CRL_new"));
    // Version value 1 encodes a v2 CRL.
    Check(X509_CRL_set_version(crl.get(), 1), "CRL version");
    Check(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca_.certificate.get())), "CRL issuer");
    // Last update is set to an hour ago and next update to a day from now. Each revoked entry
    // reuses last update as its revocation date.
    const std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME_free>> lastUpdate(X509_gmtime_adj(nullptr, -3600));
    const std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME_free>> nextUpdate(X509_gmtime_adj(nullptr, 24 * 3600));
    Check(X509_CRL_set1_lastUpdate(crl.get(), lastUpdate.get()), "CRL last update");
    Check(X509_CRL_set1_nextUpdate(crl.get(), nextUpdate.get()), "CRL next update");
    for (const TestIdentity* identity : revoked) {
        X509_REVOKED* entry = Check(X509_REVOKED_new(), "X509_REVOKED_new");
        Check(X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(identity->certificate.get())), "serial");
        Check(X509_REVOKED_set_revocationDate(entry, lastUpdate.get()), "revocation date");
        // add0 hands the entry to the CRL, which then owns it.
        Check(X509_CRL_add0_revoked(crl.get(), entry), "revoked entry");
    }
    // Entries are sorted by serial before signing, since the signature covers the encoded order.
    Check(X509_CRL_sort(crl.get()), "CRL order");
    Check(X509_CRL_sign(crl.get(), ca_.key.get(), EVP_sha256()), "CRL signature");
    unsigned char* der = nullptr;
    const int length = i2d_X509_CRL(crl.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    Check(length, "CRL encoding");
    return TBytes(der, der + length);
}

EvpPkeyPtr GenerateTestKey(TestKeyType type) {
    switch (type) {
    case TestKeyType::Rsa2048:
        return EvpPkeyPtr(Check(EVP_RSA_gen(2048), "RSA key"));
    case TestKeyType::Rsa1024:
        return EvpPkeyPtr(Check(EVP_RSA_gen(1024), "RSA key"));
    case TestKeyType::EcP256:
        return EvpPkeyPtr(Check(EVP_EC_gen("P-256"), "EC key"));
    }
    // Reached only for a value outside the three enumerators. Fail never returns, so the function
    // does not end without a return.
    Fail("unknown key type");
}

TBytes ExportPkcs12(const TestIdentity& identity, const std::string& password, Pkcs12Protection protection,
                    const std::vector<const TestIdentity*>& chain) {
    // Each chain certificate gets its own extra reference before it is pushed, so the stack holds
    // a reference of its own.
    X509StackPtr others(Check(sk_X509_new_null(), "stack"));
    for (const TestIdentity* member : chain) {
        X509_up_ref(member->certificate.get());
        sk_X509_push(others.get(), member->certificate.get());
    }
    const bool legacy = protection == Pkcs12Protection::Legacy;
    // Legacy picks the PKCS#12 PBE algorithm NIDs. Modern passes the AES-256-CBC cipher NID for
    // both. 2048 is the encryption iteration count, and the mac_iter of -1 is what leaves the MAC
    // out.
    const int certificateCipher = legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc;
    const int keyCipher = legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
    // Without a MAC here, so that the MAC digest can be chosen below.
    Pkcs12Ptr bundle(Check(PKCS12_create(password.c_str(), "test", identity.key.get(), identity.certificate.get(),
                                         others.get(), keyCipher, certificateCipher, 2048, -1, 0),
                           "PKCS12_create"));
    // The MAC also uses 2048 iterations. A password length of -1 means its string length, and a
    // null salt of length 0 lets OpenSSL choose a random salt of default length.
    Check(PKCS12_set_mac(bundle.get(), password.c_str(), -1, nullptr, 0, 2048, legacy ? EVP_sha1() : EVP_sha256()),
          "PKCS#12 MAC");
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(bundle.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    Check(length, "PKCS#12 encoding");
    return TBytes(der, der + length);
}

TBytes ExportSpc(const std::vector<const TestIdentity*>& certificates) {
    // A signed-data structure with empty data content and no signers, used only to carry the
    // certificates.
    Pkcs7Ptr bag(Check(PKCS7_new(), "PKCS7_new"));
    Check(PKCS7_set_type(bag.get(), NID_pkcs7_signed), "PKCS#7 type");
    Check(PKCS7_content_new(bag.get(), NID_pkcs7_data), "PKCS#7 content");
    for (const TestIdentity* member : certificates) {
        Check(PKCS7_add_certificate(bag.get(), member->certificate.get()), "PKCS#7 certificate");
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(bag.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    Check(length, "PKCS#7 encoding");
    return TBytes(der, der + length);
}

std::string RandomBytes(std::size_t count) {
    // The string is a byte buffer and may hold NUL bytes; it is not text.
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return bytes;
}

} // namespace qo::test
