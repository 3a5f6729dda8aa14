#include "common/x509_certificate.h"

#include "common/openssl_providers.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace qo {
namespace {

using test::Pkcs12Protection;
using test::TestCertificateOptions;
using test::TestIdentity;
using test::TestPki;

class X509CertificateTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadOpenSslProviders();
        pki_ = new TestPki();
        TestCertificateOptions options;
        options.commonName = "Mario Rossi";
        options.keyUsage = "digitalSignature,nonRepudiation";
        holder_ = new TestIdentity(pki_->Issue(options));
    }
    static void TearDownTestSuite() {
        delete holder_;
        delete pki_;
    }

    static bool SameCertificate(const TX509Certificate& loaded, const TestIdentity& expected) {
        return !loaded.IsEmpty() && X509_cmp(loaded.Handle(), expected.certificate.get()) == 0;
    }

    static TestPki* pki_;
    static TestIdentity* holder_;
};

TestPki* X509CertificateTest::pki_ = nullptr;
TestIdentity* X509CertificateTest::holder_ = nullptr;

TBytes Pem(const std::string& text) {
    return StringToBytes(text);
}

TEST_F(X509CertificateTest, LoadsEveryFormatFromItsData) {
    const TestIdentity& ca = pki_->Ca();
    struct Case {
        const char* name;
        TBytes data;
        const char* password;
        bool privateKey;
        size_t chain;
    };
    const Case cases[] = {
        {"DER", holder_->CertificateDer(), "", false, 0},
        {"PEM", Pem(holder_->CertificatePem()), "", false, 0},
        {"PEM with encrypted key", Pem(holder_->CertificatePem() + holder_->PrivateKeyPem("segreto")), "segreto", true,
         0},
        {"PEM with plain key", Pem(holder_->PrivateKeyPem() + holder_->CertificatePem()), "", true, 0},
        {"PEM chain before the leaf",
         Pem(ca.CertificatePem() + holder_->CertificatePem() + holder_->PrivateKeyPem("pw")), "pw", true, 1},
        {"PKCS#12 legacy RC2/3DES", test::ExportPkcs12(*holder_, "pw", Pkcs12Protection::Legacy, {&ca}), "pw", true, 1},
        {"PKCS#12 modern AES", test::ExportPkcs12(*holder_, "pw", Pkcs12Protection::Modern, {&ca}), "pw", true, 1},
        {"PKCS#12 without password", test::ExportPkcs12(*holder_, "", Pkcs12Protection::Modern), "", true, 0},
        {"SPC", test::ExportSpc({holder_, &ca}), "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TX509Certificate certificate;
        EXPECT_EQ(certificate.LoadFromBufferAuto(c.data, c.password), clOk);
        EXPECT_TRUE(SameCertificate(certificate, *holder_));
        EXPECT_EQ(certificate.PrivateKeyExists(), c.privateKey);
        if (c.privateKey) {
            EXPECT_EQ(EVP_PKEY_eq(certificate.PrivateKey(), holder_->key.get()), 1);
        }
        EXPECT_EQ(certificate.Chain().size(), c.chain);
    }
}

// The bundle with its MAC iteration count changed; the MAC itself is not recomputed.
TBytes WithMacIterations(const TBytes& bundle, long iterations) {
    const unsigned char* cursor = bundle.data();
    Pkcs12Ptr decoded(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bundle.size())));
    const ASN1_INTEGER* count = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, decoded.get());
    ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(count), iterations);
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(decoded.get(), &der);
    TBytes encoded(der, der + length);
    OPENSSL_free(der);
    return encoded;
}

