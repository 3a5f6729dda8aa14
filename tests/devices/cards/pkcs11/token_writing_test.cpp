/*
 * Tests the functions that write to a PKCS#11 token: key pair generation from caller templates,
 * listing and deleting objects, SHA-256 RSA signing, and certificate import, along with how
 * Pkcs11Template orders its attributes. The fixture tests run on a logged-in SoftHSM test token.
 * GenerateSmallPair makes 1024-bit pairs whose id is used as the prefix of both labels. Verifies
 * checks signatures with OpenSSL alone, independent of the token. DerOf gives the DER bytes that
 * an imported certificate's subject and issuer attributes are compared to.
 */
#include "devices/cards/pkcs11/token_writing.h"

#include "devices/cards/pkcs11/token_data_objects.h"
#include "devices/cards/pkcs11/token_objects.h"
#include "support/softhsm.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <openssl/rsa.h>

namespace qo {
namespace {

using test::LoggedInTestToken;

// A small RSA key pair with id and label, made by the token from caller templates.
TokenKeyPair GenerateSmallPair(Pkcs11Session& session, const std::string& id, bool privateKeyPrivate = true) {
    Pkcs11Template publicTemplate;
    Pkcs11Template privateTemplate;
    publicTemplate.SetBool(CKA_TOKEN, true)
        .SetBool(CKA_VERIFY, true)
        .SetUlong(CKA_MODULUS_BITS, 1024)
        .SetBytes(CKA_PUBLIC_EXPONENT, std::string("\x01\x00\x01", 3))
        .SetBytes(CKA_ID, id)
        .SetBytes(CKA_LABEL, id + " public");
    // The private key may sign but not decrypt, is sensitive and cannot be extracted; the
    // generation test reads each of these flags back. privateKeyPrivate sets CKA_PRIVATE, and the
    // listing test passes false.
    privateTemplate.SetBool(CKA_TOKEN, true)
        .SetBool(CKA_PRIVATE, privateKeyPrivate)
        .SetBool(CKA_SIGN, true)
        .SetBool(CKA_SENSITIVE, true)
        .SetBool(CKA_EXTRACTABLE, false)
        .SetBool(CKA_DECRYPT, false)
        .SetBytes(CKA_ID, id)
        .SetBytes(CKA_LABEL, id + " private");
    return GenerateRsaKeyPairOnToken(session, publicTemplate, privateTemplate);
}

// Hashes data with SHA-256 and checks the RSA signature with OpenSSL. It returns false unless both
// the init and the verify return 1, so a malformed signature also counts as not verifying.
bool Verifies(EVP_PKEY* key, const std::string& data, const std::string& signature) {
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// With *der null, i2d_X509_NAME allocates the output buffer itself; it is copied into the string
// and then released with OPENSSL_free.
std::string DerOf(X509_NAME* name) {
    unsigned char* der = nullptr;
    const int size = i2d_X509_NAME(name, &der);
    std::string bytes(reinterpret_cast<char*>(der), size);
    OPENSSL_free(der);
    return bytes;
}

TEST(Pkcs11TemplateTest, ASecondValueOfATypeReplacesTheFirstInItsPlace) {
    Pkcs11Template object;
    // CKA_TOKEN is set twice. The second value replaces the first at index 0, so the list holds
    // three entries (TOKEN true, LABEL, MODULUS_BITS), and the CK_ULONG size sits at index 2.
    object.SetBool(CKA_TOKEN, false).SetBytes(CKA_LABEL, "a").SetBool(CKA_TOKEN, true).SetUlong(CKA_MODULUS_BITS, 2048);
    const std::span<CK_ATTRIBUTE> attributes = object.Attributes();
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].type, CKA_TOKEN);
    EXPECT_EQ(*static_cast<CK_BBOOL*>(attributes[0].pValue), CK_TRUE);
    EXPECT_EQ(attributes[2].ulValueLen, sizeof(CK_ULONG));
    EXPECT_EQ(object.Bytes(CKA_LABEL), "a");
    EXPECT_FALSE(object.Has(CKA_ID));
}

class TokenWritingTest : public testing::Test {
protected:
    Pkcs11Session& Session() { return token_.Session(); }
    LoggedInTestToken token_;
    test::TestPki pki_;
};

TEST_F(TokenWritingTest, TheTokenMakesTheKeyPairOfTheCallersTemplates) {
    const TokenKeyPair pair = GenerateSmallPair(Session(), "DS");
    EXPECT_EQ(Session().GetAttributeBytes(pair.PublicKey, CKA_PUBLIC_EXPONENT), std::string("\x01\x00\x01", 3));
    // A 1024-bit modulus is 1024 / 8 = 128 bytes.
    EXPECT_EQ(Session().GetAttributeBytes(pair.PublicKey, CKA_MODULUS).size(), 128u);
    EXPECT_EQ(Session().GetAttribute<CK_ULONG>(pair.PrivateKey, CKA_KEY_TYPE), CKK_RSA);

    // Each boolean flag from the templates is read back from the object it was set on;
    // SCOPED_TRACE puts the attribute type into any failure.
    struct Case {
        CK_OBJECT_HANDLE object;
        CK_ATTRIBUTE_TYPE type;
        CK_BBOOL expected;
    } const cases[]{
        {pair.PrivateKey, CKA_PRIVATE, CK_TRUE},      {pair.PrivateKey, CKA_SENSITIVE, CK_TRUE},
        {pair.PrivateKey, CKA_EXTRACTABLE, CK_FALSE}, {pair.PrivateKey, CKA_DECRYPT, CK_FALSE},
        {pair.PrivateKey, CKA_SIGN, CK_TRUE},         {pair.PublicKey, CKA_VERIFY, CK_TRUE},
        {pair.PublicKey, CKA_TOKEN, CK_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Session().GetAttribute<CK_BBOOL>(c.object, c.type), c.expected);
    }
    EXPECT_EQ(Session().GetAttributeBytes(pair.PrivateKey, CKA_LABEL), "DS private");
    EXPECT_EQ(Session().GetAttributeBytes(pair.PublicKey, CKA_ID), "DS");
}

TEST_F(TokenWritingTest, ObjectsAreListedInOneOrderThatDeletionsKeep) {
    // The token ends up with four objects: this data object, the two keys of the pair, and the
    // imported certificate.
    CreateDataObject(Session(), "qoAuthToken", "", "t", true);
    GenerateSmallPair(Session(), "CNS0", false);
    const test::TestIdentity holder = pki_.Issue({});
    ImportCertificateToToken(Session(), holder.certificate.get(), "CNS0", "CNS User Certificate");

    const std::vector<TokenObjectInfo> first = ListTokenObjects(Session());
    ASSERT_EQ(first.size(), 4u);
    // Listing again must give the same count and the same handles in the same order, with no extra
    // objects created by the listing itself.
    EXPECT_EQ(ListTokenObjects(Session()).size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(ListTokenObjects(Session())[i].Handle, first[i].Handle);
    }
    int certificates = 0;
    for (const TokenObjectInfo& object : first) {
        certificates += object.Class == CKO_CERTIFICATE ? 1 : 0;
        if (object.Class == CKO_DATA) {
            EXPECT_EQ(object.Label, "qoAuthToken");
            EXPECT_EQ(object.Id, "") << "a data object has no CKA_ID";
        }
    }
    EXPECT_EQ(certificates, 1);

    // Deleting the second object must keep the order of the rest: the remaining handles are
    // first[0], first[2] and first[3].
    DestroyTokenObject(Session(), first[1].Handle);
    std::vector<TokenObjectInfo> left = ListTokenObjects(Session());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].Handle, first[0].Handle);
    EXPECT_EQ(left[1].Handle, first[2].Handle);
    EXPECT_EQ(left[2].Handle, first[3].Handle);
}

