/*
 * Tests MakeDelegatedRsaSigningKey, which wraps an RSA key so that signing passes the DigestInfo
 * to a callback and takes the callback's answer as the signature. DigestSign drives the key
 * through OpenSSL's ordinary digest signing, so the test sees what any OpenSSL caller would.
 */
#include "common/delegated_rsa_key.h"

#include "common/openssl_error.h"
#include "support/fake_signing_service.h"
#include "support/test_pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace qo {
namespace {

// Signs the data with the key through OpenSSL's digest signing; empty when OpenSSL refuses.
std::string DigestSign(EVP_PKEY* key, const std::string& data) {
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    // The first EVP_DigestSign call, with no buffer, only reports the largest signature size; the
    // second writes the signature, and resize trims it to the length actually written.
    std::size_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, bytes, data.size()) != 1) {
        return {};
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, data.size()) !=
        1) {
        return {};
    }
    signature.resize(size);
    return signature;
}

TEST(DelegatedRsaKeyTest, AShortAnswerIsPaddedToTheModulusAndALongOneFailsWithItsText) {
    const EvpPkeyPtr key = test::GenerateTestKey(test::TestKeyType::Rsa1024);
    // Data whose signature starts with a zero byte, which a signer may leave out.
    std::string data;
    std::string signature;
    // Tries numbered documents until one's signature begins with a zero byte, so that dropping the
    // first byte gives a one-byte-short answer that must be padded back.
    for (int i = 0; signature.empty() || signature.front() != '\0'; ++i) {
        data = "document " + std::to_string(i);
        signature = DigestSign(key.get(), data);
    }
    const EvpPkeyPtr dropsLeadingZero = MakeDelegatedRsaSigningKey(key.get(), [&](std::string_view digestInfo) {
        return test::SignSha256Digest(key.get(), DigestOfDigestInfo(digestInfo)).substr(1);
    });
    EXPECT_EQ(DigestSign(dropsLeadingZero.get(), data), signature);

    // A 1024-bit key gives 128-byte signatures, so an answer of 129 bytes cannot fit. Signing must
    // then fail, leaving its error text for TakeOpenSslErrorText.
    const EvpPkeyPtr answersTooMuch =
        MakeDelegatedRsaSigningKey(key.get(), [](std::string_view) { return test::RandomBytes(129); });
    EXPECT_EQ(DigestSign(answersTooMuch.get(), data), "");
    EXPECT_THAT(TakeOpenSslErrorText(),
                testing::HasSubstr("La firma restituita non ha la lunghezza delle firme della chiave"));
}

} // namespace
} // namespace qo
