#pragma once

// A certification authority made at run time, and the certificates it issues, for every test that needs
// real certificates: loaders, key-usage rules, CMS signatures, TLS servers. Nothing is read from disk.

#include "common/byte_array.h"
#include "common/openssl_handles.h"

#include <string>
#include <vector>

namespace qo::test {

enum class TestKeyType { Rsa2048, Rsa1024, EcP256 };

// A key with its certificate.
struct TestIdentity {
    X509Ptr certificate;
    EvpPkeyPtr key;

    TestIdentity() = default;
    TestIdentity(X509Ptr certificate, EvpPkeyPtr key);
    TestIdentity(const TestIdentity& other);
    TestIdentity& operator=(const TestIdentity& other);
    TestIdentity(TestIdentity&&) noexcept = default;
    TestIdentity& operator=(TestIdentity&&) noexcept = default;

    TBytes CertificateDer() const;
    std::string CertificatePem() const;
    // PKCS#8; with a password, encrypted with AES-256-CBC.
    std::string PrivateKeyPem(const std::string& password = {}) const;
};

struct TestCertificateOptions {
    std::string commonName = "Test Holder";
    // OpenSSL's configuration syntax, e.g. "critical,digitalSignature,nonRepudiation"; empty: no extension.
    std::string keyUsage;
    // e.g. "serverAuth,clientAuth"; empty: no extension.
    std::string extendedKeyUsage;
    // e.g. {"DNS:localhost", "IP:127.0.0.1"}.
    std::vector<std::string> subjectAltNames;
    TestKeyType keyType = TestKeyType::Rsa2048;
    // Validity relative to now, in seconds; an expired certificate has both in the past.
    long notBeforeOffset = -3600;
    long notAfterOffset = 365L * 24 * 3600;
    // Issues a subordinate CA (basicConstraints CA:TRUE).
    bool isCa = false;
    // Certifies this key (a public key is enough) instead of a new one; the identity then holds this key.
    EVP_PKEY* subjectKey = nullptr;
    // A CRL distribution point, e.g. "URI:http://127.0.0.1:8080/ca.crl"; empty: no extension.
    std::string crlDistributionPoint;
};

// A self-signed root CA (RSA 2048, keyCertSign and cRLSign) that signs with SHA-256.
class TestPki {
public:
    explicit TestPki(const std::string& caName = "Qoca Test Root CA");
    // A PKI around a CA made earlier (kept on disk by a test tool).
    explicit TestPki(TestIdentity ca);

    const TestIdentity& Ca() const { return ca_; }
    TestIdentity Issue(const TestCertificateOptions& options) const;
    // Issued by another identity of this PKI (a subordinate CA made with isCa).
    static TestIdentity IssueBy(const TestIdentity& issuer, const TestCertificateOptions& options);
    // The CA's CRL (valid from an hour ago for a day) revoking the certificates given, in DER.
    TBytes IssueCrl(const std::vector<const TestIdentity*>& revoked) const;

private:
    TestIdentity ca_;
};

EvpPkeyPtr GenerateTestKey(TestKeyType type);

// Bytes from OpenSSL's random generator.
std::string RandomBytes(std::size_t count);

enum class Pkcs12Protection {
    Legacy, // certificates under RC2-40, key under 3DES, SHA-1 MAC: needs LoadOpenSslProviders first
    Modern, // PBES2 with AES-256-CBC for both, SHA-256 MAC
};

// A PKCS#12 file with the identity's key and certificate and, after it, the chain certificates.
TBytes ExportPkcs12(const TestIdentity& identity, const std::string& password, Pkcs12Protection protection,
                    const std::vector<const TestIdentity*>& chain = {});

// A PKCS#7 certificate bag (the SPC format) in DER.
TBytes ExportSpc(const std::vector<const TestIdentity*>& certificates);

} // namespace qo::test
