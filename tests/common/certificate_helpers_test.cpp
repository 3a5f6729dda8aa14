#include "common/certificate_helpers.h"

#include "common/qo_exception.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qo {
namespace {

using test::TestCertificateOptions;
using test::TestIdentity;
using test::TestKeyType;
using test::TestPki;

class CertificateHelpersTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::LoadTestOpenSslProviders();
        pki_ = new TestPki();
    }
    static void TearDownTestSuite() { delete pki_; }

    static TestIdentity Issue(const std::string& keyUsage, TestKeyType keyType = TestKeyType::Rsa2048) {
        TestCertificateOptions options;
        options.keyUsage = keyUsage;
        options.keyType = keyType;
        return pki_->Issue(options);
    }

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
        const TX509Certificate certificate = WithKey(Issue(c.keyUsage), nullptr);
        EXPECT_EQ(HasNonRepudiation(certificate), c.nonRepudiation);
        EXPECT_EQ(HasKeyEncipherment(certificate), c.keyEncipherment);
    }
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
    for (const auto& c : cases) {
        EXPECT_EQ(CertificateFileExtension(c.format, c.withDot), c.extension) << c.format;
    }
}

TEST_F(CertificateHelpersTest, CustomSignedAttributeIsAnOctetStringUnderTheGivenType) {
    const TestIdentity signer = Issue("digitalSignature,nonRepudiation");
    BioPtr content = MemoryBio("documento");
    CmsContentInfoPtr message(CMS_sign(nullptr, nullptr, nullptr, content.get(), CMS_PARTIAL | CMS_BINARY));
    ASSERT_TRUE(message);
    CMS_SignerInfo* info =
        CMS_add1_signer(message.get(), signer.certificate.get(), signer.key.get(), EVP_sha256(), CMS_PARTIAL);
    ASSERT_TRUE(info);
    const std::string value("dati\0personalizzati", 19);
    AddCustomSignedAttribute(info, "1.3.6.1.4.1.99999.1", value);
    EXPECT_THROW(AddCustomSignedAttribute(info, "not an identifier", value), QOException);
    content = MemoryBio("documento");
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
    ASSERT_EQ(X509_ATTRIBUTE_count(attribute), 1);
    ASN1_TYPE* single = X509_ATTRIBUTE_get0_type(attribute, 0);
    ASSERT_EQ(ASN1_TYPE_get(single), V_ASN1_OCTET_STRING);
    const ASN1_OCTET_STRING* octets = single->value.octet_string;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(octets)), ASN1_STRING_length(octets)),
              value);
}

TEST_F(CertificateHelpersTest, StreamLoadRewindsAndGivesAnEmptyCertificateOnFailure) {
    const TestIdentity holder = Issue("nonRepudiation");
    std::stringstream stream(test::ExportPkcs12(holder, "pw", test::Pkcs12Protection::Modern));
    stream.seekg(0, std::ios::end);
    const TX509Certificate loaded = LoadCertificateFromStream(stream, "pw");
    EXPECT_TRUE(loaded.PrivateKeyExists());
    EXPECT_EQ(loaded.SaveToDer(), holder.CertificateDer());

    std::stringstream wrongPassword(test::ExportPkcs12(holder, "pw", test::Pkcs12Protection::Modern));
    EXPECT_TRUE(LoadCertificateFromStream(wrongPassword, "wrong").IsEmpty());
}

} // namespace
} // namespace qo