TEST_F(X509CertificateTest, FailuresLeaveTheCertificateEmpty) {
    const TBytes der = holder_->CertificateDer();
    TBytes truncated(der.begin(), der.end() - 1);
    TBytes trailing = der;
    trailing.push_back('x');
    TestIdentity stranger = pki_->Issue({});
    struct Case {
        const char* name;
        TBytes data;
        const char* password;
        TCertificateLoadResult result;
    };
    const Case cases[] = {
        {"PEM key, wrong password", Pem(holder_->CertificatePem() + holder_->PrivateKeyPem("segreto")), "sbagliato",
         clInvalidPassword},
        {"PEM key, no password", Pem(holder_->CertificatePem() + holder_->PrivateKeyPem("segreto")), "",
         clInvalidPassword},
        {"PKCS#12, wrong password", test::ExportPkcs12(*holder_, "pw", Pkcs12Protection::Modern), "other",
         clInvalidPassword},
        // Refused before any key is derived: the count alone would keep the loader busy for minutes.
        {"PKCS#12 asking for too many MAC iterations",
         WithMacIterations(test::ExportPkcs12(*holder_, "pw", Pkcs12Protection::Modern), 2'000'000'000), "pw",
         clInvalidData},
        {"PEM key of another certificate", Pem(holder_->CertificatePem() + stranger.PrivateKeyPem()), "",
         clInvalidData},
        {"PEM key without a certificate", Pem(holder_->PrivateKeyPem()), "", clNoCertificate},
        {"truncated DER", truncated, "", clUnknownFormat},
        {"DER with trailing bytes", trailing, "", clUnknownFormat},
        {"text", Pem("not a certificate"), "", clUnknownFormat},
        {"empty", {}, "", clUnknownFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TX509Certificate certificate;
        ASSERT_EQ(certificate.LoadFromBufferAuto(holder_->CertificateDer(), ""), clOk);
        EXPECT_EQ(certificate.LoadFromBufferAuto(c.data, c.password), c.result);
        EXPECT_TRUE(certificate.IsEmpty());
        EXPECT_FALSE(certificate.PrivateKeyExists());
    }
}

// A key derivation's parameters asking for that many iterations; nothing is derived to make them.
X509AlgorPtr Pbkdf2Asking(int iterations) {
    return X509AlgorPtr(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, nullptr, 0, nullptr, NID_hmacWithSHA256));
}
X509AlgorPtr Pkcs12PbeAsking(int iterations) {
    return X509AlgorPtr(PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, iterations, nullptr, 0));
}

enum class PartToChange { Nothing, ShroudedKey, EncryptedPart };

// The bundle without its MAC (as a file may come, opened with any password) and with the chosen part's
// derivation replaced; the part's bytes stay as they were.
TBytes WithoutMacAndWith(const TBytes& bundle, PartToChange part, const X509_ALGOR& derivation) {
    const unsigned char* cursor = bundle.data();
    const Pkcs12Ptr decoded(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bundle.size())));
    const Pkcs7StackPtr safes(PKCS12_unpack_authsafes(decoded.get()));
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        if (part == PartToChange::EncryptedPart && OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted) {
            X509_ALGOR_copy(safe->d.encrypted->enc_data->algorithm, &derivation);
        } else if (part == PartToChange::ShroudedKey && OBJ_obj2nid(safe->type) == NID_pkcs7_data) {
            const SafeBagStackPtr bags(PKCS12_unpack_p7data(safe));
            for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags.get()); ++b) {
                const X509_SIG* shrouded = PKCS12_SAFEBAG_get0_pkcs8(sk_PKCS12_SAFEBAG_value(bags.get(), b));
                if (shrouded) {
                    X509_ALGOR* algorithm = nullptr;
                    X509_SIG_getm(const_cast<X509_SIG*>(shrouded), &algorithm, nullptr);
                    X509_ALGOR_copy(algorithm, &derivation);
                }
            }
            sk_PKCS7_set(safes.get(), i, PKCS12_pack_p7data(bags.get()));
            PKCS7_free(safe);
        }
    }
    const Pkcs12Ptr rebuilt(PKCS12_init(NID_pkcs7_data));
    PKCS12_pack_authsafes(rebuilt.get(), safes.get());
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(rebuilt.get(), &der);
    TBytes encoded(der, der + length);
    OPENSSL_free(der);
    return encoded;
}

