#include "app/data_module.h"

#include "common/qo_exception.h"
#include "core/session/params.h"
#include "devices/pkcs11/token_key.h"
#include "devices/pkcs11/token_writing.h"
#include "support/session_environment.h"
#include "support/softhsm.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace qo {
namespace {

using test::LoggedInTestToken;

// A certificate of the test PKI for a key pair the token made, carrying the token-backed key.
class DataModuleSigningTest : public testing::Test {
protected:
    DataModuleSigningTest() {
        Pkcs11Template publicTemplate;
        Pkcs11Template privateTemplate;
        publicTemplate.SetBool(CKA_TOKEN, true)
            .SetUlong(CKA_MODULUS_BITS, 1024)
            .SetBytes(CKA_PUBLIC_EXPONENT, std::string("\x01\x00\x01", 3));
        privateTemplate.SetBool(CKA_TOKEN, true).SetBool(CKA_PRIVATE, true).SetBool(CKA_SIGN, true);
        const TokenKeyPair pair = GenerateRsaKeyPairOnToken(token_.Session(), publicTemplate, privateTemplate);
        const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(token_.Session(), pair.PublicKey);
        test::TestCertificateOptions options;
        options.commonName = "Mario Rossi";
        options.keyUsage = "critical,nonRepudiation";
        options.subjectKey = publicKey.get();
        holder_ = pki_.Issue(options);
        X509_up_ref(holder_.certificate.get());
        signer_ = TX509Certificate(X509Ptr(holder_.certificate.get()),
                                   MakeTokenSigningKey(token_.Session(), pair.PrivateKey, publicKey.get()));
    }

    test::SessionEnvironment environment_;
    LoggedInTestToken token_;
    test::TestPki pki_;
    test::TestIdentity holder_;
    TX509Certificate signer_;
};

TEST_F(DataModuleSigningTest, TheTokenSignsAMessageThatOpenSslVerifiesWithItsAttributes) {
    ::setenv("TZ", "CET-1", 1);
    environment_.Session().ParamsEx().SetValue("SigningTime", "01-02-2026-10-20-30");
    TDM& dataModule = GetTDM(environment_.Session());
    dataModule.ResetLastError();
    std::istringstream input("challenge 42");
    std::ostringstream output;

    ASSERT_TRUE(dataModule.SignCms(output, input, false, &signer_));

    const std::string der = output.str();
    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
    const CmsContentInfoPtr message(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.size())));
    ASSERT_TRUE(message);
    const std::unique_ptr<X509_STORE, OpenSslDeleter<X509_STORE_free>> trusted(X509_STORE_new());
    X509_STORE_add_cert(trusted.get(), pki_.Ca().certificate.get());
    const BioPtr content(BIO_new(BIO_s_mem()));
    ASSERT_EQ(CMS_verify(message.get(), nullptr, trusted.get(), nullptr, content.get(), CMS_BINARY), 1);
    EXPECT_EQ(MemoryBioBytes(content.get()), "challenge 42");
    EXPECT_EQ(OBJ_obj2nid(CMS_get0_eContentType(message.get())), NID_pkcs7_data);

    const X509StackPtr certificates(CMS_get1_certs(message.get()));
    ASSERT_EQ(sk_X509_num(certificates.get()), 1);
    EXPECT_EQ(X509_cmp(sk_X509_value(certificates.get(), 0), holder_.certificate.get()), 0);
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(message.get()), 0);
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
    EXPECT_EQ(OBJ_obj2nid(digest->algorithm), NID_sha256);
    EXPECT_GE(CMS_signed_get_attr_by_NID(signer, NID_id_smime_aa_signingCertificateV2, -1), 0);
    EXPECT_LT(CMS_signed_get_attr_by_NID(signer, NID_SMIMECapabilities, -1), 0);
    const auto* time = static_cast<const ASN1_TIME*>(
        CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_pkcs9_signingTime), -3, V_ASN1_UTCTIME));
    ASSERT_TRUE(time);
    std::tm signingTime{};
    ASSERT_EQ(ASN1_TIME_to_tm(time, &signingTime), 1);
    EXPECT_EQ(signingTime.tm_hour, 9) << "10:20:30 in CET is 09:20:30 UTC";
    EXPECT_EQ(signingTime.tm_min, 20);
    EXPECT_EQ(signingTime.tm_mday, 1);
    EXPECT_EQ(signingTime.tm_mon, 1);
}

TEST_F(DataModuleSigningTest, AReportedMessageKeepsTheOutputEmpty) {
    TDM& dataModule = GetTDM(environment_.Session());
    dataModule.ResetLastError();
    dataModule.CountMessage();
    std::istringstream input("challenge");
    std::ostringstream output;
    EXPECT_FALSE(dataModule.SignCms(output, input, false, &signer_));
    EXPECT_TRUE(output.str().empty());
}

TEST_F(DataModuleSigningTest, WhatCannotBeSignedRaises) {
    TDM& dataModule = GetTDM(environment_.Session());
    X509_up_ref(holder_.certificate.get());
    const TX509Certificate withoutKey(X509Ptr(holder_.certificate.get()));
    struct Case {
        const char* what;
        bool withTimestamp;
        const TX509Certificate* certificate;
    } const cases[]{{"no key", false, &withoutKey}, {"no certificate", false, nullptr}, {"time-stamp", true, &signer_}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream input("challenge");
        std::ostringstream output;
        EXPECT_THROW(dataModule.SignCms(output, input, c.withTimestamp, c.certificate), QOException);
        EXPECT_TRUE(output.str().empty());
    }
}

} // namespace
} // namespace qo
