/*
 * Exercises the certificate helpers with certificates and keys issued by a test PKI that every
 * test of the suite shares. It covers key-usage checks, matching a certificate with its private
 * key, file extensions by format and a custom signed attribute in a CMS signature. It also loads
 * PKCS#12 bundles from tagged and encrypted streams and from files, and reads CMS signed messages
 * in DER, Base64 and PEM forms. OpenSSL providers are loaded once before the PKI is made.
 * TX509Certificate values get extra references so they can own their parts while the issued
 * identity keeps its own.
 */
#include "common/certificate_helpers.h"

#include "common/base64_codec.h"
#include "common/openssl_providers.h"
#include "common/qo_exception.h"
#include "common/tagged_stream.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <fstream>

#include <openssl/pem.h>

namespace qo {
namespace {

using test::TestCertificateOptions;
using test::TestIdentity;
using test::TestKeyType;
using test::TestPki;

class CertificateHelpersTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadOpenSslProviders();
        // One PKI for the whole suite, so each test issues from it without building a new one; it
        // is deleted in TearDownTestSuite.
        pki_ = new TestPki();
    }
    static void TearDownTestSuite() { delete pki_; }

    static TestIdentity Issue(const std::string& keyUsage, TestKeyType keyType = TestKeyType::Rsa2048) {
        TestCertificateOptions options;
        options.keyUsage = keyUsage;
        options.keyType = keyType;
        return pki_->Issue(options);
    }

    // TX509Certificate takes ownership through the smart pointers, so the reference counts of the
    // certificate and any key are raised first; otherwise both the owner and the result would
    // release them. A null key is passed on as no key.
    static TX509Certificate WithKey(const TestIdentity& owner, EVP_PKEY* key) {
        X509_up_ref(owner.certificate.get());
        if (key) {
            EVP_PKEY_up_ref(key);
        }
        return TX509Certificate(X509Ptr(owner.certificate.get()), EvpPkeyPtr(key));
    }

    static TestPki* pki_;
};

TestPki* CertificateHelpersTest::pki_ = nullptr;

TEST_F(CertificateHelpersTest, KeyUsageBitsCountOnlyWhenTheExtensionIsPresent) {
    struct Case {
        const char* keyUsage;
        bool nonRepudiation;
        bool keyEncipherment;
    };
    const Case cases[] = {
        {"", false, false}, // no extension: OpenSSL would report every bit as set
        {"digitalSignature", false, false},
        {"critical,digitalSignature,nonRepudiation", true, false},
        {"keyEncipherment", false, true},
        {"digitalSignature,nonRepudiation,keyEncipherment", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyUsage);
        // Issued without a key, since key usage is read from the certificate alone.
        const TX509Certificate certificate = WithKey(Issue(c.keyUsage), nullptr);
        EXPECT_EQ(HasNonRepudiation(certificate), c.nonRepudiation);
        EXPECT_EQ(HasKeyEncipherment(certificate), c.keyEncipherment);
    }
    // A default-constructed certificate reports neither bit.
    EXPECT_FALSE(HasNonRepudiation(TX509Certificate()));
    EXPECT_FALSE(HasKeyEncipherment(TX509Certificate()));
}