// An encrypted PKCS#8 key in PEM whose derivation is replaced, after the certificate.
TBytes PemWithEncryptedKeyAsking(const TestIdentity& identity, const X509_ALGOR& derivation) {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter<PKCS8_PRIV_KEY_INFO_free>> info(
        EVP_PKEY2PKCS8(identity.key.get()));
    const X509SigPtr encrypted(PKCS8_encrypt(-1, EVP_aes_256_cbc(), "pw", 2, nullptr, 0, 1, info.get()));
    X509_ALGOR* algorithm = nullptr;
    X509_SIG_getm(encrypted.get(), &algorithm, nullptr);
    X509_ALGOR_copy(algorithm, &derivation);
    BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_PKCS8(out.get(), encrypted.get());
    char* text = nullptr;
    const long length = BIO_get_mem_data(out.get(), &text);
    return Pem(identity.CertificatePem() + std::string(text, static_cast<std::size_t>(length)));
}

TEST_F(X509CertificateTest, KeyDerivationsAskingForTooManyIterationsAreRefusedBeforeAnyRuns) {
    // 2,000,000,000 iterations would take about an hour each; the cap lets the usual counts through. A
    // PKCS#12 file without a MAC is opened only with an empty password, and then nothing checks it before
    // its parts are deciphered.
    const TBytes modern = test::ExportPkcs12(*holder_, "", Pkcs12Protection::Modern);
    const TBytes legacy = test::ExportPkcs12(*holder_, "", Pkcs12Protection::Legacy);
    struct Case {
        const char* name;
        TBytes data;
        const char* password;
        TCertificateLoadResult result;
    };
    const Case cases[] = {
        {"PKCS#12 without MAC, as made", WithoutMacAndWith(modern, PartToChange::Nothing, *Pbkdf2Asking(1)), "", clOk},
        {"shrouded key bag, PBKDF2", WithoutMacAndWith(modern, PartToChange::ShroudedKey, *Pbkdf2Asking(2'000'000'000)),
         "", clInvalidData},
        {"encrypted part, PBKDF2", WithoutMacAndWith(modern, PartToChange::EncryptedPart, *Pbkdf2Asking(2'000'000'000)),
         "", clInvalidData},
        {"encrypted part, PKCS#12 PBE",
         WithoutMacAndWith(legacy, PartToChange::EncryptedPart, *Pkcs12PbeAsking(2'000'000'000)), "", clInvalidData},
        {"PEM key, PBKDF2", PemWithEncryptedKeyAsking(*holder_, *Pbkdf2Asking(2'000'000'000)), "pw", clInvalidData},
        // Within the cap the derivation runs (and, with parameters not those of the encryption, fails).
        {"PEM key, PBKDF2 within the cap", PemWithEncryptedKeyAsking(*holder_, *Pbkdf2Asking(2048)), "pw",
         clInvalidPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TX509Certificate certificate;
        EXPECT_EQ(certificate.LoadFromBufferAuto(c.data, c.password), c.result);
    }
}

TEST_F(X509CertificateTest, CopiesOutliveTheOriginal) {
    auto original = std::make_unique<TX509Certificate>();
    ASSERT_EQ(
        original->LoadFromBufferAuto(test::ExportPkcs12(*holder_, "pw", Pkcs12Protection::Modern, {&pki_->Ca()}), "pw"),
        clOk);
    TX509Certificate copy = *original;
    original.reset();
    EXPECT_TRUE(SameCertificate(copy, *holder_));
    EXPECT_TRUE(copy.PrivateKeyExists());
    ASSERT_EQ(copy.Chain().size(), 1u);
    EXPECT_EQ(copy.SaveToDer(), holder_->CertificateDer());
}

} // namespace
} // namespace qo
