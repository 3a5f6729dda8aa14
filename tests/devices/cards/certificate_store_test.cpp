/*
 * Exercises TQOMemoryCertificateStore over two certificates that a test PKI issues once for the
 * whole suite. The tests check four behaviours: entries keep the order they were added in, and a
 * key is kept only when Add is asked to keep it. TestKeyPair tells a matching key from someone
 * else's, and an entry's address survives later additions. Empty certificates and indexes past the
 * end raise QOException. Holding wraps the suite's shared identity objects, so those identities
 * must outlive every store that holds them.
 */
#include "devices/cards/certificate_store.h"

#include "common/qo_exception.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::TestCertificateOptions;
using test::TestIdentity;
using test::TestPki;

// X509Ptr and EvpPkeyPtr each take over one reference. The up_ref calls give the returned
// certificate its own references while the suite's identity keeps its own. A null key is passed
// through without taking a reference.
TX509Certificate Holding(const TestIdentity& owner, EVP_PKEY* key) {
    X509_up_ref(owner.certificate.get());
    if (key) {
        EVP_PKEY_up_ref(key);
    }
    return TX509Certificate(X509Ptr(owner.certificate.get()), EvpPkeyPtr(key));
}

class MemoryCertificateStoreTest : public testing::Test {
protected:
    // The identities are issued once per suite, so every test shares them. TearDownTestSuite
    // deletes them in reverse order, with the PKI last.
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        TestCertificateOptions options;
        options.commonName = "Mario";
        mario_ = new TestIdentity(pki_->Issue(options));
        options.commonName = "Maria";
        maria_ = new TestIdentity(pki_->Issue(options));
    }
    static void TearDownTestSuite() {
        delete maria_;
        delete mario_;
        delete pki_;
    }

    static TestPki* pki_;
    static TestIdentity* mario_;
    static TestIdentity* maria_;
};

TestPki* MemoryCertificateStoreTest::pki_ = nullptr;
TestIdentity* MemoryCertificateStoreTest::mario_ = nullptr;
TestIdentity* MemoryCertificateStoreTest::maria_ = nullptr;

TEST_F(MemoryCertificateStoreTest, EntriesKeepTheirOrderAndTheKeyOnlyWhenAsked) {
    TQOMemoryCertificateStore store;
    store.Add(Holding(*mario_, mario_->key.get()), true);
    store.Add(Holding(*maria_, maria_->key.get()), false);
    store.Add(Holding(*mario_, maria_->key.get()), true); // someone else's key
    store.Add(Holding(*maria_, nullptr), true);

    ASSERT_EQ(store.Count(), 4u);
    struct Expected {
        const TestIdentity* owner;
        bool privateKey;
        bool keyPair;
    };
    // Entry 2 has a key stored, so PrivateKeyExists is true, but that key belongs to another
    // certificate, so TestKeyPair fails. Entry 3 was added with true but a null key, so it reports
    // no private key.
    const Expected expected[] = {
        {mario_, true, true}, {maria_, false, false}, {mario_, true, false}, {maria_, false, false}};
    for (std::size_t index = 0; index < store.Count(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(X509_cmp(store.Certificate(index).Handle(), expected[index].owner->certificate.get()), 0);
        EXPECT_EQ(store.PrivateKeyExists(index), expected[index].privateKey);
        EXPECT_EQ(store.TestKeyPair(index), expected[index].keyPair);
    }
}

TEST_F(MemoryCertificateStoreTest, ABorrowedEntryOutlivesLaterAdditionsAndIsFoundAgain) {
    TQOMemoryCertificateStore store;
    store.Add(Holding(*mario_, mario_->key.get()), true);
    const TX509Certificate* borrowed = &store.Certificate(0);
    // A growing contiguous container would move its elements, yet the test requires entry 0 to
    // keep its address through twenty additions.
    for (int i = 0; i < 20; ++i) {
        store.Add(Holding(*maria_, nullptr), false);
    }
    EXPECT_EQ(borrowed, &store.Certificate(0));
    EXPECT_EQ(borrowed->PrivateKey(), mario_->key.get());

    // Entries 1 to 20 are all the same certificate, and IndexOf returns the lowest matching index.
    EXPECT_EQ(store.IndexOf(Holding(*maria_, nullptr)), 1u);
    TQOMemoryCertificateStore other;
    other.Add(Holding(*maria_, nullptr), false);
    EXPECT_EQ(other.IndexOf(Holding(*mario_, nullptr)), std::nullopt);

    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(store.IndexOf(Holding(*mario_, nullptr)), std::nullopt);
}

TEST_F(MemoryCertificateStoreTest, AnEmptyCertificateOrAnIndexBeyondTheListIsRefused) {
    TQOMemoryCertificateStore store;
    // The refused Add must leave the store empty.
    EXPECT_THROW(store.Add(TX509Certificate(), true), QOException);
    EXPECT_EQ(store.Count(), 0u);
    store.Add(Holding(*mario_, nullptr), false);
    EXPECT_THROW(store.Certificate(1), QOException);
    EXPECT_THROW(store.TestKeyPair(1), QOException);
}

} // namespace
} // namespace qo
