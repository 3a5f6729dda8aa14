/*
 * Tests the libsecret-backed password store against a test session keyring. When a Secret Service
 * is present, secrets are keyed by service and account, a later store replaces an earlier one,
 * non-ASCII text round-trips, and an unknown key reads as nullopt. When no Secret Service is
 * present, both calls throw QOException whose text gives the reason but not the secret.
 */
#include "services/archive/libsecret_store.h"

#include "common/qo_exception.h"
#include "support/session_keyring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(LibsecretStoreTest, APasswordRoundTripsThroughTheLoginKeyring) {
    const test::SessionKeyring keyring(true);
    TLibsecretStore store;
    EXPECT_EQ(store.LookupSecret("Dossiva", "C01.S2"), std::nullopt);
    store.StoreSecret("Dossiva", "C01.S2", "first");
    // A second store under the same service and account replaces the first. The same account under
    // "Other" is kept apart, as is "C02" under the same service.
    store.StoreSecret("Dossiva", "C01.S2", "pàss wörd");
    store.StoreSecret("Dossiva", "C02", "other");
    store.StoreSecret("Other", "C01.S2", "elsewhere");
    EXPECT_EQ(store.LookupSecret("Dossiva", "C01.S2"), "pàss wörd");
    EXPECT_EQ(store.LookupSecret("Dossiva", "C02"), "other");
    EXPECT_EQ(store.LookupSecret("Dossiva", "C03"), std::nullopt);
}

TEST(LibsecretStoreTest, WithoutASecretServiceBothCallsFailWithTheReason) {
    const test::SessionKeyring bus(false);
    TLibsecretStore store;
    try {
        store.StoreSecret("Dossiva", "C01.S2", "not-kept-anywhere");
        FAIL() << "stored without a Secret Service";
    } catch (const QOException& e) {
        EXPECT_THAT(e.what(), HasSubstr("The login keyring did not store the password: "));
        EXPECT_THAT(e.what(), Not(HasSubstr("not-kept-anywhere")));
    }
    EXPECT_THROW(store.LookupSecret("Dossiva", "C01.S2"), QOException);
}

} // namespace
} // namespace qo