TEST_F(TokenWritingTest, SignaturesVerifyWithAndWithoutTheTokensSha256Mechanism) {
    const TokenKeyPair pair = GenerateSmallPair(Session(), "DS");
    const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(Session(), pair.PublicKey);
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey.get()), 1024);
    // The same signature runs twice. The first time the module offers CKM_SHA256_RSA_PKCS; the
    // second time the shim hides a mechanism, so HasMechanism must report it missing and signing
    // has to take the other path.
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "CKM_SHA256_RSA_PKCS" : "CKM_RSA_PKCS over a DigestInfo");
        // An empty value hides nothing, which restores the mechanism for the offered case.
        token_.Shim().Set("hide_mechanism", offered ? "" : "40");
        EXPECT_EQ(Session().Module().HasMechanism(Session().Slot(), CKM_SHA256_RSA_PKCS), offered);
        const std::string signature = SignSha256RsaOnToken(Session(), pair.PrivateKey, "challenge text");
        EXPECT_TRUE(Verifies(publicKey.get(), "challenge text", signature));
        // Adding one character to the data must break verification, which shows the signature
        // covers the exact text.
        EXPECT_FALSE(Verifies(publicKey.get(), "challenge text.", signature));
    }
}

TEST_F(TokenWritingTest, AnImportedCertificateCarriesItsFieldsAndNoPublicKeyObject) {
    test::TestCertificateOptions options;
    options.commonName = "Mario Rossi";
    const test::TestIdentity holder = pki_.Issue(options);
    // Public-key objects are counted before and after the import, which shows the import adds
    // none.
    const auto publicKeys = [&] {
        return FindObjectsOfClass(Session(), CKO_PUBLIC_KEY).size();
    };
    const std::size_t publicKeysBefore = publicKeys();

    const CK_OBJECT_HANDLE object =
        ImportCertificateToToken(Session(), holder.certificate.get(), "DS", "DS User Certificate");

    EXPECT_EQ(publicKeys(), publicKeysBefore);
    EXPECT_EQ(Session().GetAttribute<CK_BBOOL>(object, CKA_TOKEN), CK_TRUE);
    EXPECT_EQ(Session().GetAttributeBytes(object, CKA_ID), "DS");
    EXPECT_EQ(Session().GetAttributeBytes(object, CKA_LABEL), "DS User Certificate");
    const TBytes der = holder.CertificateDer();
    EXPECT_EQ(Session().GetAttributeBytes(object, CKA_VALUE), std::string(der.begin(), der.end()));
    // The subject and issuer are stored as the DER encoding of the certificate's names, byte for
    // byte.
    EXPECT_EQ(Session().GetAttributeBytes(object, CKA_SUBJECT), DerOf(X509_get_subject_name(holder.certificate.get())));
    EXPECT_EQ(Session().GetAttributeBytes(object, CKA_ISSUER), DerOf(X509_get_issuer_name(holder.certificate.get())));
    const std::string serial = Session().GetAttributeBytes(object, CKA_SERIAL_NUMBER);
    // d2i_ASN1_INTEGER moves this pointer forward, so it is a separate copy of serial.data().
    auto bytes = reinterpret_cast<const unsigned char*>(serial.data());
    const std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER_free>> decoded(
        d2i_ASN1_INTEGER(nullptr, &bytes, static_cast<long>(serial.size())));
    ASSERT_TRUE(decoded) << "the serial number is a DER INTEGER";
    EXPECT_EQ(ASN1_INTEGER_cmp(decoded.get(), X509_get0_serialNumber(holder.certificate.get())), 0);

    // Reading the certificates back yields exactly the one that was imported, and it is equal to
    // the original.
    const std::vector<TokenCertificate> read = ReadTokenCertificates(Session());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(X509_cmp(read[0].Certificate.get(), holder.certificate.get()), 0);
}

} // namespace
} // namespace qo