TEST_F(CertificateHelpersTest, KeyPairTestAcceptsOnlyTheCertificatesOwnKey) {
    const TestIdentity rsa = Issue("keyEncipherment");
    const TestIdentity signOnlyRsa = Issue("critical,nonRepudiation");
    const TestIdentity ec = Issue("digitalSignature", TestKeyType::EcP256);
    const TestIdentity otherRsa = Issue("keyEncipherment");
    const TestIdentity otherEc = Issue("digitalSignature", TestKeyType::EcP256);
    struct Case {
        const char* name;
        TX509Certificate certificate;
        bool result;
    };
    // An EC key cannot encrypt, yet its pair is accepted; a key of another type, another key of
    // the same type, or no key at all is rejected.
    const Case cases[] = {
        {"RSA with its key", WithKey(rsa, rsa.key.get()), true},
        {"sign-only RSA with its key", WithKey(signOnlyRsa, signOnlyRsa.key.get()), true},
        {"EC with its key (cannot encrypt)", WithKey(ec, ec.key.get()), true},
        {"RSA with another RSA key", WithKey(rsa, otherRsa.key.get()), false},
        {"EC with another EC key", WithKey(ec, otherEc.key.get()), false},
        {"RSA with an EC key", WithKey(rsa, ec.key.get()), false},
        {"no private key", WithKey(rsa, nullptr), false},
        {"empty certificate", TX509Certificate(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestCertificateKeyPair(c.certificate), c.result);
    }
}

TEST_F(CertificateHelpersTest, FileExtensionsByFormat) {
    const struct {
        int format;
        bool withDot;
        const char* extension;
    } cases[] = {{1, false, "der"}, {2, false, "pem"}, {3, true, ".pfx"}, {4, false, "spc"},
                 {0, true, "."},    {5, false, ""},    {-1, false, ""}};
    // With the dot, format 0 gives only the dot itself; formats 5 and -1 give an empty string.
    for (const auto& c : cases) {
        EXPECT_EQ(CertificateFileExtension(c.format, c.withDot), c.extension) << c.format;
    }
}

TEST_F(CertificateHelpersTest, CustomSignedAttributeIsAnOctetStringUnderTheGivenType) {
    const TestIdentity signer = Issue("digitalSignature,nonRepudiation");
    const std::string document = "documento";
    BioPtr content = MemoryBio(document.data(), document.size());
    // CMS_PARTIAL leaves the message open, so a signer and its attributes can be added before
    // CMS_final.
    CmsContentInfoPtr message(CMS_sign(nullptr, nullptr, nullptr, content.get(), CMS_PARTIAL | CMS_BINARY));
    ASSERT_TRUE(message);
    CMS_SignerInfo* info =
        CMS_add1_signer(message.get(), signer.certificate.get(), signer.key.get(), EVP_sha256(), CMS_PARTIAL);
    ASSERT_TRUE(info);
    // Nineteen bytes with a zero inside, so the attribute must carry the length and not stop at
    // the zero.
    const std::string value("dati\0personalizzati", 19);
    AddCustomSignedAttribute(info, "1.3.6.1.4.1.99999.1", value);
    // Text that is no dotted identifier is refused with an exception.
    EXPECT_THROW(AddCustomSignedAttribute(info, "not an identifier", value), QOException);
    // A fresh BIO gives CMS_final the content from its start.
    content = MemoryBio(document.data(), document.size());
    ASSERT_EQ(CMS_final(message.get(), content.get(), nullptr, CMS_BINARY), 1);

    // Read back from the encoded message, as a verifier would.
    BioPtr encoded(BIO_new(BIO_s_mem()));
    ASSERT_EQ(i2d_CMS_bio(encoded.get(), message.get()), 1);
    CmsContentInfoPtr decoded(d2i_CMS_bio(encoded.get(), nullptr));
    ASSERT_TRUE(decoded);
    CMS_SignerInfo* readInfo = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(decoded.get()), 0);
    Asn1ObjectPtr type(OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1));
    const int index = CMS_signed_get_attr_by_OBJ(readInfo, type.get(), -1);
    ASSERT_GE(index, 0);
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(readInfo, index);
    // Exactly one value, and it must be an OCTET STRING whose bytes equal the value given.
    ASSERT_EQ(X509_ATTRIBUTE_count(attribute), 1);
    ASN1_TYPE* single = X509_ATTRIBUTE_get0_type(attribute, 0);
    ASSERT_EQ(ASN1_TYPE_get(single), V_ASN1_OCTET_STRING);
    const ASN1_OCTET_STRING* octets = single->value.octet_string;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(octets)), ASN1_STRING_length(octets)),
              value);
}

// Puts the tag text in front of the payload, e.g. "@02@#07#" followed by the encrypted bytes.
TBytes Tagged(std::string_view tags, const TBytes& payload) {
    TBytes stream = StringToBytes(tags);
    stream.insert(stream.end(), payload.begin(), payload.end());
    return stream;
}

