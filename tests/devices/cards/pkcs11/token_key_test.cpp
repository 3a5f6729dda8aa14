/*
 * Tests the OpenSSL signing key that keeps its private half on a PKCS#11 token. The fixture
 * generates a 2048-bit RSA pair on a logged-in test token and reads the public half back as an
 * EVP_PKEY. TokenKey then joins the on-token private key handle with that public key. One test
 * signs a certificate request through the key and checks the request against the public key.
 * Another injects a C_Sign fault through the shim and expects a QOException naming the failing
 * call, and a third shows that only an RSA public key is accepted.
 */
#include "devices/cards/pkcs11/token_key.h"

#include "common/base64_codec.h"
#include "common/certificate_request.h"
#include "common/qo_exception.h"
#include "devices/cards/pkcs11/token_writing.h"
#include "support/softhsm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using test::LoggedInTestToken;
using X509ReqPtr = std::unique_ptr<X509_REQ, OpenSslDeleter<X509_REQ_free>>;

class TokenKeyTest : public testing::Test {
protected:
    TokenKeyTest() {
        Pkcs11Template publicTemplate;
        Pkcs11Template privateTemplate;
        publicTemplate.SetBool(CKA_TOKEN, true)
            .SetBool(CKA_VERIFY, true)
            .SetUlong(CKA_MODULUS_BITS, 2048)
            .SetBytes(CKA_PUBLIC_EXPONENT, std::string("\x01\x00\x01", 3));
        privateTemplate.SetBool(CKA_TOKEN, true).SetBool(CKA_PRIVATE, true).SetBool(CKA_SIGN, true);
        // The pair must exist before ReadTokenRsaPublicKey, which reads the public object through
        // the handle returned here.
        pair_ = GenerateRsaKeyPairOnToken(token_.Session(), publicTemplate, privateTemplate);
        publicKey_ = ReadTokenRsaPublicKey(token_.Session(), pair_.PublicKey);
    }

    // Builds a new key on every call from the fixture's session, private key handle and public
    // key, so a test can set shim faults before the key is made and used.
    EvpPkeyPtr TokenKey() { return MakeTokenSigningKey(token_.Session(), pair_.PrivateKey, publicKey_.get()); }

    LoggedInTestToken token_;
    TokenKeyPair pair_;
    EvpPkeyPtr publicKey_;
};

TEST_F(TokenKeyTest, TheRequestIsSignedOnTheTokenAndVerifiesUnderItsOwnKey) {
    const EvpPkeyPtr key = TokenKey();
    const std::string text = MakeCertificateRequestBase64(key.get());

    // The base64 text must be a single line, with neither CR nor LF anywhere in it.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    const std::optional<std::string> der = Base64DecodeText(text);
    ASSERT_TRUE(der);
    // d2i_X509_REQ moves the pointer it is given past the parsed bytes, so it gets its own pointer
    // and not der->data().
    auto bytes = reinterpret_cast<const unsigned char*>(der->data());
    const X509ReqPtr request(d2i_X509_REQ(nullptr, &bytes, static_cast<long>(der->size())));
    ASSERT_TRUE(request);
    // Version 0 with no subject entries and no attributes: the request carries nothing but the key
    // and its signature.
    EXPECT_EQ(X509_REQ_get_version(request.get()), 0);
    EXPECT_EQ(X509_NAME_entry_count(X509_REQ_get_subject_name(request.get())), 0);
    EXPECT_EQ(X509_REQ_get_attr_count(request.get()), 0);
    EXPECT_EQ(X509_REQ_get_signature_nid(request.get()), NID_sha256WithRSAEncryption);
    // The request holds the token's public key, and the signature made on the token verifies under
    // that same key.
    EXPECT_EQ(EVP_PKEY_eq(X509_REQ_get0_pubkey(request.get()), publicKey_.get()), 1);
    EXPECT_EQ(X509_REQ_verify(request.get(), X509_REQ_get0_pubkey(request.get())), 1);
}

TEST_F(TokenKeyTest, ATokenThatRefusesToSignFailsTheRequestWithItsError) {
    token_.Shim().Set("fault.C_Sign", "E0"); // CKR_TOKEN_NOT_PRESENT
    const EvpPkeyPtr key = TokenKey();
    try {
        MakeCertificateRequestBase64(key.get());
        // Reaching this line means the request was signed despite the injected fault.
        FAIL() << "signed";
    } catch (const QOException& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("C_Sign: CKR_TOKEN_NOT_PRESENT"));
    }
}

TEST_F(TokenKeyTest, OnlyRsaPublicKeysMakeATokenKey) {
    const EvpPkeyPtr ec(EVP_EC_gen("P-256"));
    // An EC public key and a null public key are both rejected, even with a valid RSA private key
    // handle on the token.
    EXPECT_THROW(MakeTokenSigningKey(token_.Session(), pair_.PrivateKey, ec.get()), QOException);
    EXPECT_THROW(MakeTokenSigningKey(token_.Session(), pair_.PrivateKey, nullptr), QOException);
}

} // namespace
} // namespace qo