// Deterministic material of the size the stream encryption expects; seed 3 gives 3, 10, 17 and so
// on, wrapping at 256, and another seed gives other bytes.
TBytes KeyMaterial(unsigned char seed) {
    TBytes material(kStreamKeyMaterialSize);
    for (size_t i = 0; i < material.size(); ++i) {
        material[i] = static_cast<unsigned char>(seed + i * 7);
    }
    return material;
}

TEST_F(CertificateHelpersTest, EncodedStreamsAreDecodedBeforeLoading) {
    const TestIdentity holder = Issue("digitalSignature,nonRepudiation");
    const TBytes legacy = test::ExportPkcs12(holder, "pw", test::Pkcs12Protection::Legacy);
    const TBytes key = KeyMaterial(3);
    // The provider captures key by reference, so key must stay alive until the provider is reset
    // at the end of the test.
    SetStreamKeyMaterialProvider([&] { return std::optional<TBytes>(key); });
    TBytes rc4;
    TBytes aes;
    RC4EncryptStream(legacy, rc4, key);
    AESEncryptStream(legacy, aes, key);
    struct Case {
        const char* name;
        TBytes stream;
        int result;
    };
    // An untagged bundle loads as it is; streams tagged 01 and 02 are decrypted first, and a
    // version tag after the method is accepted. With method 00 the stream is loaded with its tags
    // still in front, and the loader does not recognise its format.
    const Case cases[] = {
        {"untagged", legacy, clOk},
        {"RC4", Tagged("@01@", rc4), clOk},
        {"AES with a version", Tagged("@02@#07#", aes), clOk},
        {"method 00 is taken with its tags", Tagged("@00@", legacy), clUnknownFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TX509Certificate certificate;
        EXPECT_EQ(LoadCertificateFromEncodedStream(certificate, c.stream, "pw"), c.result);
        // A private key exists exactly when the load reported clOk.
        EXPECT_EQ(certificate.PrivateKeyExists(), c.result == clOk);
    }

    // Under other key material RC4 yields noise, which loads as nothing. AES almost always fails its padding
    // check; the content is random (the bundle's salts are), so once in about 256 runs the noise ends in valid
    // padding, and then it too loads as nothing.
    const TBytes otherKey = KeyMaterial(11);
    SetStreamKeyMaterialProvider([&] { return std::optional<TBytes>(otherKey); });
    TX509Certificate certificate;
    EXPECT_NE(LoadCertificateFromEncodedStream(certificate, Tagged("@01@", rc4), "pw"), clOk);
    EXPECT_TRUE(certificate.IsEmpty());
    try {
        EXPECT_NE(LoadCertificateFromEncodedStream(certificate, Tagged("@02@", aes), "pw"), clOk);
    } catch (const QOException&) {
        // the usual outcome: the padding check refused the noise
    }
    EXPECT_TRUE(certificate.IsEmpty());
    // Cleared so that the provider, which refers to this test's locals, is not used by later
    // tests.
    SetStreamKeyMaterialProvider(nullptr);
}

TEST_F(CertificateHelpersTest, FilesAreReadWhole) {
    const TestIdentity holder = Issue("nonRepudiation");
    const test::TempDir dir;
    const std::string file = (dir.Path() / "firma.pfx").string();
    const TBytes bundle = test::ExportPkcs12(holder, "pw", test::Pkcs12Protection::Modern);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bundle.data()), bundle.size());

    TX509Certificate certificate;
    // The whole file is loaded, and the certificate saved back as DER equals the one issued.
    EXPECT_EQ(LoadCertificateFromFile(certificate, file, "pw"), clOk);
    EXPECT_EQ(certificate.SaveToDer(), holder.CertificateDer());
    // A wrong password gives a result code, while a missing file throws.
    EXPECT_EQ(LoadCertificateFromFile(certificate, file, "wrong"), clInvalidPassword);
    EXPECT_THROW(LoadCertificateFromFile(certificate, (dir.Path() / "missing.pfx").string(), "pw"), QOException);
}

TEST_F(CertificateHelpersTest, StreamLoadGivesAnEmptyCertificateOnFailure) {
    const TestIdentity holder = Issue("nonRepudiation");
    const TBytes bundle = test::ExportPkcs12(holder, "pw", test::Pkcs12Protection::Modern);
    // This form returns the certificate instead of a result code, and on a wrong password it
    // returns an empty one.
    const TX509Certificate loaded = LoadCertificateFromStream(bundle, "pw");
    EXPECT_TRUE(loaded.PrivateKeyExists());
    EXPECT_EQ(loaded.SaveToDer(), holder.CertificateDer());
    EXPECT_TRUE(LoadCertificateFromStream(bundle, "wrong").IsEmpty());
}

TEST_F(CertificateHelpersTest, CmsMessagesAreReadRawOrWrapped) {
    const TestIdentity signer = Issue("digitalSignature,nonRepudiation");
    const std::string document = "contratto firmato";
    BioPtr content = MemoryBio(document.data(), document.size());
    // Without CMS_DETACHED the signed content is embedded, and the loop later reads it back.
    CmsContentInfoPtr signed_(CMS_sign(signer.certificate.get(), signer.key.get(), nullptr, content.get(), CMS_BINARY));
    ASSERT_TRUE(signed_);
    BioPtr derOut(BIO_new(BIO_s_mem()));
    ASSERT_EQ(i2d_CMS_bio(derOut.get(), signed_.get()), 1);
    const TBytes der = StringToBytes(MemoryBioBytes(derOut.get()));
    BioPtr pemOut(BIO_new(BIO_s_mem()));
    // Wraps the DER in PEM armour with the type CMS and no header.
    ASSERT_GT(PEM_write_bio(pemOut.get(), "CMS", "", der.data(), static_cast<long>(der.size())), 0);

    const struct {
        const char* name;
        TBytes stream;
    } cases[] = {
        {"DER", der},
        {"Base64", StringToBytes(Base64EncodeStream(der, false))},
        {"Base64 in lines", StringToBytes(Base64EncodeStream(der, true))},
        {"PEM", StringToBytes(MemoryBioBytes(pemOut.get()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes decoded;
        // Every form must decode to the same DER bytes, which come back through decoded.
        const CmsContentInfoPtr message = LoadCMSMessage(c.stream, &decoded);
        ASSERT_TRUE(message);
        EXPECT_EQ(decoded, der);
        ASN1_OCTET_STRING** inner = CMS_get0_content(message.get());
        ASSERT_TRUE(inner && *inner);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*inner)), ASN1_STRING_length(*inner)),
                  document);
    }
}

TEST_F(CertificateHelpersTest, DataThatIsNoSignedMessageRaises) {
    const TestIdentity recipient = Issue("keyEncipherment");
    // An enveloped message is well-formed CMS, but it is not signed data.
    X509StackPtr recipients(sk_X509_new_null());
    X509_up_ref(recipient.certificate.get());
    sk_X509_push(recipients.get(), recipient.certificate.get());
    const std::string document = "segreto";
    BioPtr content = MemoryBio(document.data(), document.size());
    CmsContentInfoPtr enveloped(CMS_encrypt(recipients.get(), content.get(), EVP_aes_256_cbc(), CMS_BINARY));
    ASSERT_TRUE(enveloped);
    BioPtr out(BIO_new(BIO_s_mem()));
    ASSERT_EQ(i2d_CMS_bio(out.get(), enveloped.get()), 1);

    // An enveloped message, a bare certificate, plain text and no bytes at all.
    const TBytes notSigned[] = {StringToBytes(MemoryBioBytes(out.get())), recipient.CertificateDer(),
                                StringToBytes("plain text, not a message"), TBytes()};
    for (const TBytes& stream : notSigned) {
        TBytes decoded = StringToBytes("untouched");
        // Each must throw, and decoded keeps its previous content rather than being cleared or
        // partly filled.
        EXPECT_THROW(LoadCMSMessage(stream, &decoded), QOException);
        EXPECT_EQ(decoded, StringToBytes("untouched"));
    }
}

} // namespace
} // namespace qo
